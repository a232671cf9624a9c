// The team screen in Debian's Chromium, at phone and desktop sizes: the owner
// creates a collaborator, the QR code on screen is read back by zbarimg, the
// copy and WhatsApp actions, revoke and reactivate, a code checked by hand,
// and the journal entries on the journal screen.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { artifactsDir, sharedBrowser } from './support.mjs';
import {
  avecPage,
  capture,
  choisirDansMenuModules,
  estTelephone,
  ouvrirJournal,
  premierDemarrage,
  TAILLES,
} from './shell-support.mjs';

const env = sharedBrowser();

/** A whole-page picture from the top, so the sticky header sits where it belongs. */
async function photo(page, nom) {
  await page.evaluate(() => window.scrollTo(0, 0));
  await capture(page, nom, { fullPage: true });
}

async function ouvrirEquipe(page) {
  if (estTelephone(page)) await choisirDansMenuModules(page, 'Équipe & Wi-Fi');
  else
    await page
      .getByRole('navigation', { name: 'Navigation principale' })
      .getByRole('button', { name: 'Équipe' })
      .click();
  await page.getByRole('heading', { name: 'Créer un collaborateur & générer son invitation (15 min)' }).waitFor();
}

const avis = (page, texte) => page.getByRole('status').filter({ hasText: texte }).waitFor();

/** Reads the QR code shown on screen from a screenshot of it, as a phone would. */
async function lireQr(page, fichier) {
  const image = page.getByRole('img', { name: /^QR Code invitation \d{6}$/ });
  await image.screenshot({ path: fichier });
  return execFileSync('zbarimg', ['--raw', '-q', '-Sbinary', fichier], { stdio: ['ignore', 'pipe', 'pipe'] })
    .toString('utf8')
    .replace(/\n$/, '');
}

const ligne = (page, identifiant) =>
  page
    .locator('.kovari-equipe-comptes tbody tr')
    .filter({ has: page.locator('td[data-libelle="Identifiant"]').getByText(identifiant, { exact: true }) });

for (const [nomTaille, taille] of Object.entries(TAILLES)) {
  describe(`team screen at ${taille.width} × ${taille.height}`, () => {
    test('create, invite with a readable QR code, revoke, reactivate, check a code, journal', async () => {
      await avecPage(env.browser, taille, async ({ context, page, erreurs }) => {
        await context.grantPermissions(['clipboard-read', 'clipboard-write'], { origin: env.server.url });
        // WhatsApp is never reached: its address is answered here.
        await context.route('https://wa.me/**', (route) =>
          route.fulfill({ status: 200, contentType: 'text/plain', body: 'ok' }),
        );
        await premierDemarrage(page, env.server.url);
        await ouvrirEquipe(page);
        assert.equal(await page.getByLabel('N° WhatsApp').inputValue(), '+242 ');
        assert.equal(await ligne(page, 'proprietaire').getByText('Maître').count(), 1);

        await page.getByLabel('Nom complet *').fill('Awa Diallo');
        await page.getByLabel('Identifiant *').fill('Awa');
        await page.getByLabel('Mot de passe *').fill('atelier1');
        await page.getByLabel('PIN (6 chiffres) *').fill('004217');
        await page.getByLabel('Rôle').selectOption('gestionnaire');
        await page.getByLabel('N° WhatsApp').fill('+242 06 123 45 67');
        await page.getByRole('button', { name: 'Créer collaborateur & invitation 15 min' }).click();
        await avis(page, /^Collaborateur créé \(premier accès protégé\)\. Invitation \d{6} valable 15 minutes prête\./);

        const code = (await page.locator('.kovari-equipe-code-invite').textContent()).trim();
        assert.match(code, /^\d{6}$/);
        const lien = `${env.server.url}rejoindre-equipe?invite=${code}`;
        assert.equal(await page.locator('.kovari-equipe-lien code').textContent(), lien);
        const message = await page.locator('.kovari-equipe-message').textContent();
        assert.equal(message.split('\n').length, 18);
        assert.ok(message.includes(`Code d'invitation : *${code}*`), message);

        // The symbol on screen, as drawn by the browser, reads back to the exact link.
        assert.equal(await lireQr(page, `${artifactsDir}equipe-qr-${nomTaille}.png`), lien);
        await photo(page, `equipe-${nomTaille}`);

        await page.getByRole('button', { name: 'Copier le lien' }).click();
        await avis(page, "Lien d'invitation exact copié dans le presse-papiers.");
        assert.equal(await page.evaluate(() => navigator.clipboard.readText()), lien);

        const [fenetre] = await Promise.all([
          context.waitForEvent('page'),
          page.getByRole('button', { name: 'Envoyer sur WhatsApp' }).click(),
        ]);
        await fenetre.waitForLoadState();
        const adresse = new URL(fenetre.url());
        assert.equal(adresse.origin + adresse.pathname, 'https://wa.me/242061234567');
        assert.equal(adresse.searchParams.get('text'), message);
        await fenetre.close();

        const awa = ligne(page, 'awa');
        assert.equal(await awa.getByText('À personnaliser').count(), 1);
        await awa.getByRole('button', { name: 'Révoquer' }).click();
        await avis(page, 'Accès de awa révoqué immédiatement.');
        assert.equal(await awa.getByText('Révoqué').count(), 1);
        assert.equal(await awa.getByRole('button', { name: 'Inviter (15 min)' }).count(), 0);
        await awa.getByRole('button', { name: 'Réactiver' }).click();
        await avis(page, 'Compte awa réactivé.');
        assert.equal(await awa.getByText('Actif').count(), 1);

        await page.getByPlaceholder('Code à 6 chiffres').fill(code);
        await page.getByRole('button', { name: "Valider l'invitation" }).click();
        await avis(
          page,
          `Invitation ${code} vérifiée et validée pour Awa Diallo (awa). Ce collaborateur peut se connecter.`,
        );
        await photo(page, `equipe-apres-${nomTaille}`);

        await ouvrirJournal(page);
        const lignes = await page.locator('.kovari-table tbody tr').allInnerTexts();
        const actions = lignes.map((l) => l.replace(/\s+/g, ' '));
        const attendu = [
          ['awa', 'INVITATION_VALIDEE', code],
          ['proprietaire', 'REACTIVATION_COLLAB', 'awa'],
          ['proprietaire', 'REVOCATION_COLLAB', 'awa'],
          ['proprietaire', 'AJOUT_COLLABORATEUR', 'awa'],
        ];
        attendu.forEach((mots, i) => {
          for (const mot of mots) assert.ok(actions[i].includes(mot), `${actions[i]} ⊅ ${mot}`);
        });
        await photo(page, `equipe-journal-${nomTaille}`);
        assert.deepEqual(erreurs, []);
      });
    });
  });
}
