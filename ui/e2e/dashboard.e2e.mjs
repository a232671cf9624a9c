// "Aujourd'hui" on the dashboard in Debian's Chromium, on a fixed day
// (Sunday 13/12/2026): known tickets and cash entries in, exact figures and
// to-do lines out, a to-do line opens its ticket, the charts' text
// alternatives, both themes; customer messages with their journal entry, and
// the warranty kept when a ticket is withdrawn.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { sharedBrowser } from './support.mjs';
import {
  allerAccueil,
  avecPage,
  basculerTheme,
  capture,
  demarrerAvecExemples,
  estTelephone,
  TAILLES,
} from './shell-support.mjs';

const env = sharedBrowser();
const JOUR = new Date('2026-12-13T10:00:00Z');
const BASE = 'kovari_com_kovari_trelix';

const env_ = {
  est_exemple: false,
  est_formation: false,
  version_enregistrement: 1,
  cree_le: '2026-12-01T08:00:00.000Z',
  modifie_le: '2026-12-01T08:00:00.000Z',
};
const TICKETS = [
  {
    id: 'e2e-a',
    op_uuid: 'op-a',
    numero_ticket: 'TLX-TK-101',
    date_depot: '13/12/2026',
    date_retrait: '16/12/2026',
    nom_client: 'Awa Diop (Ventilateur) 06 612 34 56',
    appareil_modele: 'Ventilateur sur pied / Mural',
    panne_constatee: 'Moteur, condensateur ou résistance chauffante',
    quantite: 1,
    prix_unitaire: 12000,
    montant_total: 12000,
    montant_verse: 5000,
    reste_a_payer: 7000,
    mode_paiement: 'Wave',
    statut: 'Déposé / En diagnostic',
    observations: '',
  },
  {
    id: 'e2e-b',
    op_uuid: 'op-b',
    numero_ticket: 'TLX-TK-102',
    date_depot: '28/11/2026',
    date_retrait: '02/12/2026',
    date_pret: '01/12/2026',
    nom_client: 'Paul Ikonga',
    appareil_modele: 'Téléviseur LED / Smart TV',
    panne_constatee: 'Carte alimentation / Court-circuit',
    quantite: 1,
    prix_unitaire: 30000,
    montant_total: 30000,
    montant_verse: 30000,
    reste_a_payer: 0,
    mode_paiement: 'Orange Money',
    statut: 'Testé & Prêt au retrait',
    observations: '',
  },
  {
    id: 'e2e-c',
    op_uuid: 'op-c',
    numero_ticket: 'TLX-TK-103',
    date_depot: '05/12/2026',
    date_retrait: '09/12/2026',
    date_pret: '09/12/2026',
    nom_client: 'Chantal Mouanda',
    appareil_modele: 'Plaque chauffante / Cuisinière',
    panne_constatee: 'Moteur, condensateur ou résistance chauffante',
    quantite: 1,
    prix_unitaire: 20000,
    montant_total: 20000,
    montant_verse: 20000,
    reste_a_payer: 0,
    mode_paiement: 'Espèces',
    statut: 'Retiré, Garanti & Soldé',
    observations: 'N° série SN-77A12, garantie 30 jours',
    garantie_jours: 30,
    garantie_debut: '11/12/2026',
    garantie_fin: '10/01/2027',
  },
].map((t) => ({ ...env_, ...t }));
const CAISSE = [
  {
    id: 'e2e-c1',
    numero_piece: 'CAI-1',
    date_operation: '13/12/2026',
    type_operation: 'Frais diagnostic & petit dépannage rapide',
    libelle_operation: 'Diagnostic',
    mode_paiement: 'Wave',
    montant_entree: 15000,
    montant_sortie: 0,
    statut: 'Validé',
  },
  {
    id: 'e2e-c2',
    numero_piece: 'CAI-2',
    date_operation: '08/12/2026',
    type_operation: 'Avance / Solde réparation électroménager',
    libelle_operation: 'Solde',
    mode_paiement: 'Espèces',
    montant_entree: '4 500',
    montant_sortie: 0,
    statut: 'Validé',
  },
  {
    id: 'e2e-c3',
    numero_piece: 'CAI-3',
    date_operation: '10/12/2026',
    type_operation: 'Primes apprenti & transport pièces',
    libelle_operation: 'Transport',
    mode_paiement: 'Orange Money',
    montant_entree: 0,
    montant_sortie: 2000,
    statut: 'Validé',
  },
  {
    id: 'e2e-c4',
    numero_piece: 'CAI-4',
    date_operation: '01/12/2026',
    type_operation: 'Frais diagnostic & petit dépannage rapide',
    libelle_operation: 'Diagnostic',
    mode_paiement: 'Airtel Money',
    montant_entree: 1000,
    montant_sortie: 0,
    statut: 'Validé',
  },
].map((c, i) => ({ ...env_, op_uuid: `op-c${i}`, observations: '', ...c }));

/** Writes records straight into the application's database (then the page is reloaded). */
function semer(page, table, records) {
  return page.evaluate(
    ({ base, table, records }) =>
      new Promise((resolve, reject) => {
        const open = indexedDB.open(base);
        open.onerror = () => reject(open.error);
        open.onsuccess = () => {
          const tx = open.result.transaction(table, 'readwrite');
          for (const r of records) tx.objectStore(table).put(r);
          tx.oncomplete = () => {
            open.result.close();
            resolve();
          };
          tx.onerror = () => reject(tx.error);
        };
      }),
    { base: BASE, table, records },
  );
}

function lireJournal(page) {
  return page.evaluate(
    (base) =>
      new Promise((resolve, reject) => {
        const open = indexedDB.open(base);
        open.onerror = () => reject(open.error);
        open.onsuccess = () => {
          const req = open.result.transaction('journal').objectStore('journal').getAll();
          req.onsuccess = () => {
            open.result.close();
            resolve(req.result);
          };
          req.onerror = () => reject(req.error);
        };
      }),
    BASE,
  );
}

const texte = async (loc) => (await loc.textContent()).replace(/\s+/g, ' ').trim();
const lignesTable = (loc) =>
  loc
    .locator('tr')
    .evaluateAll((trs) => trs.map((tr) => [...tr.children].map((c) => c.textContent.trim()).join(' | ')));

async function preparer(page) {
  await page.clock.setFixedTime(JOUR);
  // External links are recorded instead of opened.
  await page.addInitScript(() => {
    window.__liens = [];
    window.open = (url) => {
      window.__liens.push(String(url));
      return null;
    };
  });
  await demarrerAvecExemples(page, env.server.url);
  await semer(page, 'fiches_reparations', TICKETS);
  await semer(page, 'caisse_electro', CAISSE);
  await page.reload();
  await page.getByRole('heading', { name: "Aujourd'hui — 13/12/2026" }).waitFor();
}

for (const [nomTaille, taille] of Object.entries(TAILLES)) {
  describe(`"Aujourd'hui" at ${nomTaille} size`, () => {
    test('figures, to-do lines, charts as text, themes, a line opens its ticket, a message, the warranty on save', async () => {
      await avecPage(env.browser, taille, async ({ page, erreurs }) => {
        await preparer(page);

        const aFaire = await page
          .getByTestId('a-faire')
          .locator('li')
          .evaluateAll((lis) => lis.map((li) => li.textContent.replace(/\s+/g, ' ').trim()));
        assert.deepEqual(aFaire, [
          'Non retiré TLX-TK-001 M. Alphonse Mabiala (Téléviseur 43 pouces) prêt, retrait prévu le 30/11/2026 (13 jours)',
          'Non retiré TLX-TK-102 Paul Ikonga prêt depuis 12 jours (01/12/2026)',
          'En retard TLX-TK-002 Mme Clarisse Okemba (Congélateur boutique) retrait prévu le 01/12/2026, 12 jours de retard',
          "Nouveau dépôt TLX-TK-101 Awa Diop (Ventilateur) 06 612 34 56 déposé aujourd'hui — Déposé / En diagnostic",
        ]);

        const enc = page.getByTestId('encaissements');
        const attendu = {
          "Aujourd'hui": [
            'Le 13/12/2026',
            'Wave | 15 000 FCFA | 0 FCFA | 5 000 FCFA',
            'Total | 15 000 FCFA | 0 FCFA | 5 000 FCFA',
          ],
          'Cette semaine': [
            'Du 07/12/2026 au 13/12/2026',
            'Espèces | 4 500 FCFA | 0 FCFA | 0 FCFA',
            'Orange Money | 0 FCFA | 2 000 FCFA | 0 FCFA',
            'Total | 19 500 FCFA | 2 000 FCFA | 5 000 FCFA',
          ],
          'Ce mois': [
            'Du 01/12/2026 au 31/12/2026',
            'Espèces | 4 500 FCFA | 0 FCFA | 20 000 FCFA',
            'Airtel Money | 1 000 FCFA | 0 FCFA | 0 FCFA',
            'Total | 20 500 FCFA | 2 000 FCFA | 25 000 FCFA',
          ],
        };
        for (const [periode, lignes] of Object.entries(attendu)) {
          await enc.getByRole('button', { name: periode }).click();
          const table = enc.locator('table');
          assert.equal(await texte(table.locator('caption')), lignes[0]);
          const rows = await lignesTable(table);
          assert.equal(rows.length, 1 + 6 + 1, 'header, the six modes, the total');
          for (const l of lignes.slice(1)) assert.ok(rows.includes(l), `${periode}: ${l} in ${rows.join(' / ')}`);
        }
        assert.equal(await texte(page.getByTestId('solde-retrait')), '57 000 FCFA');
        assert.equal(await texte(page.getByTestId('delai-median')), '3,5 j');
        const statuts = await page
          .getByTestId('tickets-statut')
          .locator('li')
          .evaluateAll((lis) => lis.map((li) => li.textContent.trim()));
        assert.deepEqual(statuts, [
          'Déposé / En diagnostic1',
          'Devis validé / En réparation1',
          'Testé & Prêt au retrait2',
          'Retiré, Garanti & Soldé2',
        ]);

        // The charts' text alternatives carry the same numbers.
        const jours = await lignesTable(page.getByTestId('graphique-30-jours').getByTestId('alternative-texte'));
        assert.equal(jours.length, 1 + 30);
        assert.equal(
          jours.at(-1),
          '13/12/2026 | 0 FCFA | 0 FCFA | 0 FCFA | 0 FCFA | 15 000 FCFA | 0 FCFA | 15 000 FCFA',
        );
        assert.ok(jours.includes('08/12/2026 | 4 500 FCFA | 0 FCFA | 0 FCFA | 0 FCFA | 0 FCFA | 0 FCFA | 4 500 FCFA'));
        assert.ok(jours.includes('10/12/2026 | 0 FCFA | 0 FCFA | 0 FCFA | 0 FCFA | 0 FCFA | 0 FCFA | 0 FCFA'));
        const depots = await lignesTable(page.getByTestId('graphique-depots').getByTestId('alternative-texte'));
        assert.deepEqual(depots.slice(-3), ['23/11/2026 | 4', '30/11/2026 | 1', '07/12/2026 | 1']);
        assert.equal(await page.getByRole('figure', { name: 'Entrées de caisse par jour (30 jours)' }).count(), 1);

        // Both themes: the bars take the theme's colours.
        const couleur = () =>
          page
            .locator('[data-testid="graphique-30-jours"] rect')
            .first()
            .evaluate((r) => getComputedStyle(r).fill);
        const clair = await couleur();
        await capture(page, `aujourdhui-${nomTaille}-clair`, { fullPage: true });
        await basculerTheme(page);
        await page.waitForFunction(
          () => document.documentElement.dataset.theme === 'sombre' || document.body.dataset.theme === 'sombre',
        );
        assert.notEqual(await couleur(), clair);
        await capture(page, `aujourdhui-${nomTaille}-sombre`, { fullPage: true });
        await basculerTheme(page);

        // "Sous garantie ?" by serial text and by telephone.
        await page.getByLabel('Sous garantie ?').fill('sn-77a12');
        assert.equal(
          await texte(page.getByTestId('garantie-resultats')),
          "TLX-TK-103 Chantal Mouanda Sous garantie (30 jours) jusqu'au 10/01/2027 inclus.",
        );
        await page.getByLabel('Sous garantie ?').fill('066123456');
        assert.match(
          await texte(page.getByTestId('garantie-resultats')),
          /^TLX-TK-101 Awa Diop.*Pas encore de garantie/,
        );

        // A to-do line opens its ticket; "Prévenir le client" writes to the customer's number, once in the journal.
        await page
          .getByTestId('a-faire')
          .getByRole('button', { name: /TLX-TK-101/ })
          .click();
        await page.getByRole('heading', { name: 'Fiche Fiche dépannage — TLX-TK-101' }).waitFor();
        const avant = (await lireJournal(page)).filter((e) => e.action === 'MESSAGE_CLIENT').length;
        await page.getByRole('button', { name: 'Prévenir le client' }).click();
        const dialogue = page.getByRole('dialog', { name: 'Prévenir le client' });
        assert.equal(
          await texte(dialogue.getByTestId('destinataire')),
          'Destinataire : +242066123456 (numéro inscrit sur la fiche).',
        );
        const message = await dialogue.getByLabel('Texte envoyé').inputValue();
        assert.match(
          message,
          /^Bonjour Awa Diop, Mon Entreprise a bien reçu votre appareil \(Ventilateur sur pied \/ Mural\) sous le ticket TLX-TK-101\./,
        );
        assert.equal(
          await dialogue.getByRole('button', { name: 'Envoyer par SMS' }).count(),
          estTelephone(page) ? 1 : 0,
        );
        await capture(page, `prevenir-client-${nomTaille}`);
        await dialogue.getByRole('button', { name: 'Ouvrir WhatsApp' }).click();
        await page.getByText('WhatsApp ouvert avec le message pour le client.').waitFor();
        const liens = await page.evaluate(() => window.__liens);
        assert.deepEqual(liens, [`https://wa.me/242066123456?text=${encodeURIComponent(message)}`]);
        const entrees = (await lireJournal(page)).filter((e) => e.action === 'MESSAGE_CLIENT');
        assert.equal(entrees.length, avant + 1);
        assert.equal(entrees.at(-1).cible, 'fiches_reparations:e2e-a');
        assert.equal(entrees.at(-1).details, 'modele=recu;canal=whatsapp;destinataire=numero_fiche');

        // Withdrawing the freezer ticket (opened from its late line) keeps the rate table's 45 days from today.
        await allerAccueil(page);
        await page
          .getByTestId('a-faire')
          .getByRole('button', { name: /TLX-TK-002/ })
          .click();
        await page.getByRole('heading', { name: 'Fiche Fiche dépannage — TLX-TK-002' }).waitFor();
        assert.equal(
          await texte(page.getByTestId('garantie-fiche').or(page.getByText('Prévenir le client'))),
          'Prévenir le client',
        );
        await page.getByRole('button', { name: 'Modifier' }).click();
        await page.locator('#kovari-champ-statut').selectOption('Retiré, Garanti & Soldé');
        await page.getByRole('button', { name: 'Enregistrer' }).click();
        await page.getByText('Modifications enregistrées.').waitFor();
        await allerAccueil(page);
        await page.getByLabel('Sous garantie ?').fill('TLX-TK-002');
        assert.equal(
          await texte(page.getByTestId('garantie-resultats')),
          "TLX-TK-002 Mme Clarisse Okemba (Congélateur boutique) Sous garantie (45 jours) jusqu'au 27/01/2027 inclus.",
        );
        await page.getByTestId('garantie-resultats').getByRole('button').click();
        await page.getByRole('heading', { name: 'Fiche Fiche dépannage — TLX-TK-002' }).waitFor();
        assert.equal(
          await texte(page.getByTestId('garantie-fiche')),
          "Sous garantie (45 jours) jusqu'au 27/01/2027 inclus.",
        );
        await capture(page, `fiche-garantie-${nomTaille}`, { fullPage: true });

        assert.deepEqual(erreurs, []);
      });
    });
  });
}
