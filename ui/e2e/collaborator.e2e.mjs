// A collaborator's phone joins the owner's LAN server from a plain browser:
// Chromium at http://kovari.lan:<port>/ (an insecure origin, no Web Crypto),
// phone viewport and touch, against a stand-in of the owner's server.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdir } from 'node:fs/promises';
import path from 'node:path';
import { artifactsDir, launchChromium } from './support.mjs';
import { hashSecret, newSalt, operatorToPersonalise, serveLan } from './lan-support.mjs';

const TELEPHONE = { width: 360, height: 740 };

async function pageTelephone(browser) {
  const context = await browser.newContext({
    viewport: TELEPHONE,
    deviceScaleFactor: 2,
    isMobile: true,
    hasTouch: true,
  });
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
      {
        id: 'c-owner',
        identifiant: 'proprietaire',
        nom_complet: 'Grace M.',
        role: 'proprietaire',
        actif: true,
        sel_hex: sel,
        pin_hash_hex: hashSecret('999999', sel),
      },
      operatorToPersonalise('c-aline', 'aline', 'Aline K.'),
    ],
    invitations: [
      {
        code: '654321',
        collaborateur_id: 'c-aline',
        identifiant: 'aline',
        expire_le_ms: Date.now() + 900000,
        statut: 'active',
      },
    ],
    tables: {
      fiches_reparations: [
        {
          id: 'r1',
          numero_ticket: 'TLX-TK-0001',
          date_depot: '01/03/2026',
          date_retrait: '05/03/2026',
          nom_client: 'Moussa D.',
          appareil_modele: 'Téléviseur LED / Smart TV',
          panne_constatee: 'Carte alimentation / Court-circuit',
          quantite: 1,
          prix_unitaire: 15000,
          montant_verse: 0,
          mode_paiement: 'Espèces',
          statut: 'Déposé / En diagnostic',
          version_enregistrement: 2,
          cree_le: '2026-03-01T08:00:00.000Z',
          modifie_le: '2026-03-01T08:00:00.000Z',
        },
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

const M1 = 'Fiches dépannages, tickets dépôt appareils et factures';

/** An account already personalised, logged in from the direct tab. */
async function connecterBruno(page, url) {
  await page.goto(url);
  await page.getByRole('tab', { name: 'Connexion directe' }).tap();
  await page.getByLabel('Identifiant collaborateur *').fill('bruno');
  await page.getByLabel('Mot de passe personnel *').fill('bruno-perso');
  await page.getByLabel('Code PIN personnel à 6 chiffres *').fill('135790');
  await page.getByRole('button', { name: "Se connecter à l'équipe" }).tap();
  await page.getByText('Connecté au Wi-Fi équipe · Bruno T. (Gestionnaire)').waitFor({ timeout: 60000 });
}

async function nouveauTicket(page, client) {
  await page.getByRole('button', { name: 'Ajouter Fiche dépannage' }).tap();
  await page.getByRole('heading', { name: 'Nouveau — Fiche dépannage' }).waitFor();
  await page.locator('#kovari-champ-nom_client').fill(client);
  await page.locator('#kovari-champ-quantite').fill('1');
  await page.locator('#kovari-champ-prix_unitaire').fill('5000');
  await page.locator('#kovari-champ-montant_verse').fill('0');
  await page.getByRole('button', { name: 'Enregistrer' }).tap();
}

test('saves online, three saves offline sent once each, a refusal, a conflict kept mine, then a revocation', async () => {
  const donnees = ownerData();
  const sel = newSalt();
  donnees.comptes.push({
    id: 'c-bruno',
    identifiant: 'bruno',
    nom_complet: 'Bruno T.',
    role: 'gestionnaire',
    actif: true,
    premier_acces: false,
    sel_hex: sel,
    pin_hash_hex: hashSecret('135790', sel),
    mot_de_passe_hash_hex: hashSecret('bruno-perso', sel),
  });
  const server = await serveLan(donnees);
  const browser = await launchChromium(['--host-resolver-rules=MAP kovari.lan 127.0.0.1']);
  const url = `http://kovari.lan:${server.port}/`;
  const fiches = () => server.lan.tables.fiches_reparations;
  try {
    const { context, page, erreurs } = await pageTelephone(browser);
    await connecterBruno(page, url);
    await page.locator('.kovari-acces-module').nth(0).tap();
    await page.getByRole('heading', { name: M1, exact: true }).waitFor();

    // Online: the change reaches the owner's server at once.
    await nouveauTicket(page, 'Client En Ligne');
    await page.getByText('Enregistrement créé avec succès.').waitFor();
    assert.equal(fiches().filter((r) => r.nom_client === 'Client En Ligne').length, 1);

    // Offline: three saves wait in the queue and show in the list and the banner.
    await context.setOffline(true);
    for (const n of [1, 2, 3]) {
      await nouveauTicket(page, `Client Hors Ligne ${n}`);
      await page
        .getByText('Hors ligne : opération mise en brouillon local et sera synchronisée au retour du Wi-Fi.')
        .waitFor();
    }
    await page.getByText('3 opération(s) en attente').waitFor();
    // The list shows the owner's records, the one saved online and the three waiting.
    await page
      .getByTestId('ligne-entete')
      .filter({ hasText: /^5 éléments$/ })
      .waitFor();
    await page.getByText('Hors ligne (brouillons locaux actifs)', { exact: false }).waitFor();
    await capture(page, 'lan-hors-ligne-telephone.png');
    const avant = server.lan.received.length;
    await context.setOffline(false);
    await page.getByText('Connecté au Wi-Fi équipe · Bruno T. (Gestionnaire)').waitFor({ timeout: 15000 });
    await page.waitForFunction(() => !document.body.textContent?.includes('opération(s) en attente'), null, {
      timeout: 15000,
    });
    const recus = server.lan.received.slice(avant).map((m) => m.record?.nom_client);
    assert.deepEqual(recus, ['Client Hors Ligne 1', 'Client Hors Ligne 2', 'Client Hors Ligne 3']);
    for (const n of [1, 2, 3])
      assert.equal(fiches().filter((r) => r.nom_client === `Client Hors Ligne ${n}`).length, 1);
    assert.equal(server.lan.accepted.length, 4);

    // A refusal for the role is shown and nothing is queued.
    server.lan.forceAnswer = {
      status: 403,
      body: { ok: false, erreur: 'Rôle Lecteur : accès strictement en lecture seule.' },
    };
    await nouveauTicket(page, 'Client Refusé');
    await page.getByText('Rôle Lecteur : accès strictement en lecture seule.').waitFor();
    server.lan.forceAnswer = null;
    assert.equal(await page.evaluate(() => localStorage.getItem('kovari-wifi-offline-queue')), '[]');
    await page.getByRole('button', { name: 'Annuler' }).tap();
    const abandon = page.getByRole('button', { name: 'Abandonner' });
    if (await abandon.isVisible().catch(() => false)) await abandon.tap();

    // The owner changes a ticket while it is open here: saving it meets a 409.
    await page.locator('.kovari-ws-table tbody tr', { hasText: 'TLX-TK-0001' }).locator('td').nth(1).tap();
    await page.getByRole('button', { name: 'Modifier', exact: true }).tap();
    await page.locator('#kovari-champ-nom_client').fill('Moussa Diallo');
    server.ownerEdit('fiches_reparations', 'r1', { observations: 'Vu par le patron' });
    await page.getByRole('button', { name: 'Enregistrer' }).tap();
    const dialogue = page.getByRole('dialog', { name: 'Résolution de conflit de synchronisation' });
    await dialogue.getByText('Conflit Wi-Fi (HTTP 409)').waitFor();
    await capture(page, 'lan-conflit-telephone.png');
    await dialogue.getByRole('button', { name: 'Garder ma version locale' }).tap();
    await dialogue.waitFor({ state: 'detached' });
    // Kept as an ordinary change on the version seen in the dialog, never forced.
    const garde = server.lan.received.at(-1);
    assert.equal(garde.force, false);
    assert.equal(garde.base_version, 3);
    assert.equal(fiches().find((r) => r.id === 'r1').nom_client, 'Moussa Diallo');
    assert.equal(await page.evaluate(() => localStorage.getItem('kovari-wifi-conflits')), '[]');

    // The owner revokes the device: the next read shows the join screen with the message.
    for (const s of server.lan.sessions) s.revoquee = true;
    await page.getByText('Session révoquée par le Propriétaire.').waitFor({ timeout: 15000 });
    await page.getByRole('heading', { name: "Rejoindre l'équipe" }).waitFor();
    assert.deepEqual(erreurs, []);
  } finally {
    await browser.close();
    await server.close();
  }
});
