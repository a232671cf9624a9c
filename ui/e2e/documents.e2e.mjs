// Documents in Debian's Chromium: the viewer of a list and of a record, printing
// through a hidden frame, PDF export of a list, of a selection and of a blank
// form (downloads checked with poppler), alignment mode, and orientations
// remembered after a reload.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import path from 'node:path';
import { sharedBrowser } from './support.mjs';
import { avecPage, capture, demarrerAvecExemples, ouvrirParametres, TAILLES } from './shell-support.mjs';

const env = sharedBrowser({ tempPrefix: 'kovari-docs-e2e-' });

const MODULE1 = 'Fiches dépannages, tickets dépôt appareils et factures';

/** Counts what the page asks to print: the frame's print and the window's. */
const ESPION_IMPRESSION = () => {
  window.__impressions = [];
  const espionner = (w, nom) => {
    w.print = () => window.__impressions.push(nom);
  };
  espionner(window, 'fenetre');
  new MutationObserver((mutations) => {
    for (const m of mutations) {
      for (const n of m.addedNodes) {
        if (n instanceof HTMLIFrameElement && n.contentWindow) espionner(n.contentWindow, 'cadre');
        if (n instanceof HTMLIFrameElement) window.__cadres = (window.__cadres ?? 0) + 1;
      }
    }
  }).observe(document, { childList: true, subtree: true });
};

async function ouvrirModule1(page) {
  await page
    .getByRole('navigation', { name: 'Navigation principale' })
    .getByRole('button')
    .filter({ hasText: 'Dépannages' })
    .first()
    .click();
  await page.getByRole('heading', { name: MODULE1 }).waitFor();
}

async function telecharger(page, action) {
  const [download] = await Promise.all([page.waitForEvent('download'), action()]);
  const file = path.join(env.dir, download.suggestedFilename());
  await download.saveAs(file);
  return { name: download.suggestedFilename(), file, info: execFileSync('pdfinfo', [file], { encoding: 'utf8' }) };
}

const pages = (info) => Number(/Pages:\s+(\d+)/.exec(info)?.[1]);

describe('documents at desktop size', () => {
  test('list preview, orientation in the viewer, print through a frame, exports, blank form, alignment', async () => {
    await avecPage(env.browser, TAILLES.bureau, async ({ page, erreurs }) => {
      await page.addInitScript(ESPION_IMPRESSION);
      await demarrerAvecExemples(page, env.server.url);
      await ouvrirModule1(page);

      // The list tools, in their order: orientation, alignment, then the documents.
      const outils = await page
        .locator('.kovari-ws-outils > *')
        .evaluateAll((els) => els.map((e) => e.getAttribute('aria-label') || e.textContent.trim()));
      assert.deepEqual(outils, [
        'Importer CSV',
        'CSV',
        'Orientation du document A4 (impression et PDF)',
        'Alignement',
        'Aperçu',
        'Fiche vierge',
      ]);

      // Preview of the displayed records, landscape by default for lists.
      await page.getByRole('button', { name: 'Aperçu' }).click();
      const viewer = page.getByRole('dialog', { name: `Visualiseur PDF A4 : État — ${MODULE1}` });
      await viewer.waitFor();
      assert.equal(await viewer.getByRole('radio', { name: 'Paysage' }).getAttribute('aria-checked'), 'true');
      assert.equal(await viewer.getByTestId('page').textContent(), 'Page 1 / 1');
      assert.match(await viewer.getByTestId('feuille-a4').textContent(), /TOTAL \(3\)/);
      await capture(page, 'visionneuse-liste-bureau');

      // Portrait in the viewer is remembered for lists.
      await viewer.getByRole('radio', { name: 'Portrait' }).click();
      assert.equal(await viewer.getByRole('radio', { name: 'Portrait' }).getAttribute('aria-checked'), 'true');
      const stored = await page.evaluate(() => JSON.parse(localStorage.getItem('kovari-doc-orientation-v1')));
      assert.equal(stored.liste, 'portrait');

      // Print: a hidden frame is made and printed, not the window.
      await viewer.getByRole('button', { name: 'Imprimer' }).click();
      await page.waitForFunction(() => window.__impressions.length > 0);
      assert.deepEqual(await page.evaluate(() => window.__impressions), ['cadre']);
      assert.equal(await page.evaluate(() => window.__cadres), 1);
      await viewer
        .getByRole('status')
        .filter({ hasText: "Aperçu d'impression A4 envoyé vers l'imprimante. (Portrait (A4 vertical))" })
        .waitFor();
      // The frame goes once the print engine is done with it.
      await page.evaluate(() =>
        document.querySelector('iframe.kovari-cadre-impression')?.contentWindow?.dispatchEvent(new Event('afterprint')),
      );
      await page.waitForFunction(() => !document.querySelector('iframe.kovari-cadre-impression'));

      // Save from the viewer: a PDF download, A4 portrait, with its notice.
      const liste = await telecharger(page, () => viewer.getByRole('button', { name: 'Enregistrer PDF' }).click());
      assert.match(liste.name, /^module1-portrait-\d+\.pdf$/);
      assert.match(liste.info, /595\.28 x 841\.89 pts \(A4\)/);
      await viewer
        .getByRole('status')
        .filter({ hasText: /Fichier « module1-portrait-\d+\.pdf » téléchargé\. \(Portrait \(A4 vertical\)\)/ })
        .waitFor();
      await page.keyboard.press('Escape');
      await viewer.waitFor({ state: 'detached' });

      // The blank form follows the list orientation changed during this visit.
      const vierge = await telecharger(page, () => page.getByRole('button', { name: 'Fiche vierge' }).click());
      assert.equal(vierge.name, 'fiche-vierge-module1-portrait.pdf');
      assert.equal(pages(vierge.info), 1);

      // Export of a selection.
      await page.getByRole('checkbox', { name: 'Tout sélectionner' }).check();
      const selection = await telecharger(page, () =>
        page.getByRole('button', { name: 'Exporter PDF sélection' }).click(),
      );
      assert.match(execFileSync('pdftotext', [selection.file, '-'], { encoding: 'utf8' }), /SÉLECTION/);

      // Alignment mode: a double click on a header targets its column.
      await page.getByRole('columnheader', { name: /Client/ }).dblclick();
      const barre = page.getByRole('region', { name: 'Alignement et espacement des cellules du tableau' });
      await barre.waitFor();
      assert.equal(await barre.getByTestId('cible-alignement').textContent(), 'En-tête · Client / Propriétaire');
      await barre.getByRole('button', { name: 'Droite' }).click();
      await page.getByRole('button', { name: 'Alignement (1)' }).waitFor();
      const aligne = await page
        .getByRole('columnheader', { name: /Client/ })
        .evaluate((el) => getComputedStyle(el).textAlign);
      assert.equal(aligne, 'right');
      await capture(page, 'alignement-bureau');

      // After a reload the orientations and the alignment are still there.
      await page.reload();
      await page.getByRole('heading', { name: /^Tableau de bord — / }).waitFor();
      await ouvrirModule1(page);
      await page.getByRole('button', { name: 'Alignement (1)' }).waitFor();
      await page.getByRole('button', { name: 'Aperçu' }).click();
      assert.equal(await page.getByRole('radio', { name: 'Portrait' }).first().getAttribute('aria-checked'), 'true');
      await page.keyboard.press('Escape');

      assert.deepEqual(erreurs, []);
    });
  });

  test('record sheet: preview, print and export; settings section', async () => {
    await avecPage(env.browser, TAILLES.bureau, async ({ page, erreurs }) => {
      await page.addInitScript(ESPION_IMPRESSION);
      await demarrerAvecExemples(page, env.server.url);
      await ouvrirModule1(page);
      await page.getByRole('button', { name: 'Ouvrir' }).first().click();
      await page.getByRole('button', { name: 'Aperçu' }).click();
      const viewer = page.getByRole('dialog', { name: 'Visualiseur PDF A4 : Fiche dépannage' });
      await viewer.waitFor();
      assert.equal(await viewer.getByRole('radio', { name: 'Portrait' }).getAttribute('aria-checked'), 'true');
      await capture(page, 'visionneuse-fiche-bureau');
      await viewer.getByRole('button', { name: 'Fermer le visualiseur documentaire' }).click();
      const fiche = await telecharger(page, () => page.getByRole('button', { name: 'Exporter PDF' }).click());
      assert.match(fiche.info, /Title:\s+Fiche dépannage/);

      await ouvrirParametres(page);
      await page.getByText('Fiches vierges terrain (PDF)').waitFor();
      const ligne = page.locator('.kovari-orientation-ligne').filter({ hasText: 'Fiches individuelles' });
      await ligne.getByRole('radio', { name: 'Paysage' }).click();
      await page.getByText('Orientation des fiches individuelles enregistrée : Paysage.').waitFor();
      await page.getByRole('button', { name: 'Rétablir les recommandations (Portrait / Paysage)' }).click();
      await page
        .getByText('Orientations recommandées rétablies (Portrait pour fiches, Paysage pour états et fiches vierges).')
        .waitFor();
      assert.equal(await page.evaluate(() => localStorage.getItem('kovari-doc-orientation-v1')), null);
      assert.deepEqual(erreurs, []);
    });
  });
});

describe('documents at phone size', () => {
  test('the row actions sheet opens the viewer full window', async () => {
    await avecPage(env.browser, TAILLES.telephone, async ({ page, erreurs }) => {
      await demarrerAvecExemples(page, env.server.url);
      await page
        .getByRole('navigation', { name: 'Barre inférieure' })
        .getByRole('button')
        .filter({ hasText: /Dépannages|Tickets|Fiches/ })
        .first()
        .click();
      await page.getByRole('heading', { name: MODULE1 }).waitFor();
      await page
        .getByRole('button', { name: /^Actions / })
        .first()
        .click();
      await page.getByRole('button', { name: 'Consulter / PDF A4 interne' }).click();
      const viewer = page.getByRole('dialog', { name: 'Visualiseur PDF A4 : Fiche dépannage' });
      await viewer.waitFor();
      const box = await viewer.boundingBox();
      assert.equal(Math.round(box.width), TAILLES.telephone.width);
      await capture(page, 'visionneuse-fiche-telephone');
      assert.deepEqual(erreurs, []);
    });
  });
});
