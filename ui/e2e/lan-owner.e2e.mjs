// The LAN card of the team screen in Debian's Chromium, at phone and desktop
// sizes. The page is given a stand-in for the desktop host's bridge that answers
// the LAN commands, so the card shows a running server with two devices.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { sharedBrowser } from './support.mjs';
import {
  avecPage,
  capture,
  choisirDansMenuModules,
  estTelephone,
  premierDemarrage,
  TAILLES,
} from './shell-support.mjs';

const env = sharedBrowser();

// Runs in the page before its scripts: the bridge the desktop window would give.
function hoteSimule() {
  const maintenant = Date.now();
  const etat = {
    actif: false,
    revoques: [],
    appels: [],
    sessions: [
      {
        token: 'a1'.repeat(32),
        identifiant: 'awa',
        nom_complet: 'Awa Diallo',
        role: 'gestionnaire',
        device_label: 'Téléphone / Tablette Android',
        derniere_activite_ms: maintenant - 4000,
      },
      {
        token: 'b2'.repeat(32),
        identifiant: 'moussa',
        nom_complet: 'Moussa Koné',
        role: 'lecteur',
        device_label: 'iPhone / iPad',
        derniere_activite_ms: maintenant - 61000,
      },
    ],
  };
  const statut = () => ({
    actif: etat.actif,
    ip: '192.168.1.42',
    port: 47820,
    url_base: etat.actif ? 'http://192.168.1.42:47820' : '',
    sessions: etat.actif ? etat.sessions.filter((s) => !etat.revoques.includes(s.token)) : [],
    revision: 3,
  });
  window.__hote = etat;
  window.webkit = {
    messageHandlers: {
      kovari: {
        async postMessage(message) {
          const { command } = JSON.parse(message);
          etat.appels.push(command);
          const json = (v) => JSON.stringify(JSON.stringify(v));
          switch (command) {
            case 'demarrer_serveur_wifi':
              etat.actif = true;
              return json(statut());
            case 'arreter_serveur_wifi':
              etat.actif = false;
              return 'null';
            case 'etat_serveur_wifi':
              return json(statut());
            case 'maj_snapshot_wifi':
              return json({ ok: true, revision: 4 });
            case 'tirer_mutations_wifi':
              return json({
                mutations: [],
                comptes_maj: null,
                invitations_maj: null,
                sessions: statut().sessions,
                revision: 4,
              });
            case 'revoquer_session_wifi': {
              etat.revoques.push(JSON.parse(JSON.parse(message).argsJson).token);
              return 'null';
            }
          }
          throw new Error('Commande inconnue : ' + command);
        },
      },
    },
  };
}

async function ouvrirEquipe(page) {
  if (estTelephone(page)) await choisirDansMenuModules(page, 'Équipe & Wi-Fi');
  else
    await page
      .getByRole('navigation', { name: 'Navigation principale' })
      .getByRole('button', { name: 'Équipe' })
      .click();
  await page.getByRole('heading', { name: 'Partage Wi-Fi local multi-appareils' }).waitFor();
}

const avis = (page, texte) => page.getByRole('status').filter({ hasText: texte }).waitFor();

for (const [nomTaille, taille] of Object.entries(TAILLES)) {
  describe(`LAN card at ${taille.width} × ${taille.height}`, () => {
    test('start, the devices, revoke one, stop', async () => {
      await avecPage(env.browser, taille, async ({ context, page, erreurs }) => {
        await context.addInitScript(hoteSimule);
        await premierDemarrage(page, env.server.url);
        await ouvrirEquipe(page);
        const carte = page
          .locator('.kovari-carte')
          .filter({ has: page.getByRole('heading', { name: 'Partage Wi-Fi local multi-appareils' }) });
        await carte.getByText('Serveur Wi-Fi arrêté').waitFor();
        await capture(page, `lan-carte-arretee-${nomTaille}`);

        await carte.getByRole('button', { name: 'Activer le partage Wi-Fi local' }).click();
        await avis(
          page,
          "Partage Wi-Fi local actif sur http://192.168.1.42:47820. Vos collaborateurs peuvent scanner le QR Code ou ouvrir le lien d'invitation.",
        );
        await carte.getByText('Actif · http://192.168.1.42:47820').waitFor();
        await carte.getByText('Appareils secondaires connectés (2)').waitFor();
        const lignes = carte.locator('.kovari-lan-appareils tbody tr');
        assert.equal(await lignes.count(), 2);
        assert.match(
          await lignes.nth(0).textContent(),
          /Awa Diallo \(awa\)Gestionnaire.*Téléphone \/ Tablette Android\d\d:\d\d:\d\dRévoquer cet appareil/,
        );
        // The card fits the screen: nothing sticks out sideways.
        const deborde = await page.evaluate(() => document.documentElement.scrollWidth - window.innerWidth);
        assert.ok(deborde <= 0, `débordement horizontal de ${deborde} px`);
        await carte.scrollIntoViewIfNeeded();
        await capture(page, `lan-carte-${nomTaille}`, { fullPage: true });

        await lignes.nth(1).getByRole('button', { name: 'Révoquer cet appareil' }).click();
        await avis(page, 'Appareil « moussa (iPhone / iPad) » déconnecté et révoqué immédiatement.');
        await carte.getByText('Appareils secondaires connectés (1)').waitFor();
        assert.deepEqual(await page.evaluate(() => window.__hote.revoques), ['b2'.repeat(32)]);

        await carte.getByRole('button', { name: 'Arrêter le partage Wi-Fi' }).click();
        await avis(page, 'Partage Wi-Fi local arrêté. Aucun appareil secondaire ne peut plus se connecter.');
        await carte.getByText('Serveur Wi-Fi arrêté').waitFor();
        assert.equal(await carte.getByText(/^Appareils secondaires connectés/).count(), 0);
        assert.deepEqual(erreurs, []);
      });
    });
  });
}
