// Actions that write or take time run once, show their progress, and a phone
// keeps what matters in view: in Debian's Chromium at phone and desktop sizes.
// A double click on "Confirmer la suppression", a second file chosen during an
// import, the notice and the first field in error on a 360 px screen, the tools
// drawer, Escape and focus in the workspace's dialogs, 44 px touch targets.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { sharedBrowser } from './support.mjs';
import {
  allerAccueil,
  avecPage,
  capture,
  demarrerAvecExemples,
  estTelephone,
  lireTable,
  TAILLES,
} from './shell-support.mjs';

const env = sharedBrowser();
const M1 = 'Fiches dépannages, tickets dépôt appareils et factures';

async function ouvrirModule1(page) {
  await allerAccueil(page);
  await page.locator('.kovari-acces-module').nth(0).click();
  await page.getByRole('heading', { name: M1, exact: true }).waitFor();
}

/** A CSV of `n` tickets without numbers. */
const tickets = (n) =>
  Buffer.from(
    [
      'Client / Propriétaire;Nb interventions;Forfait réparation;Avance reçue',
      ...Array.from({ length: n }, (_, i) => `Client ${i};1;1000;0`),
    ].join('\r\n'),
  );

/** Whether the element lies wholly inside the viewport. */
const enVue = (locator) =>
  locator.evaluate((el) => {
    const r = el.getBoundingClientRect();
    return r.top >= 0 && r.left >= 0 && r.bottom <= window.innerHeight && r.right <= window.innerWidth;
  });

for (const taille of Object.values(TAILLES)) {
  describe(`one action at a time at ${taille.width} × ${taille.height}`, () => {
    test('a double click on "Confirmer la suppression" deletes once, with one journal entry', async () => {
      await avecPage(env.browser, taille, async ({ page, erreurs }) => {
        await demarrerAvecExemples(page, env.server.url);
        await ouvrirModule1(page);
        await page.getByRole('checkbox', { name: 'Sélectionner TLX-TK-001' }).check();
        await page.getByRole('checkbox', { name: 'Sélectionner TLX-TK-002' }).check();
        await page.getByRole('button', { name: 'Supprimer (2)' }).click();
        await page
          .getByRole('dialog', { name: 'Confirmer la suppression' })
          .getByRole('button', { name: 'Confirmer la suppression' })
          .dblclick();
        await page.getByText('2 élément(s) supprimé(s) définitivement.').waitFor();
        // Leave time for a second deletion to land, were there one.
        await page.waitForTimeout(500);
        const entrees = (await lireTable(page, 'journal')).filter((e) => e.action === 'SUPPRESSION_GROUPEE');
        assert.deepEqual(
          entrees.map((e) => e.details),
          ['nb=2'],
        );
        assert.equal((await lireTable(page, 'meta')).find((r) => r.cle === 'tombstones_sync').valeur.length, 2);
        assert.deepEqual(erreurs, []);
      });
    });

    test('an import shows its progress on a disabled button, and a second file during it is ignored', async () => {
      await avecPage(env.browser, taille, async ({ page, erreurs }) => {
        await demarrerAvecExemples(page, env.server.url);
        await ouvrirModule1(page);
        const fichier = page.getByTestId('fichier-csv');
        await fichier.setInputFiles({ name: 'a.csv', mimeType: 'text/csv', buffer: tickets(600) });
        const bouton = estTelephone(page)
          ? page.locator('.kovari-ws-tiroir > button')
          : page.locator('.kovari-ws-outils button').first();
        await page.waitForFunction(
          (el) => /^Import… [\d ]+ \/ 600$/.test(el.textContent) && el.disabled,
          await bouton.elementHandle(),
          { timeout: 10_000, polling: 'raf' },
        );
        await fichier.setInputFiles({ name: 'b.csv', mimeType: 'text/csv', buffer: tickets(5) });
        await page.getByText('600 ligne(s) importée(s) depuis le fichier CSV.').waitFor({ timeout: 60_000 });
        assert.equal((await lireTable(page, 'fiches_reparations')).filter((r) => !r.est_exemple).length, 600);
        await page.getByText(estTelephone(page) ? 'Outils ▾' : 'Importer CSV', { exact: true }).waitFor();
        assert.deepEqual(erreurs, []);
      });
    });

    test('Escape closes each dialog and gives the focus back; Tab stays inside', async () => {
      await avecPage(env.browser, taille, async ({ page, erreurs }) => {
        await demarrerAvecExemples(page, env.server.url);
        await ouvrirModule1(page);
        await page.getByRole('checkbox', { name: 'Sélectionner TLX-TK-001' }).check();
        const supprimer = page.getByRole('button', { name: 'Supprimer (1)' });
        await supprimer.focus();
        await page.keyboard.press('Enter');
        const dialogue = page.getByRole('dialog', { name: 'Confirmer la suppression' });
        await dialogue.waitFor();
        const focusDans = () => page.evaluate(() => Boolean(document.activeElement?.closest('[role="dialog"]')));
        for (let i = 0; i < 5; i++) {
          await page.keyboard.press(i % 2 ? 'Shift+Tab' : 'Tab');
          assert.equal(await focusDans(), true, `Tab ${i}`);
        }
        await page.keyboard.press('Escape');
        await dialogue.waitFor({ state: 'detached' });
        assert.equal(await supprimer.evaluate((el) => el === document.activeElement), true);

        // The unsaved-changes dialog: Escape means "Continuer la saisie".
        await page.getByRole('button', { name: 'Ajouter Fiche dépannage' }).click();
        await page.locator('#kovari-champ-nom_client').fill('Mme Echap');
        const annuler = page.getByRole('button', { name: 'Annuler' });
        await annuler.click();
        const modifs = page.getByRole('dialog', { name: 'Modifications non enregistrées' });
        await modifs.waitFor();
        await page.keyboard.press('Escape');
        await modifs.waitFor({ state: 'detached' });
        assert.equal(await page.locator('#kovari-champ-nom_client').inputValue(), 'Mme Echap');
        assert.equal(await annuler.evaluate((el) => el === document.activeElement), true);
        assert.deepEqual(erreurs, []);
      });
    });
  });
}

describe('a phone screen keeps what matters in view', () => {
  test('the notice of an action far down the list, and the first field in error after an invalid save', async () => {
    await avecPage(env.browser, TAILLES.telephone, async ({ page, erreurs }) => {
      await demarrerAvecExemples(page, env.server.url);
      await ouvrirModule1(page);
      await page.getByTestId('fichier-csv').setInputFiles({ name: 'a.csv', mimeType: 'text/csv', buffer: tickets(40) });
      await page.getByText('40 ligne(s) importée(s) depuis le fichier CSV.').waitFor();
      await page.getByRole('button', { name: 'Fermer le message' }).click();
      // The last row, far below, deleted from its actions sheet.
      await page.evaluate(() => window.scrollTo(0, document.body.scrollHeight));
      const derniere = page.locator('.kovari-ws-table tbody tr[data-index] .kovari-ws-points').last();
      await derniere.click();
      await page.getByRole('dialog').getByRole('button', { name: 'Supprimer' }).click();
      await page
        .getByRole('dialog', { name: 'Confirmer la suppression' })
        .getByRole('button', { name: 'Confirmer la suppression' })
        .click();
      const avis = page.locator('.kovari-avis').filter({ hasText: '1 élément(s) supprimé(s) définitivement.' });
      await avis.waitFor();
      assert.ok((await page.evaluate(() => window.scrollY)) > 1000);
      assert.equal(await enVue(avis), true);
      assert.equal(await page.locator('.kovari-ws-avis-zone').getAttribute('aria-live'), 'polite');
      await capture(page, 'guards-telephone-avis-en-vue');

      // An invalid save with the button at the bottom of the form.
      await page.evaluate(() => window.scrollTo(0, 0));
      await page.getByRole('button', { name: 'Ajouter Fiche dépannage' }).click();
      await page.getByRole('heading', { name: 'Nouveau — Fiche dépannage' }).waitFor();
      await page.getByRole('button', { name: 'Enregistrer' }).click();
      await page.getByText('Le champ « Client / Propriétaire » est obligatoire.').waitFor();
      const premier = page.locator('#kovari-champ-nom_client');
      await page.waitForFunction(() => document.activeElement?.id === 'kovari-champ-nom_client');
      assert.equal(await enVue(premier), true);
      await capture(page, 'guards-telephone-premiere-erreur');
      assert.deepEqual(erreurs, []);
    });
  });

  test('choosing a tool closes the drawer; buttons and fields are 44 px high at least', async () => {
    await avecPage(env.browser, TAILLES.telephone, async ({ page, erreurs }) => {
      await demarrerAvecExemples(page, env.server.url);
      await ouvrirModule1(page);
      // A tap near the corner of a selection box's target ticks the box, a second one unticks it.
      const cible = page.locator('.kovari-ws-table tbody tr[data-index] label').first();
      // (The locator's click waits for the target to hold still: the selection bar that appears
      // above the list after the first tap moves it.)
      await cible.click({ position: { x: 3, y: 3 } });
      assert.equal(await cible.locator('input').isChecked(), true);
      await page
        .locator('.kovari-ws-table tbody tr[data-index] label')
        .first()
        .click({ position: { x: 3, y: 3 } });
      assert.equal(await cible.locator('input').isChecked(), false);
      const tiroir = page.locator('.kovari-ws-tiroir > button');
      await tiroir.click();
      assert.equal(await tiroir.getAttribute('aria-expanded'), 'true');
      // Buttons (the column headers' too), the selection boxes' targets, and the list's search and
      // filter (form fields keep the 40 px of the display preferences).
      const petits = async (racine) =>
        page.locator(racine).evaluate((el) =>
          [...el.querySelectorAll('button, .kovari-ws-recherche, .kovari-ws-filtre, .kovari-ws-table label')]
            .filter((b) => b.offsetParent !== null)
            .map((b) => {
              const r = b.getBoundingClientRect();
              return [b.textContent.trim() || b.getAttribute('aria-label'), Math.round(r.width), Math.round(r.height)];
            })
            .filter(([, w, h]) => w < 44 || h < 44),
        );
      assert.deepEqual(await petits('.kovari-ws'), []);
      await page.locator('.kovari-ws-outils-tiroir').getByRole('button', { name: 'Aperçu', exact: true }).click();
      assert.equal(await tiroir.getAttribute('aria-expanded'), 'false');
      await page.evaluate(() => window.dispatchEvent(new Event('kovari-back')));

      await page.getByRole('button', { name: 'Ajouter Fiche dépannage' }).click();
      await page.getByRole('heading', { name: 'Nouveau — Fiche dépannage' }).waitFor();
      assert.deepEqual(await petits('.kovari-ws-formulaire'), []);
      assert.deepEqual(erreurs, []);
    });
  });
});

describe('the wide list', () => {
  test('amounts and dates show whole in columns of their size; a cut text shows whole on hover', async () => {
    await avecPage(env.browser, TAILLES.bureau, async ({ page, erreurs }) => {
      await demarrerAvecExemples(page, env.server.url);
      await ouvrirModule1(page);
      await capture(page, 'guards-bureau-module1-liste', { fullPage: true });
      const cellules = await page
        .locator('.kovari-ws-table tbody tr[data-index]')
        .first()
        .evaluate((tr) =>
          [...tr.querySelectorAll('td')].slice(1, -1).map((td) => ({
            texte: td.textContent,
            coupe: td.scrollWidth > td.clientWidth,
            largeur: td.getBoundingClientRect().width,
            title: td.getAttribute('title'),
          })),
        );
      // Ticket, deposit date, client, appliance, total, balance.
      const [, date, client, appareil, total, solde] = cellules;
      for (const c of [date, total, solde]) assert.equal(c.coupe, false, c.texte);
      // The text columns get the width the others leave, more than each amount column.
      assert.ok(client.largeur > total.largeur && appareil.largeur > total.largeur, JSON.stringify(cellules));
      // (The text of an example's first cell begins with its "EXEMPLE" badge.)
      for (const c of cellules.filter((c) => c.coupe)) assert.equal(c.title, c.texte.replace(/^EXEMPLE/, ''));
      assert.deepEqual(erreurs, []);
    });
  });
});

describe('the wide list and the sheet at desktop size', () => {
  test('a cut text shows whole when the keyboard reaches its cell', async () => {
    await avecPage(env.browser, TAILLES.bureau, async ({ page, erreurs }) => {
      await demarrerAvecExemples(page, env.server.url);
      await ouvrirModule1(page);
      const nom = 'Établissements Koffi-Mensah & Fils, quincaillerie générale du grand marché de Lomé';
      await page.getByTestId('fichier-csv').setInputFiles({
        name: 'long.csv',
        mimeType: 'text/csv',
        buffer: Buffer.from(
          `Client / Propriétaire;Nb interventions;Forfait réparation;Avance reçue\r\n${nom};1;1000;0`,
        ),
      });
      await page.getByText('1 ligne(s) importée(s) depuis le fichier CSV.').waitFor();
      await page.locator('.kovari-ws-recherche').fill('Koffi-Mensah');
      await page.locator('.kovari-ws-table tbody tr[data-index]').first().waitFor();
      await page.locator('.kovari-ws-recherche').focus();
      let cellule = null;
      for (let i = 0; i < 30 && !cellule; i++) {
        await page.keyboard.press('Tab');
        const texte = await page.evaluate(() =>
          document.activeElement?.tagName === 'TD' ? document.activeElement.textContent : null,
        );
        if (texte === nom) cellule = page.locator('td:focus');
      }
      assert.ok(cellule, 'the keyboard reaches the cut cell');
      const vue = await cellule.evaluate((td) => {
        const apres = getComputedStyle(td, '::after');
        return {
          coupe: td.scrollWidth > td.clientWidth,
          contenu: apres.content,
          largeur: parseFloat(apres.width),
          cellule: td.clientWidth,
        };
      });
      assert.equal(vue.coupe, true);
      assert.equal(vue.contenu, JSON.stringify(nom));
      assert.ok(vue.largeur > vue.cellule, JSON.stringify(vue));
      await capture(page, 'guards-bureau-cellule-focus');
      // Leaving the cell hides it again.
      await page.keyboard.press('Tab');
      assert.equal(await page.locator('.kovari-ws-table td[data-plein]:focus').count(), 0);
      assert.deepEqual(erreurs, []);
    });
  });

  test('the tooltip of "Modifier" shows on hover and goes with the list when the form opens', async () => {
    await avecPage(env.browser, TAILLES.bureau, async ({ page, erreurs }) => {
      await demarrerAvecExemples(page, env.server.url);
      await ouvrirModule1(page);
      const crayon = page
        .locator('.kovari-ws-table tbody tr[data-index]')
        .first()
        .getByRole('button', { name: 'Modifier' });
      // No tooltip of the platform's, which stayed over the form.
      assert.equal(await page.locator('[title="Modifier"]').count(), 0);
      await crayon.hover();
      assert.equal(await crayon.evaluate((b) => getComputedStyle(b, '::after').content), '"Modifier"');
      await crayon.click();
      await page.getByRole('heading', { name: 'Modifier — Fiche dépannage' }).waitFor();
      assert.equal(await page.locator('[data-infobulle="Modifier"], [title="Modifier"]').count(), 0);
      assert.deepEqual(erreurs, []);
    });
  });

  test('a direct PDF export shows its progress on a disabled button, and a second activation does nothing', async () => {
    await avecPage(env.browser, TAILLES.bureau, async ({ page, erreurs }) => {
      await demarrerAvecExemples(page, env.server.url);
      await ouvrirModule1(page);
      await page
        .locator('.kovari-ws-table tbody tr', { hasText: 'TLX-TK-001' })
        .getByRole('button', { name: 'Ouvrir' })
        .click();
      await page.getByRole('heading', { name: /^Fiche Fiche dépannage — / }).waitFor();
      const telechargements = [];
      page.on('download', (d) => telechargements.push(d.suggestedFilename()));
      const bouton = page.getByRole('button', { name: 'Exporter PDF', exact: true });
      // Two activations within one task: the second comes before any redraw.
      await bouton.evaluate((b) => {
        b.click();
        b.click();
      });
      const pendant = page.locator('.kovari-ws-fiche button[aria-busy="true"]');
      await pendant.waitFor();
      assert.equal(await pendant.textContent(), 'Export PDF…');
      assert.equal(await pendant.isDisabled(), true);
      await page
        .getByText(/^Export PDF terminé|^Fichier « .*\.pdf » téléchargé/)
        .first()
        .waitFor({ timeout: 30_000 });
      await bouton.waitFor();
      assert.equal(await bouton.isEnabled(), true);
      await page.waitForTimeout(500);
      assert.equal(telechargements.length, 1, telechargements.join(', '));
      assert.deepEqual(erreurs, []);
    });
  });
});
