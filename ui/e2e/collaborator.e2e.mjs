// A collaborator's phone joins the owner's LAN server from a plain browser:
// Chromium at http://kovari.lan:<port>/ (an insecure origin, no Web Crypto),
// phone viewport and touch, against a stand-in of the owner's server.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdir } from 'node:fs/promises';
import path from 'node:path';
import { artifactsDir, launchChromium } from './support.mjs';
import { hashSecret, newSalt, serveLan } from './lan-support.mjs';

const TELEPHONE = { width: 360, height: 740 };

async function pageTelephone(browser) {
  const context = await browser.newContext({ viewport: TELEPHONE, deviceScaleFactor: 2, isMobile: true, hasTouch: true });
  const page = await context.newPage();
  const erreurs = [];
  page.on('pageerror', (e) => erreurs.push(e.message));
  return { context, page, erreurs };
}

async function capture(page, nom) {
  await mkdir(artifactsDir, { recursive: true });
  await page.screenshot({ path: path.join(artifactsDir, nom), fullPage: true });
}

function ownerData() {
  const sel = newSalt();
  return {
    comptes: [
      { id: 'c-owner', identifiant: 'proprietaire', nom_complet: 'Grace M.', role: 'proprietaire', actif: true, sel_hex: sel, pin_hash_hex: hashSecret('999999', sel) },
      {
        id: 'c-aline',
        identifiant: 'aline',
        nom_complet: 'Aline K.',
        role: 'operateur',
        actif: true,
        premier_acces: true,
        sel_hex: sel,
        pin_hash_hex: hashSecret('111111', sel),
        mot_de_passe_hash_hex: hashSecret('initial1', sel),
      },
    ],
    invitations: [{ code: '654321', collaborateur_id: 'c-aline', identifiant: 'aline', expire_le_ms: Date.now() + 900000, statut: 'active' }],
    tables: {
      fiches_reparations: [
        { id: 'r1', client_nom: 'Moussa D.', appareil: 'Téléviseur', statut: 'En diagnostic', version_enregistrement: 2, cree_le: '2026-03-01T08:00:00.000Z', modifie_le: '2026-03-01T08:00:00.000Z' },
      ],
      baremes_electro: [],
      stocks_composants: [],
      clients_fournisseurs: [],
      caisse_electro: [],
    },
  };
}

async function rejoindreEtPersonnaliser(page, url, capturer = false) {
  await page.goto(`${url}rejoindre-equipe?invite=654321`);
  await page.getByRole('heading', { name: "Rejoindre l'équipe" }).waitFor();
  assert.equal(await page.getByLabel("Code d'invitation à 6 chiffres *").inputValue(), '654321');
  if (capturer) await capture(page, 'lan-rejoindre-telephone.png');
  await page.getByRole('button', { name: "Valider le code d'invitation" }).tap();
  await page.getByText('Invitation validée pour Aline K.', { exact: false }).waitFor();
  await page.getByLabel('Mot de passe initial (remis par le Propriétaire) *').fill('initial1');
  await page.getByLabel('Code PIN initial à 6 chiffres *').fill('111111');
  await page.getByLabel('Nouveau mot de passe personnel (6+ car.) *').fill('personnel9');
  await page.getByLabel('Confirmer le nouveau mot de passe *').fill('personnel9');
  await page.getByLabel('Nouveau PIN (6 chiffres) *').fill('246810');
  await page.getByLabel('Confirmer le nouveau PIN *').fill('246810');
}

test('join with the invitation, first access, then a later login from the direct tab', async () => {
  const server = await serveLan(ownerData());
  const browser = await launchChromium(['--host-resolver-rules=MAP kovari.lan 127.0.0.1']);
  const url = `http://kovari.lan:${server.port}/`;
  try {
    const { page, erreurs } = await pageTelephone(browser);
    await rejoindreEtPersonnaliser(page, url, true);
    assert.equal(await page.evaluate(() => [isSecureContext, typeof crypto.subtle].join()), 'false,undefined');
    await capture(page, 'lan-premier-acces-telephone.png');
    await page.getByRole('button', { name: "Enregistrer mes accès et ouvrir l'application" }).tap();
    await page.getByRole('button', { name: 'Authentification sécurisée...' }).waitFor();
    await page.getByRole('heading', { name: 'Tableau de bord — Atelier Élec Brazza' }).waitFor({ timeout: 60000 });
    await page.getByText('Connecté au Wi-Fi équipe · Aline K. (Opérateur)').waitFor();

    // The server holds the new secrets, under a new salt, and the invitation is used up.
    const aline = server.lan.comptes[1];
    assert.equal(aline.premier_acces, false);
    assert.equal(aline.pin_hash_hex, hashSecret('246810', aline.sel_hex));
    assert.equal(aline.mot_de_passe_hash_hex, hashSecret('personnel9', aline.sel_hex));
    assert.equal(server.lan.invitations[0].statut, 'consommee');
    const token = await page.evaluate(() => sessionStorage.getItem('kovari-wifi-secondary-token'));
    assert.equal(token, server.lan.sessions[0].token);

    // The owner's record is listed; a reload keeps the session (token checked once).
    await page.reload();
    await page.getByText('Connecté au Wi-Fi équipe · Aline K. (Opérateur)').waitFor();
    await capture(page, 'lan-espace-collaborateur-telephone.png');

    // Logging out closes the session on the server and shows the join screen.
    await page.getByRole('button', { name: 'Déconnexion' }).tap();
    await page.getByText("Vous avez été déconnecté de l'équipe.").waitFor();
    assert.equal(server.lan.sessions[0].revoquee, true);
    assert.equal(await page.evaluate(() => sessionStorage.getItem('kovari-wifi-secondary-token')), null);

    // Later login with the personal secrets, from the direct tab.
    await page.getByRole('tab', { name: 'Connexion directe' }).tap();
    await page.getByLabel('Identifiant collaborateur *').fill('Aline');
    await page.getByLabel('Mot de passe personnel *').fill('personnel9');
    await page.getByLabel('Code PIN personnel à 6 chiffres *').fill('246810');
    await capture(page, 'lan-connexion-telephone.png');
    await page.getByRole('button', { name: "Se connecter à l'équipe" }).tap();
    await page.getByText('Connecté au Wi-Fi équipe · Aline K. (Opérateur)').waitFor({ timeout: 60000 });
    assert.deepEqual(erreurs, []);
  } finally {
    await browser.close();
    await server.close();
  }
});
