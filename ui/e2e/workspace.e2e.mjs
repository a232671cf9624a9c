// The module workspace in Debian's Chromium, at phone and desktop sizes: create,
// edit, search, filter, sort, delete, the unsaved-changes guard, CSV out and
// back in, a reader's view, and training records kept apart.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { pbkdf2Sync, randomBytes } from 'node:crypto';
import { readFile } from 'node:fs/promises';
import { sharedBrowser } from './support.mjs';
import {
  allerAccueil,
  avecPage,
  capture,
  demarrerAvecExemples,
  estTelephone,
  TAILLES,
  verrouiller,
} from './shell-support.mjs';

const env = sharedBrowser();

const M1 = 'Fiches dépannages, tickets dépôt appareils et factures';
const M5 = 'Caisse boutique, achats pièces, loyer et bénéfice';

/** Reads a whole object store of the application's database from the page. */
function lireTable(page, table) {
  return page.evaluate(
    (nom) =>
      new Promise((resolve, reject) => {
        const open = indexedDB.open('kovari_com_kovari_trelix');
        open.onerror = () => reject(open.error);
        open.onsuccess = () => {
          const req = open.result.transaction(nom).objectStore(nom).getAll();
          req.onsuccess = () => {
            open.result.close();
            resolve(req.result);
          };
          req.onerror = () => reject(req.error);
        };
      }),
    table,
  );
}

/** Opens a module from the dashboard's quick access (index in catalogue order). */
async function ouvrirModule(page, index, nom) {
  await allerAccueil(page);
  await page.locator('.kovari-acces-module').nth(index).click();
  await page.getByRole('heading', { name: nom, exact: true }).waitFor();
}

/** The header's count line once it reads the expected text (the list updates asynchronously). */
async function entete(page, attendu) {
  if (attendu !== undefined) {
    await page
      .waitForFunction((t) => document.querySelector('[data-testid="ligne-entete"]')?.textContent === t, attendu, {
        timeout: 5000,
      })
      .catch(() => undefined);
  }
  return page.getByTestId('ligne-entete').textContent();
}
const ligne = (page, texte) => page.locator('.kovari-ws-table tbody tr', { hasText: texte });

async function ouvrirFicheDe(page, texte, objet = 'Fiche dépannage') {
  if (estTelephone(page)) await ligne(page, texte).locator('td').nth(1).click();
  else await ligne(page, texte).getByRole('button', { name: 'Ouvrir' }).click();
  await page.getByRole('heading', { name: new RegExp(`^Fiche ${objet} — `) }).waitFor();
}

/**
 * Leaves a text input as a phone user does before tapping elsewhere: the
 * on-screen keyboard closes and the bottom bar comes back over the page.
 */
async function fermerClavier(page) {
  await page.evaluate(() => document.activeElement?.blur());
  await page.waitForFunction(() => !document.documentElement.classList.contains('kovari-kb-open'));
}

async function outil(page, nom) {
  if (estTelephone(page)) await page.getByRole('button', { name: 'Outils ▾' }).click();
  return page.getByRole('button', { name: nom, exact: true });
}

for (const [nomTaille, taille] of Object.entries(TAILLES)) {
  describe(`module workspace at ${taille.width} × ${taille.height}`, () => {
    test('create, edit, search, filter and sort a repair ticket', async () => {
      await avecPage(env.browser, taille, async ({ page, erreurs }) => {
        await demarrerAvecExemples(page, env.server.url);
        await ouvrirModule(page, 0, M1);
        assert.equal(await entete(page, '3 éléments (exemples)'), '3 éléments (exemples)');
        await capture(page, `workspace-${nomTaille}-module1-liste`, { fullPage: true });

        await page.getByRole('button', { name: 'Ajouter Fiche dépannage' }).click();
        await page.getByRole('heading', { name: 'Nouveau — Fiche dépannage' }).waitFor();
        assert.match(await page.locator('#kovari-champ-numero_ticket').inputValue(), /^TLX-TK-\d{4}$/);
        await page.getByRole('button', { name: 'Enregistrer' }).click();
        for (const label of ['Client / Propriétaire', 'Nb interventions', 'Forfait réparation', 'Avance reçue']) {
          await page.getByText(`Le champ « ${label} » est obligatoire.`).waitFor();
        }
        await page.locator('#kovari-champ-nom_client').fill('Mme Test Kouka (Frigo)');
        await page.locator('#kovari-champ-quantite').fill('2');
        await page.locator('#kovari-champ-prix_unitaire').fill('9000');
        await page.locator('#kovari-champ-montant_verse').fill('5000');
        assert.equal(await page.locator('#kovari-champ-montant_total').inputValue(), '18 000 FCFA');
        assert.equal(await page.locator('#kovari-champ-reste_a_payer').inputValue(), '13 000 FCFA');
        // A grouped amount while the input is not focused.
        assert.equal(await page.locator('#kovari-champ-prix_unitaire').inputValue(), '9 000');
        await page.locator('#kovari-champ-statut').selectOption('Testé & Prêt au retrait');
        await capture(page, `workspace-${nomTaille}-module1-formulaire`, { fullPage: true });
        await page.getByRole('button', { name: 'Enregistrer' }).click();
        await page.getByText('Enregistrement créé avec succès.').waitFor();
        assert.equal(await entete(page, '4 éléments'), '4 éléments');
        // Key figures now cover the real record only.
        const cartes = await page.locator('.kovari-carte-chiffre-valeur').allTextContents();
        assert.deepEqual(cartes, ['18 000 FCFA', '13 000 FCFA', '1', '1']);

        const stored = (await lireTable(page, 'fiches_reparations')).find(
          (r) => r.nom_client === 'Mme Test Kouka (Frigo)',
        );
        assert.equal(stored.montant_total, 18000);
        assert.equal(stored.est_exemple, false);
        assert.equal(stored.version_enregistrement, 1);

        const recherche = page.getByRole('searchbox', { name: `Rechercher dans ${M1}` });
        await recherche.fill('KOUKA');
        await page.waitForFunction(
          () => document.querySelector('[data-testid="ligne-entete"]')?.textContent === '1 élément',
        );
        await recherche.fill('pret');
        assert.equal(await entete(page, '2 éléments'), '2 éléments');
        await recherche.fill('zzz');
        await page.getByText('Aucun résultat ne correspond à votre recherche ou à vos filtres.').waitFor();
        await fermerClavier(page);
        await page.getByRole('button', { name: 'Effacer les filtres' }).click();
        assert.equal(await entete(page, '4 éléments'), '4 éléments');
        await page.getByRole('combobox', { name: 'Filtrer par statut' }).selectOption('Retiré, Garanti & Soldé');
        assert.equal(await entete(page, '1 élément (exemples)'), '1 élément (exemples)');
        await page.getByRole('combobox', { name: 'Filtrer par statut' }).selectOption('TOUS');

        // Sort by the deposit date: the default is newest first; a click turns it ascending.
        const premiereColonne = () => page.locator('.kovari-ws-table tbody tr td:nth-child(2)').allTextContents();
        const enTeteDate = estTelephone(page) ? 'Date ▼' : 'Date dépôt [Z-A]';
        await page.getByRole('button', { name: enTeteDate }).click();
        await page.getByRole('button', { name: estTelephone(page) ? 'Date ▲' : 'Date dépôt [A-Z]' }).waitFor();
        const ordre = (await premiereColonne()).map((t) => t.replace(/^EX(EMPLE)?/, ''));
        assert.deepEqual(ordre.slice(0, 3), ['TLX-TK-003', 'TLX-TK-001', 'TLX-TK-002']);

        // Edit from the record sheet.
        await ouvrirFicheDe(page, stored.numero_ticket);
        await page.getByText('Version 1').waitFor();
        await capture(page, `workspace-${nomTaille}-module1-fiche`, { fullPage: true });
        await page.getByRole('button', { name: 'Modifier', exact: true }).click();
        await page.getByRole('heading', { name: 'Modifier — Fiche dépannage' }).waitFor();
        await page.locator('#kovari-champ-nom_client').fill('Mme Test Kouka (Frigo 2)');
        await page.getByRole('button', { name: 'Enregistrer' }).click();
        await page.getByText('Modifications enregistrées.').waitFor();
        const edited = (await lireTable(page, 'fiches_reparations')).find((r) => r.id === stored.id);
        assert.equal(edited.nom_client, 'Mme Test Kouka (Frigo 2)');
        assert.equal(edited.version_enregistrement, 2);

        // The list state is remembered when the module is opened again.
        await recherche.fill('frigo 2');
        await ouvrirModule(page, 4, M5);
        await ouvrirModule(page, 0, M1);
        assert.equal(await page.getByRole('searchbox', { name: `Rechercher dans ${M1}` }).inputValue(), 'frigo 2');
        assert.equal(await entete(page, '1 élément'), '1 élément');
        assert.deepEqual(erreurs, []);
      });
    });

    test('delete two selected records, then one from the sheet', async () => {
      await avecPage(env.browser, taille, async ({ page, erreurs }) => {
        await demarrerAvecExemples(page, env.server.url);
        await ouvrirModule(page, 0, M1);
        await page.getByRole('checkbox', { name: 'Sélectionner TLX-TK-001' }).check();
        await page.getByRole('checkbox', { name: 'Sélectionner TLX-TK-002' }).check();
        // A search that hides one of them takes it out of the selection.
        await page.getByRole('searchbox', { name: `Rechercher dans ${M1}` }).fill('TLX-TK-001');
        await page.getByRole('button', { name: 'Supprimer (1)' }).waitFor();
        assert.equal(await page.getByRole('checkbox', { name: 'Tout sélectionner' }).isChecked(), true);
        await page.getByRole('searchbox', { name: `Rechercher dans ${M1}` }).fill('');
        assert.equal(await page.getByRole('checkbox', { name: 'Tout sélectionner' }).isChecked(), false);
        await page.getByRole('checkbox', { name: 'Sélectionner TLX-TK-002' }).check();
        await page.getByRole('button', { name: 'Supprimer (2)' }).click();
        const dialogue = page.getByRole('dialog', { name: 'Confirmer la suppression' });
        await dialogue.getByText('2 élément(s) sélectionné(s)').waitFor();
        await capture(page, `workspace-${nomTaille}-module1-suppression`);
        await dialogue.getByRole('button', { name: 'Confirmer la suppression' }).click();
        await page.getByText('2 élément(s) supprimé(s) définitivement.').waitFor();
        assert.equal(await entete(page, '1 élément (exemples)'), '1 élément (exemples)');

        const tombstones = (await lireTable(page, 'meta')).find((r) => r.cle === 'tombstones_sync').valeur;
        assert.deepEqual(tombstones.map((t) => [t.table, t.id]).sort(), [
          ['fiches_reparations', 'ex-module1-1'],
          ['fiches_reparations', 'ex-module1-2'],
        ]);
        const suppressionsDuJournal = async () =>
          (await lireTable(page, 'journal'))
            .filter((e) => e.action === 'SUPPRESSION_GROUPEE')
            .sort((a, b) => a.horodatage.localeCompare(b.horodatage));
        let suppressions = await suppressionsDuJournal();
        assert.deepEqual(
          suppressions.map((e) => [e.cible, e.details]),
          [['fiches_reparations', 'nb=2']],
        );

        await ouvrirFicheDe(page, 'TLX-TK-003');
        await page.getByRole('button', { name: 'Supprimer' }).click();
        await page
          .getByRole('dialog', { name: 'Confirmer la suppression' })
          .getByText('cette fiche (Fiche dépannage)')
          .waitFor();
        await page.getByRole('button', { name: 'Confirmer la suppression' }).click();
        await page.getByText('1 élément(s) supprimé(s) définitivement.').waitFor();
        await page.getByText(`Aucun élément enregistré dans ${M1}.`).waitFor();
        suppressions = await suppressionsDuJournal();
        assert.deepEqual(
          suppressions.map((e) => e.details),
          ['nb=2', 'nb=1'],
        );
        assert.equal((await lireTable(page, 'meta')).find((r) => r.cle === 'tombstones_sync').valeur.length, 3);
        assert.deepEqual(erreurs, []);
      });
    });

    test('the unsaved-changes dialog, the draft of an abandoned form, and the back request', async () => {
      await avecPage(env.browser, taille, async ({ page, erreurs }) => {
        await demarrerAvecExemples(page, env.server.url);
        await ouvrirModule(page, 4, M5);
        await page.getByRole('button', { name: 'Ajouter Opération caisse' }).click();
        const code = await page.locator('#kovari-champ-numero_piece').inputValue();
        await page.locator('#kovari-champ-libelle_operation').fill('Achat fusibles');
        await page.getByRole('button', { name: 'Annuler' }).click();
        const dialogue = page.getByRole('dialog', { name: 'Modifications non enregistrées' });
        await dialogue.getByText('Vous avez commencé à renseigner ce formulaire.', { exact: false }).waitFor();
        await capture(page, `workspace-${nomTaille}-module5-modifications`);
        await dialogue.getByRole('button', { name: 'Continuer la saisie' }).click();
        assert.equal(await page.locator('#kovari-champ-libelle_operation').inputValue(), 'Achat fusibles');
        // The shell's back request reaches the form first.
        await page.evaluate(() => window.dispatchEvent(new Event('kovari-back')));
        await dialogue.getByRole('button', { name: 'Abandonner' }).click();
        await page.getByRole('heading', { name: M5, exact: true }).waitFor();
        await page.getByRole('button', { name: 'Ajouter Opération caisse' }).click();
        assert.equal(await page.locator('#kovari-champ-libelle_operation').inputValue(), 'Achat fusibles');
        assert.equal(await page.locator('#kovari-champ-numero_piece').inputValue(), code);
        // Reopened with its draft, the form is not dirty until a change.
        await page.getByRole('button', { name: 'Annuler' }).click();
        await page.getByRole('heading', { name: M5, exact: true }).waitFor();
        await page.getByRole('button', { name: 'Ajouter Opération caisse' }).click();
        await page.locator('#kovari-champ-libelle_operation').fill('Achat fusibles 10 A');
        // Saving from the dialog keeps the form while a field is missing.
        await page.getByRole('button', { name: 'Annuler' }).click();
        await dialogue.getByRole('button', { name: 'Enregistrer' }).click();
        await page.getByText('Le champ « Entrée caisse » est obligatoire.').waitFor();
        await page.locator('#kovari-champ-montant_entree').fill('0');
        await page.locator('#kovari-champ-montant_sortie').fill('2500');
        await page.getByRole('button', { name: 'Annuler' }).click();
        await dialogue.getByRole('button', { name: 'Enregistrer' }).click();
        await page.getByText('Enregistrement créé avec succès.').waitFor();
        assert.equal(await page.evaluate(() => localStorage.getItem('kovari-draft-module5-op')), null);
        await capture(page, `workspace-${nomTaille}-module5-liste`, { fullPage: true });
        await ouvrirFicheDe(page, estTelephone(page) ? code : 'Achat fusibles', 'Opération caisse');
        await capture(page, `workspace-${nomTaille}-module5-fiche`, { fullPage: true });
        assert.deepEqual(erreurs, []);
      });
    });

    test('export the displayed list as CSV, then import it back', async () => {
      await avecPage(env.browser, taille, async ({ page, erreurs }) => {
        await demarrerAvecExemples(page, env.server.url);
        await ouvrirModule(page, 0, M1);
        const [telechargement] = await Promise.all([page.waitForEvent('download'), (await outil(page, 'CSV')).click()]);
        assert.match(telechargement.suggestedFilename(), /^module1-\d{2}-\d{2}-\d{4}\.csv$/);
        const octets = await readFile(await telechargement.path());
        assert.deepEqual([...octets.subarray(0, 3)], [0xef, 0xbb, 0xbf]);
        const texte = octets.toString('utf8').slice(1);
        assert.equal(texte.split('\r\n').length, 4);
        assert.ok(texte.startsWith('N° ticket dépôt;Date dépôt;Date retrait prévue;'));
        await page.getByText(/^3 ligne\(s\) CSV exportée\(s\)\. Fichier « module1-/).waitFor();

        await page
          .getByTestId('fichier-csv')
          .setInputFiles({ name: 'retour.csv', mimeType: 'text/csv', buffer: octets });
        await page.getByText('3 ligne(s) importée(s) depuis le fichier CSV.').waitFor();
        assert.equal(await entete(page, '6 éléments'), '6 éléments');
        const copies = (await lireTable(page, 'fiches_reparations')).filter((r) => r.numero_ticket === 'TLX-TK-003');
        assert.equal(copies.length, 2);
        const [exemple, copie] = copies.sort((a, b) => Number(b.est_exemple) - Number(a.est_exemple));
        assert.equal(copie.est_exemple, false);
        assert.equal(copie.observations, exemple.observations);
        assert.equal(copie.montant_total, 18000);
        assert.deepEqual(erreurs, []);
      });
    });
  });
}

describe('roles and training', () => {
  test('a reader sees no write tool, and is refused if it tries', async () => {
    await avecPage(env.browser, TAILLES.bureau, async ({ page, erreurs }) => {
      await demarrerAvecExemples(page, env.server.url);
      const sel = randomBytes(16).toString('hex');
      const hash = pbkdf2Sync('654321', Buffer.from(sel, 'hex'), 600_000, 32, 'sha256').toString('hex');
      await page.evaluate(
        ({ sel, hash }) =>
          new Promise((resolve, reject) => {
            const open = indexedDB.open('kovari_com_kovari_trelix');
            open.onsuccess = () => {
              const tx = open.result.transaction('comptes', 'readwrite');
              tx.objectStore('comptes').put({
                id: '11111111-1111-4111-8111-111111111111',
                identifiant: 'lecteur1',
                nom_affiche: 'Lecteur',
                nom_complet: 'Léa Lecteur',
                role: 'lecteur',
                sel_hex: sel,
                pin_hash_hex: hash,
                actif: true,
                cree_le: new Date().toISOString(),
              });
              tx.oncomplete = () => {
                open.result.close();
                resolve();
              };
              tx.onerror = () => reject(tx.error);
            };
          }),
        { sel, hash },
      );
      await page.reload();
      await page
        .getByRole('button', { name: "Déverrouiller l'application" })
        .waitFor()
        .catch(async () => {
          await verrouiller(page);
        });
      await page.locator('#verrou-compte').selectOption('lecteur1');
      await page.getByLabel('Code PIN (6 chiffres) *').fill('654321');
      await page.getByRole('button', { name: "Déverrouiller l'application" }).click();
      await page.getByRole('heading', { name: /^Tableau de bord — / }).waitFor();
      await ouvrirModule(page, 0, M1);
      assert.equal(
        await entete(page, '3 éléments (exemples) · Lecture seule'),
        '3 éléments (exemples) · Lecture seule',
      );
      for (const nom of ['Ajouter Fiche dépannage', 'Importer CSV', 'Modifier']) {
        assert.equal(await page.getByRole('button', { name: nom, exact: true }).count(), 0, nom);
      }
      assert.equal(await page.getByRole('button', { name: 'CSV', exact: true }).isEnabled(), true);
      await page.getByRole('checkbox', { name: 'Sélectionner TLX-TK-001' }).check();
      assert.equal(await page.getByRole('button', { name: /^Supprimer/ }).count(), 0);
      await ligne(page, 'TLX-TK-001').getByRole('button', { name: 'Ouvrir' }).click();
      await page.getByRole('heading', { name: 'Fiche Fiche dépannage — TLX-TK-001' }).waitFor();
      assert.equal(await page.getByRole('button', { name: 'Supprimer' }).count(), 0);
      assert.equal(await page.getByRole('button', { name: 'Modifier' }).count(), 0);
      await page.getByRole('button', { name: 'WhatsApp' }).waitFor();
      await capture(page, 'workspace-bureau-lecteur-fiche', { fullPage: true });
      assert.deepEqual(erreurs, []);
    });
  });

  test('training records stay apart from the real ones', async () => {
    await avecPage(env.browser, TAILLES.telephone, async ({ page, erreurs }) => {
      await demarrerAvecExemples(page, env.server.url);
      await ouvrirModule(page, 0, M1);
      await page.getByRole('button', { name: 'Ajouter Fiche dépannage' }).click();
      await page.getByRole('button', { name: "S'entraîner sur ce formulaire" }).click();
      await page.getByText('Mode formation — Données fictives isolées').waitFor();
      await page.getByText(`Aucun élément enregistré dans ${M1}.`).waitFor();
      await page.getByRole('button', { name: 'Créer le premier élément' }).click();
      await page.locator('#kovari-champ-nom_client').fill('Client fictif');
      assert.notEqual(await page.evaluate(() => localStorage.getItem('kovari-draft-module1-form')), null);
      assert.equal(await page.evaluate(() => localStorage.getItem('kovari-draft-module1-op')), null);
      for (const [cle, valeur] of [
        ['quantite', '1'],
        ['prix_unitaire', '1000'],
        ['montant_verse', '0'],
      ]) {
        await page.locator(`#kovari-champ-${cle}`).fill(valeur);
      }
      await page.getByRole('button', { name: 'Enregistrer' }).click();
      await page.getByText('Enregistrement créé avec succès.').waitFor();
      assert.equal(await entete(page, '1 élément'), '1 élément');
      const fictif = (await lireTable(page, 'fiches_reparations')).find((r) => r.nom_client === 'Client fictif');
      assert.equal(fictif.est_formation, true);
      assert.equal(
        (await lireTable(page, 'journal')).some((e) => e.cible.includes(fictif.id)),
        false,
      );

      await page.getByRole('button', { name: 'Revenir au mode opérationnel' }).click();
      await page.waitForFunction(
        () => document.querySelector('[data-testid="ligne-entete"]')?.textContent === '3 éléments (exemples)',
      );
      assert.equal(await ligne(page, 'Client fictif').count(), 0);
      assert.deepEqual(erreurs, []);
    });
  });
});
