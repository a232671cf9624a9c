// Keeping and moving the data, in Debian's Chromium: two devices as two browser
// contexts (each with its own IndexedDB) exchange sync packets through files,
// with conflicts resolved each of the three ways, a deletion carried by a
// tombstone and training records kept home; the encrypted backup is written and
// restored through the settings card. Screenshots of both dialogs at phone and
// desktop widths go to artifacts/.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { readFile, writeFile } from 'node:fs/promises';
import path from 'node:path';
import { sharedBrowser } from './support.mjs';
import {
  avecPage,
  capture,
  choisirDansMenuModules,
  estTelephone,
  ouvrirParametres,
  premierDemarrage,
  TAILLES,
} from './shell-support.mjs';

const env = sharedBrowser({ tempPrefix: 'kovari-echanges-' });

const DB = 'kovari_com_kovari_trelix';

/**
 * Raw IndexedDB access inside a page. The record form is not part of these
 * screens: edits and deletions are written here the way the store writes them
 * (version + 1 with a new operation id; a deletion leaves a tombstone).
 */
async function idb(page, action, args) {
  return page.evaluate(
    async ({ DB, action, args }) => {
      const open = () =>
        new Promise((resolve, reject) => {
          const r = indexedDB.open(DB);
          r.onsuccess = () => resolve(r.result);
          r.onerror = () => reject(r.error);
        });
      const req = (r) =>
        new Promise(
          (resolve, reject) => ((r.onsuccess = () => resolve(r.result)), (r.onerror = () => reject(r.error))),
        );
      const db = await open();
      try {
        const tx = (stores) => db.transaction(stores, 'readwrite');
        if (action === 'get') return (await req(tx([args.table]).objectStore(args.table).get(args.id))) ?? null;
        if (action === 'edit') {
          const store = tx([args.table]).objectStore(args.table);
          const r = await req(store.get(args.id));
          const next = {
            ...r,
            ...args.values,
            version_enregistrement: r.version_enregistrement + 1,
            op_uuid: crypto.randomUUID(),
            modifie_le: new Date().toISOString(),
          };
          await req(store.put(next));
          return next;
        }
        if (action === 'put') return await req(tx([args.table]).objectStore(args.table).put(args.record));
        if (action === 'delete') {
          const t = tx([args.table, 'meta']);
          await req(t.objectStore(args.table).delete(args.id));
          const row = await req(t.objectStore('meta').get('tombstones_sync'));
          const list = (row?.valeur ?? []).filter((x) => !(x.table === args.table && x.id === args.id));
          list.push({
            table: args.table,
            id: args.id,
            deleted_at: new Date().toISOString(),
            deleted_by: 'proprietaire',
          });
          await req(t.objectStore('meta').put({ cle: 'tombstones_sync', valeur: list }));
          return null;
        }
        if (action === 'count') return await req(tx([args.table]).objectStore(args.table).count());
        if (action === 'journal')
          return (await req(tx(['journal']).objectStore('journal').getAll()))
            .sort((a, b) => a.horodatage.localeCompare(b.horodatage))
            .map((e) => [e.action, e.cible, e.details]);
        throw new Error(action);
      } finally {
        db.close();
      }
    },
    { DB, action, args },
  );
}

async function ouvrirEquipe(page) {
  if (estTelephone(page)) await choisirDansMenuModules(page, 'Équipe & Wi-Fi');
  else
    await page
      .getByRole('navigation', { name: 'Navigation principale' })
      .getByRole('button', { name: 'Équipe' })
      .click();
  await page.getByRole('button', { name: 'Exporter paquet sync (.json)' }).waitFor();
}

let numero = 0;
/** Clicks an export button and keeps the downloaded file; returns its path and name. */
async function telecharger(page, bouton) {
  const attente = page.waitForEvent('download');
  await page.getByRole('button', { name: bouton }).click();
  const d = await attente;
  const fichier = path.join(env.dir, `${++numero}-${d.suggestedFilename()}`);
  await d.saveAs(fichier);
  return { fichier, nom: d.suggestedFilename() };
}

const avis = (page) => page.getByRole('status').first().locator('p').textContent();

async function importer(page, fichier) {
  // Close the notice first, so that the one awaited below is new.
  const fermer = page.getByRole('status').getByRole('button', { name: 'Fermer' });
  if (await fermer.count()) await fermer.click();
  await page.getByLabel('Importer paquet sync (.json)').setInputFiles(fichier);
  await page
    .getByRole('status')
    .first()
    .getByText(/^(Synchronisation|Fichier de synchronisation)/)
    .waitFor();
  return avis(page);
}

const dialogueConflit = (page) => page.getByRole('dialog', { name: 'Résolution de conflit de synchronisation' });

/** A new owner account, then the fifteen examples generated from the settings screen (left open). */
async function compteAvecExemples(page) {
  await premierDemarrage(page, env.server.url);
  await ouvrirParametres(page);
  await page.getByRole('button', { name: 'Générer des exemples' }).click();
  await page.getByText('15 exemples créés.').waitFor();
}

/** Device A at desktop size with the examples and device B at `tailleB` with an empty account, each its own browser context. */
function avecDeuxAppareils(tailleB, corps) {
  return avecPage(env.browser, TAILLES.bureau, (a) =>
    avecPage(env.browser, tailleB, async (b) => {
      await compteAvecExemples(a.page);
      await premierDemarrage(b.page, env.server.url);
      await corps(a, b);
    }),
  );
}

describe('two devices exchanging sync packets', () => {
  test('add, repeat, three conflict choices, tombstone, training records stay home', async () => {
    await avecDeuxAppareils(TAILLES.bureau, async (a, b) => {
      const formationRec = {
        ...(await idb(a.page, 'get', { table: 'caisse_electro', id: 'ex-module5-1' })),
        id: 'formation-1',
        est_exemple: false,
        est_formation: true,
      };
      await idb(a.page, 'put', { table: 'caisse_electro', record: formationRec });

      // A → B: everything is added, training records stay home.
      await ouvrirEquipe(a.page);
      const p1 = await telecharger(a.page, 'Exporter paquet sync (.json)');
      assert.match(p1.nom, /^sync-tlx-\d{13}\.json$/);
      assert.match(
        await avis(a.page),
        /^Paquet de synchronisation exporté \(incluant 0 suppression\(s\)\)\. Fichier « sync-tlx-\d+\.json » téléchargé\.$/,
      );
      const paquet = JSON.parse(await readFile(p1.fichier, 'utf8'));
      assert.deepEqual(Object.keys(paquet), [
        'version_format',
        'appareil_emetteur',
        'genere_le',
        'tables',
        'tombstones',
      ]);
      assert.equal(
        paquet.tables.caisse_electro.some((r) => r.id === 'formation-1'),
        false,
      );

      await ouvrirEquipe(b.page);
      assert.equal(
        await importer(b.page, p1.fichier),
        'Synchronisation : 15 ajouté(s), 0 mis à jour, 0 supprimé(s), 0 conflit(s) à arbitrer.',
      );
      assert.equal(await idb(b.page, 'get', { table: 'caisse_electro', id: 'formation-1' }), null);
      assert.equal((await idb(b.page, 'get', { table: 'fiches_reparations', id: 'ex-module1-1' })).est_exemple, true);
      assert.equal(
        await importer(b.page, p1.fichier),
        'Synchronisation : 0 ajouté(s), 0 mis à jour, 0 supprimé(s), 0 conflit(s) à arbitrer.',
      );

      // The same record edited on both sides from version 1 to 2: one conflict.
      await idb(a.page, 'edit', {
        table: 'fiches_reparations',
        id: 'ex-module1-1',
        values: { nom_client: 'Client vu sur A' },
      });
      const localB = await idb(b.page, 'edit', {
        table: 'fiches_reparations',
        id: 'ex-module1-1',
        values: { nom_client: 'Client vu sur B', observations: 'Note de B' },
      });
      const p2 = await telecharger(a.page, 'Exporter paquet sync (.json)');
      assert.equal(
        await importer(b.page, p2.fichier),
        'Synchronisation : 0 ajouté(s), 0 mis à jour, 0 supprimé(s), 1 conflit(s) à arbitrer.',
      );
      const d = dialogueConflit(b.page);
      await d.waitFor();
      assert.equal(await d.getByRole('heading').textContent(), 'Conflit de synchronisation (1 restant)');
      assert.match(
        await d.textContent(),
        /Module : Fiches dépannages.* · Fiche ex-module1-1 · Conflit paquet local \(\.json\)/,
      );
      const differe = d.locator('tr.kovari-conflit-differe td').first();
      assert.deepEqual(
        await differe.evaluate((td) => [getComputedStyle(td).backgroundColor, getComputedStyle(td).fontWeight]),
        ['rgba(217, 119, 6, 0.12)', '600'],
      );
      assert.equal(await d.locator('tbody tr').filter({ hasText: 'op_uuid' }).count(), 0);
      await capture(b.page, 'echanges-conflit-bureau');

      // 1. "Reporter": the queue empties, nothing is written.
      await d.getByRole('button', { name: 'Reporter' }).click();
      await d.waitFor({ state: 'detached' });
      assert.deepEqual(await idb(b.page, 'get', { table: 'fiches_reparations', id: 'ex-module1-1' }), localB);
      // The back request empties it as well.
      await importer(b.page, p2.fichier);
      await d.waitFor();
      await b.page.evaluate(() => window.dispatchEvent(new Event('kovari-back')));
      await d.waitFor({ state: 'detached' });
      assert.equal(await b.page.getByRole('button', { name: 'Exporter paquet sync (.json)' }).count(), 1);

      // 2. Keep the local version: version 3 on B, which then settles A.
      await importer(b.page, p2.fichier);
      await d.getByRole('button', { name: 'Garder ma version locale' }).click();
      await d.waitFor({ state: 'detached' });
      assert.equal(await avis(b.page), 'Conflit résolu sur ex-module1 (version locale conservée).');
      const garde = await idb(b.page, 'get', { table: 'fiches_reparations', id: 'ex-module1-1' });
      assert.equal(garde.version_enregistrement, 3);
      assert.equal(garde.nom_client, 'Client vu sur B');
      assert.notEqual(garde.op_uuid, localB.op_uuid);
      assert.deepEqual((await idb(b.page, 'journal')).at(-1), [
        'CONFLIT_RESOLU_LOCAL',
        'fiches_reparations:ex-module1-1',
        'version=3',
      ]);
      const p3 = await telecharger(b.page, 'Exporter paquet sync (.json)');
      assert.equal(
        await importer(a.page, p3.fichier),
        'Synchronisation : 0 ajouté(s), 1 mis à jour, 0 supprimé(s), 0 conflit(s) à arbitrer.',
      );
      assert.equal(
        (await idb(a.page, 'get', { table: 'fiches_reparations', id: 'ex-module1-1' })).nom_client,
        'Client vu sur B',
      );

      // 3. Take the remote version.
      await idb(a.page, 'edit', {
        table: 'stocks_composants',
        id: 'ex-module3-1',
        values: { designation: 'Condensateur (A)' },
      });
      await idb(b.page, 'edit', {
        table: 'stocks_composants',
        id: 'ex-module3-1',
        values: { designation: 'Condensateur (B)' },
      });
      const p4 = await telecharger(a.page, 'Exporter paquet sync (.json)');
      await importer(b.page, p4.fichier);
      await d.getByRole('button', { name: 'Prendre la version distante' }).click();
      await d.waitFor({ state: 'detached' });
      assert.equal(await avis(b.page), 'Conflit résolu sur ex-module3 (version distante appliquée).');
      const pris = await idb(b.page, 'get', { table: 'stocks_composants', id: 'ex-module3-1' });
      assert.equal(pris.designation, 'Condensateur (A)');
      assert.equal(pris.version_enregistrement, 3);

      // A deletion on A wins over a later edit on B, and travels on in B's next packet.
      await idb(a.page, 'delete', { table: 'clients_fournisseurs', id: 'ex-module4-1' });
      await idb(b.page, 'edit', {
        table: 'clients_fournisseurs',
        id: 'ex-module4-1',
        values: { telephone: '+242 06 000 00 00' },
      });
      const p5 = await telecharger(a.page, 'Exporter paquet sync (.json)');
      assert.match(await avis(a.page), /incluant 1 suppression\(s\)/);
      assert.equal(
        await importer(b.page, p5.fichier),
        'Synchronisation : 0 ajouté(s), 0 mis à jour, 1 supprimé(s), 0 conflit(s) à arbitrer.',
      );
      assert.equal(await idb(b.page, 'get', { table: 'clients_fournisseurs', id: 'ex-module4-1' }), null);
      const p6 = await telecharger(b.page, 'Exporter paquet sync (.json)');
      assert.deepEqual(
        JSON.parse(await readFile(p6.fichier, 'utf8')).tombstones.map((t) => t.id),
        ['ex-module4-1'],
      );

      // A record deleted on B but still on A comes back with A's packet.
      await idb(b.page, 'delete', { table: 'baremes_electro', id: 'ex-module2-2' });
      const p7 = await telecharger(a.page, 'Exporter paquet sync (.json)');
      assert.equal(
        await importer(b.page, p7.fichier),
        'Synchronisation : 1 ajouté(s), 0 mis à jour, 0 supprimé(s), 0 conflit(s) à arbitrer.',
      );

      // A file that is not a packet changes nothing.
      const avant = await idb(b.page, 'count', { table: 'fiches_reparations' });
      assert.equal(await importer(b.page, await fichierNonPaquet()), 'Fichier de synchronisation invalide.');
      assert.equal(await idb(b.page, 'count', { table: 'fiches_reparations' }), avant);
      assert.deepEqual(a.erreurs, []);
      assert.deepEqual(b.erreurs, []);
    });
  });
});

async function fichierNonPaquet() {
  const f = path.join(env.dir, 'pas-un-paquet.json');
  await writeFile(f, JSON.stringify({ tables: { fiches_reparations: [{ nom_client: 'sans id' }] }, tombstones: [] }));
  return f;
}

describe('encrypted backup through the settings card', () => {
  for (const [nomTaille, taille] of Object.entries(TAILLES)) {
    test(`export with confirmation, restore after erasing, at ${nomTaille} size`, async () => {
      await avecPage(env.browser, taille, async ({ page, erreurs }) => {
        await compteAvecExemples(page);

        await page.getByRole('button', { name: 'Exporter sauvegarde AES-256-GCM' }).click();
        const d = page.getByRole('dialog', { name: 'Sauvegarde chiffrée AES-256-GCM' });
        await d.waitFor();
        assert.ok((await d.boundingBox()).width <= 460);
        await d.getByLabel('Phrase secrète *', { exact: true }).fill('Soleil-2026');
        await d.getByLabel('Confirmer la phrase secrète *').fill('Soleil-2025');
        await d.getByRole('button', { name: 'Chiffrer et enregistrer' }).click();
        await d.getByRole('alert').waitFor();
        await capture(page, `echanges-sauvegarde-${nomTaille}`);
        await d.getByLabel('Confirmer la phrase secrète *').fill('Soleil-2026');
        const attente = page.waitForEvent('download');
        await d.getByRole('button', { name: 'Chiffrer et enregistrer' }).click();
        const telechargement = await attente;
        const fichier = path.join(env.dir, `${nomTaille}-${telechargement.suggestedFilename()}`);
        await telechargement.saveAs(fichier);
        assert.match(telechargement.suggestedFilename(), /^tlx-sauvegarde-\d{13}\.kovari\.json$/);
        await page
          .getByText(
            /^Sauvegarde chiffrée AES-256-GCM créée\. Fichier « tlx-sauvegarde-\d+\.kovari\.json » téléchargé\.$/,
          )
          .waitFor();
        const enveloppe = JSON.parse(await readFile(fichier, 'utf8'));
        assert.deepEqual(Object.keys(enveloppe), [
          'version',
          'algorithme',
          'kdf',
          'iterations',
          'sel',
          'iv',
          'donnees',
        ]);
        assert.equal(enveloppe.iterations, 600000);

        await page.getByRole('button', { name: 'Effacer les exemples' }).click();
        await page.getByText('15 exemples supprimés (vos fiches réelles sont préservées).').waitFor();
        assert.equal(await idb(page, 'count', { table: 'fiches_reparations' }), 0);

        await page.getByLabel('Restaurer sauvegarde').setInputFiles(fichier);
        await d.waitFor();
        assert.equal(await d.getByRole('heading').textContent(), 'Restaurer une sauvegarde chiffrée');
        assert.equal(await d.getByLabel('Confirmer la phrase secrète *').count(), 0);
        await d.getByLabel('Phrase secrète *', { exact: true }).fill('soleil-2026');
        await d.getByRole('button', { name: 'Déchiffrer et restaurer' }).click();
        await d.getByText('Phrase secrète incorrecte ou fichier de sauvegarde invalide.').waitFor();
        await capture(page, `echanges-restauration-${nomTaille}`);
        await d.getByLabel('Phrase secrète *', { exact: true }).fill('Soleil-2026');
        await d.getByRole('button', { name: 'Déchiffrer et restaurer' }).click();
        await d.waitFor({ state: 'detached' });
        await page.getByText('Sauvegarde restaurée : 5 module(s), 15 fiche(s).').waitFor();
        assert.equal(await idb(page, 'count', { table: 'fiches_reparations' }), 3);
        assert.equal((await idb(page, 'get', { table: 'fiches_reparations', id: 'ex-module1-1' })).est_exemple, true);
        assert.deepEqual((await idb(page, 'journal')).at(-1), [
          'RESTAURATION_SAUVEGARDE',
          'base_locale',
          'tables=5;lignes=15',
        ]);

        // Opened from the keyboard: the phrase field has the focus, Tab stays inside, Escape
        // closes it and gives the focus back to its button.
        const ouvrir = page.getByRole('button', { name: 'Exporter sauvegarde AES-256-GCM' });
        await ouvrir.focus();
        await page.keyboard.press('Enter');
        await d.waitFor();
        assert.equal(
          await d.getByLabel('Phrase secrète *', { exact: true }).evaluate((el) => el === document.activeElement),
          true,
        );
        for (let i = 0; i < 6; i++) {
          await page.keyboard.press(i % 3 === 2 ? 'Shift+Tab' : 'Tab');
          assert.equal(await d.evaluate((el) => el.contains(document.activeElement)), true, `Tab ${i}`);
        }
        await page.keyboard.press('Escape');
        await d.waitFor({ state: 'detached' });
        assert.equal(await ouvrir.evaluate((el) => el === document.activeElement), true);

        // The back request closes the dialog.
        await page.getByRole('button', { name: 'Exporter sauvegarde AES-256-GCM' }).click();
        await d.waitFor();
        await page.evaluate(() => window.dispatchEvent(new Event('kovari-back')));
        await d.waitFor({ state: 'detached' });
        await page.getByRole('heading', { name: 'Identité de votre entreprise et documents A4' }).waitFor();
        assert.deepEqual(erreurs, []);
      });
    });
  }

  test('conflict dialog at phone size', async () => {
    await avecDeuxAppareils(TAILLES.telephone, async (a, b) => {
      await ouvrirEquipe(a.page);
      await ouvrirEquipe(b.page);
      await importer(b.page, (await telecharger(a.page, 'Exporter paquet sync (.json)')).fichier);
      for (const id of ['ex-module1-1', 'ex-module1-2']) {
        await idb(a.page, 'edit', {
          table: 'fiches_reparations',
          id,
          values: { nom_client: 'Client (A)', panne_constatee: 'Alimentation' },
        });
        await idb(b.page, 'edit', { table: 'fiches_reparations', id, values: { nom_client: 'Client (B)' } });
      }
      const paquet = (await telecharger(a.page, 'Exporter paquet sync (.json)')).fichier;
      await b.page.getByLabel('Importer paquet sync (.json)').setInputFiles(paquet);
      const d = dialogueConflit(b.page);
      await d.waitFor();
      assert.equal(await d.evaluate((el) => el.contains(document.activeElement)), true);
      assert.equal(await d.getByRole('heading').textContent(), 'Conflit de synchronisation (2 restants)');
      const boite = await d.boundingBox();
      assert.ok(boite.width <= 360 && boite.x >= 0);
      await capture(b.page, 'echanges-conflit-telephone');
      await d.getByRole('button', { name: 'Garder ma version locale' }).click();
      await d.getByRole('heading', { name: 'Conflit de synchronisation (1 restant)' }).waitFor();
      // Tab stays inside; Escape puts the last conflict off like "Reporter".
      for (let i = 0; i < 5; i++) {
        await b.page.keyboard.press(i % 2 ? 'Shift+Tab' : 'Tab');
        assert.equal(await d.evaluate((el) => el.contains(document.activeElement)), true, `Tab ${i}`);
      }
      await b.page.keyboard.press('Escape');
      await d.waitFor({ state: 'detached' });
      assert.deepEqual(b.erreurs, []);
    });
  });
});
