// Typing and importing as a new user does, in Debian's Chromium at phone and
// desktop sizes: amounts typed with real key presses (tab in, click in, select
// all, a caret in the middle, a leading minus), and CSV files from real
// spreadsheets (a stray double quote, Windows-1252 written by LibreOffice, rows
// without ticket numbers).
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { readFile } from 'node:fs/promises';
import { sharedBrowser } from './support.mjs';
import { allerAccueil, avecPage, demarrerAvecExemples, lireTable, TAILLES } from './shell-support.mjs';

const env = sharedBrowser();
const M1 = 'Fiches dépannages, tickets dépôt appareils et factures';
const fixture = (name) => readFile(new URL(`./fixtures/${name}`, import.meta.url));

async function ouvrirModule1(page) {
  await allerAccueil(page);
  await page.locator('.kovari-acces-module').nth(0).click();
  await page.getByRole('heading', { name: M1, exact: true }).waitFor();
}

async function nouveauTicket(page) {
  await page.getByRole('button', { name: 'Ajouter Fiche dépannage' }).click();
  await page.getByRole('heading', { name: 'Nouveau — Fiche dépannage' }).waitFor();
  await page.locator('#kovari-champ-nom_client').fill('Mme Saisie Clavier');
}

const champ = (page, cle) => page.locator(`#kovari-champ-${cle}`);
const selection = (page) =>
  page.evaluate(() => {
    const el = document.activeElement;
    return { id: el.id, value: el.value, start: el.selectionStart, end: el.selectionEnd };
  });

/** Types into `cle` from the field before it with Tab, as on a keyboard. */
async function tabulerVers(page, avant, cle) {
  await champ(page, avant).focus();
  await page.keyboard.press('Tab');
  assert.equal((await selection(page)).id, `kovari-champ-${cle}`);
}

async function importer(page, name, buffer) {
  await page.getByTestId('fichier-csv').setInputFiles({ name, mimeType: 'text/csv', buffer });
  return page.locator('.kovari-avis p').filter({ hasText: 'importée(s)' }).textContent();
}

for (const taille of Object.values(TAILLES)) {
  describe(`typing amounts at ${taille.width} × ${taille.height}`, () => {
    test('tab in and type, click in and type, select all and type, type in the middle', async () => {
      await avecPage(env.browser, taille, async ({ page, erreurs }) => {
        await demarrerAvecExemples(page, env.server.url);
        await ouvrirModule1(page);
        await nouveauTicket(page);
        await champ(page, 'quantite').pressSequentially('2');
        await champ(page, 'prix_unitaire').pressSequentially('9000');
        await champ(page, 'montant_verse').pressSequentially('5000');
        await champ(page, 'quantite').focus();
        assert.equal(await champ(page, 'montant_verse').inputValue(), '5 000');

        // Tab into "Avance reçue": the whole value is selected, typing replaces it.
        await tabulerVers(page, 'prix_unitaire', 'montant_verse');
        assert.deepEqual(await selection(page), { id: 'kovari-champ-montant_verse', value: '5 000', start: 0, end: 5 });
        await page.keyboard.type('8000');
        assert.equal(await champ(page, 'montant_verse').inputValue(), '8000');
        await page.keyboard.press('Tab');
        assert.equal(await champ(page, 'montant_verse').inputValue(), '8 000');
        assert.equal(await champ(page, 'reste_a_payer').inputValue(), '10 000 FCFA');

        // A click (a tap on a phone) in the field selects it all too, and keeps it selected.
        await champ(page, 'prix_unitaire').click();
        assert.deepEqual(await selection(page), { id: 'kovari-champ-prix_unitaire', value: '9 000', start: 0, end: 5 });
        await page.keyboard.type('12000');
        assert.equal(await champ(page, 'prix_unitaire').inputValue(), '12000');
        // Select all and type.
        await page.keyboard.press('ControlOrMeta+A');
        await page.keyboard.type('9500');
        assert.equal(await champ(page, 'montant_total').inputValue(), '19 000 FCFA');

        // A digit typed in the middle stays where the caret is, and the caret moves on by one.
        await champ(page, 'quantite').click();
        await page.keyboard.press('End');
        await page.keyboard.press('Home');
        await page.keyboard.press('ArrowRight');
        await page.keyboard.type('0');
        await page.keyboard.type('0');
        assert.deepEqual(await selection(page), { id: 'kovari-champ-quantite', value: '200', start: 3, end: 3 });
        await champ(page, 'montant_verse').click();
        await page.keyboard.press('End');
        await page.keyboard.press('ArrowLeft');
        await page.keyboard.press('ArrowLeft');
        await page.keyboard.press('ArrowLeft');
        await page.keyboard.type('1');
        assert.deepEqual(await selection(page), {
          id: 'kovari-champ-montant_verse',
          value: '8 1000',
          start: 3,
          end: 3,
        });
        await page.keyboard.press('Backspace');
        await page.keyboard.press('Tab');

        await page.getByRole('button', { name: 'Enregistrer' }).click();
        await page.getByText('Enregistrement créé avec succès.').waitFor();
        const saved = (await lireTable(page, 'fiches_reparations')).find((r) => r.nom_client === 'Mme Saisie Clavier');
        assert.deepEqual(
          [saved.quantite, saved.prix_unitaire, saved.montant_total, saved.montant_verse, saved.reste_a_payer],
          [200, 9500, 1_900_000, 8000, 1_892_000],
        );
        assert.deepEqual(erreurs, []);
      });
    });

    test('"-500" keeps its minus and is refused on save', async () => {
      await avecPage(env.browser, taille, async ({ page, erreurs }) => {
        await demarrerAvecExemples(page, env.server.url);
        await ouvrirModule1(page);
        await nouveauTicket(page);
        await champ(page, 'quantite').pressSequentially('1');
        await champ(page, 'prix_unitaire').pressSequentially('1000');
        await tabulerVers(page, 'prix_unitaire', 'montant_verse');
        await page.keyboard.type('-');
        assert.equal(await champ(page, 'montant_verse').inputValue(), '-');
        await page.keyboard.type('500');
        assert.equal(await champ(page, 'montant_verse').inputValue(), '-500');
        await page.keyboard.press('Tab');
        assert.equal(await champ(page, 'montant_verse').inputValue(), '-500');
        assert.equal(await champ(page, 'reste_a_payer').inputValue(), '1 500 FCFA');
        await page.getByRole('button', { name: 'Enregistrer' }).click();
        await page.getByText('Le champ « Avance reçue » ne peut pas être négatif.').waitFor();
        assert.equal(
          (await lireTable(page, 'fiches_reparations')).some((r) => r.nom_client === 'Mme Saisie Clavier'),
          false,
        );
        assert.deepEqual(erreurs, []);
      });
    });
  });
}

describe('CSV files from real spreadsheets', () => {
  test('a stray double quote stays in its value and the rows after it import', async () => {
    await avecPage(env.browser, TAILLES.telephone, async ({ page, erreurs }) => {
      await demarrerAvecExemples(page, env.server.url);
      await ouvrirModule1(page);
      const texte = [
        'N° ticket dépôt;Appareil & Marque;Client / Propriétaire',
        'TK-A;Dalle TV 32" Samsung;Client A',
        'TK-B;Frigo;Client B',
        'TK-C;Ventilateur;Client C;en trop',
        'TK-D;Radio;Client D',
      ].join('\r\n');
      const avis = await importer(page, 'guillemet.csv', Buffer.from(texte));
      assert.equal(
        avis,
        '3 ligne(s) importée(s) depuis le fichier CSV. 1 ligne(s) non importée(s) : ligne 4 (4 valeur(s) au lieu de 3).',
      );
      const importes = (await lireTable(page, 'fiches_reparations')).filter((r) => r.numero_ticket.startsWith('TK-'));
      assert.deepEqual(importes.map((r) => [r.numero_ticket, r.appareil_modele, r.nom_client]).sort(), [
        ['TK-A', 'Dalle TV 32" Samsung', 'Client A'],
        ['TK-B', 'Frigo', 'Client B'],
        ['TK-D', 'Radio', 'Client D'],
      ]);
      assert.deepEqual(erreurs, []);
    });
  });

  test('a Windows-1252 file saved by LibreOffice brings every column, and says how it was read', async () => {
    await avecPage(env.browser, TAILLES.bureau, async ({ page, erreurs }) => {
      await demarrerAvecExemples(page, env.server.url);
      await ouvrirModule1(page);
      const avis = await importer(
        page,
        'module1-libreoffice-cp1252.csv',
        await fixture('module1-libreoffice-cp1252.csv'),
      );
      assert.equal(avis, '3 ligne(s) importée(s) depuis le fichier CSV. Fichier lu en Windows-1252 (Excel).');
      const tous = await lireTable(page, 'fiches_reparations');
      const exemples = tous.filter((r) => r.est_exemple);
      const copies = tous.filter((r) => !r.est_exemple);
      assert.equal(copies.length, 3);
      // The 14 fields of module 1, 9 of them under a header with an accent.
      const champs = [
        'numero_ticket',
        'date_depot',
        'date_retrait',
        'nom_client',
        'appareil_modele',
        'panne_constatee',
        'quantite',
        'prix_unitaire',
        'montant_total',
        'montant_verse',
        'reste_a_payer',
        'mode_paiement',
        'statut',
        'observations',
      ];
      for (const exemple of exemples) {
        const copie = copies.find((r) => r.numero_ticket === exemple.numero_ticket);
        for (const cle of champs) assert.deepEqual(copie[cle], exemple[cle], `${exemple.numero_ticket} ${cle}`);
      }
      assert.deepEqual(erreurs, []);
    });
  });

  test('300 rows without a ticket number get 300 different numbers', async () => {
    await avecPage(env.browser, TAILLES.bureau, async ({ page, erreurs }) => {
      await demarrerAvecExemples(page, env.server.url);
      await ouvrirModule1(page);
      const lignes = Array.from({ length: 300 }, (_, i) => `;Client ${i};1;1000;0`);
      const texte = [
        'N° ticket dépôt;Client / Propriétaire;Nb interventions;Forfait réparation;Avance reçue',
        ...lignes,
      ].join('\r\n');
      assert.equal(
        await importer(page, 'sans-numeros.csv', Buffer.from(texte)),
        '300 ligne(s) importée(s) depuis le fichier CSV.',
      );
      const codes = (await lireTable(page, 'fiches_reparations'))
        .filter((r) => !r.est_exemple)
        .map((r) => r.numero_ticket);
      assert.equal(codes.length, 300);
      assert.equal(new Set(codes).size, 300);
      for (const code of codes) assert.match(code, /^TLX-TK-\d{4}$/);
      assert.deepEqual(erreurs, []);
    });
  });
});
