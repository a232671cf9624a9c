// Counter documents in Debian's Chromium: the preview at the real width of the
// roll (58 and 80 mm), its QR code and barcode read back with zbarimg from a
// picture of the preview and from the PDF turned into an image, the print page
// sized to the paper, and the counter printer's settings.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import path from 'node:path';
import { artifactsDir, sharedBrowser } from './support.mjs';
import { capture, demarrerAvecExemples, ouvrirParametres } from './shell-support.mjs';

const env = sharedBrowser({ tempPrefix: 'kovari-tickets-e2e-' });
const MODULE1 = 'Fiches dépannages, tickets dépôt appareils et factures';

/** Keeps what the page asks to print: the frame's document and its page rule. */
const ESPION_IMPRESSION = () => {
  window.__pages = [];
  new MutationObserver((mutations) => {
    for (const m of mutations) {
      for (const n of m.addedNodes) {
        if (n instanceof HTMLIFrameElement && n.contentWindow) {
          const w = n.contentWindow;
          w.print = () =>
            window.__pages.push({
              regle: w.document.getElementById('kovari-page')?.textContent,
              texte: w.document.body.innerText,
            });
        }
      }
    }
  }).observe(document, { childList: true, subtree: true });
};

const zbar = (fichier) => execFileSync('zbarimg', ['-q', fichier], { encoding: 'utf8' }).trim().split('\n').sort();

async function ouvrirTicket(page, libelle) {
  await page
    .getByRole('navigation', { name: 'Navigation principale' })
    .getByRole('button')
    .filter({ hasText: 'Dépannages' })
    .first()
    .click();
  await page.getByRole('heading', { name: MODULE1 }).waitFor();
  await page.getByRole('row').filter({ hasText: 'TLX-TK-001' }).getByRole('button', { name: 'Ouvrir' }).click();
  await page.getByRole('button', { name: libelle, exact: true }).click();
  return page.getByRole('dialog', { name: new RegExp(`^${libelle} — TLX-TK-001`) });
}

describe('counter documents', () => {
  test('deposit slip: preview at 58 and 80 mm, codes read back, print page and PDF sized to the paper', async () => {
    const context = await env.browser.newContext({
      viewport: { width: 1280, height: 2600 },
      deviceScaleFactor: 3,
      acceptDownloads: true,
    });
    const page = await context.newPage();
    const erreurs = [];
    page.on('pageerror', (e) => erreurs.push(e.message));
    try {
      await page.addInitScript(ESPION_IMPRESSION);
      await demarrerAvecExemples(page, env.server.url);
      const dialogue = await ouvrirTicket(page, 'Ticket de dépôt');
      await dialogue.waitFor();
      for (const largeur of [80, 58]) {
        await dialogue.getByRole('radio', { name: `${largeur} mm` }).click();
        const feuille = dialogue.locator('.kovari-ticket');
        await page.waitForFunction(
          (l) => document.querySelector('.kovari-ticket-scene')?.getAttribute('data-papier') === String(l),
          largeur,
        );
        const box = await feuille.boundingBox();
        // Real width: the sheet is as wide as the paper in CSS millimetres (96 px per inch).
        assert.ok(Math.abs(box.width - (largeur * 96) / 25.4) < 1, `${largeur} mm: ${box.width}px`);
        // No line is cut: every text line fits inside the sheet.
        const debordements = await feuille.evaluate((f) =>
          Array.from(f.querySelectorAll('.l'))
            .filter((l) => l.scrollWidth > l.clientWidth + 1)
            .map((l) => l.textContent),
        );
        assert.deepEqual(debordements, []);
        await capture(page, `ticket-depot-apercu-${largeur}mm-ecran`);
        const fichier = path.join(artifactsDir, `ticket-depot-apercu-${largeur}mm.png`);
        await feuille.screenshot({ path: fichier });
        assert.deepEqual(zbar(fichier), ['CODE-128:TLX-TK-001', 'QR-Code:TLX-TK-001']);
      }

      await dialogue.getByRole('button', { name: "Imprimer (boîte d'impression)" }).click();
      await page.waitForFunction(() => window.__pages.length === 1);
      const [imprime] = await page.evaluate(() => window.__pages);
      assert.match(imprime.regle, /@page\{size:58mm \d+mm;margin:0\}/);
      assert.ok(Number(/58mm (\d+)mm/.exec(imprime.regle)[1]) > 100, imprime.regle);
      assert.match(imprime.texte, /TICKET DE DÉPÔT/);
      await dialogue.getByText("Ticket de dépôt envoyé à la boîte d'impression (papier 58 mm).").waitFor();

      for (const largeur of [58, 80]) {
        await dialogue.getByRole('radio', { name: `${largeur} mm` }).click();
        const [telechargement] = await Promise.all([
          page.waitForEvent('download'),
          dialogue.getByRole('button', { name: 'Enregistrer PDF' }).click(),
        ]);
        assert.equal(telechargement.suggestedFilename(), `depot-TLX-TK-001-${largeur}mm.pdf`);
        const pdf = path.join(env.dir, telechargement.suggestedFilename());
        await telechargement.saveAs(pdf);
        const info = execFileSync('pdfinfo', [pdf], { encoding: 'utf8' });
        const [, l, h] = /Page size:\s+([\d.]+) x ([\d.]+) pts/.exec(info);
        assert.ok(Math.abs(Number(l) - (largeur * 72) / 25.4) < 0.5, info);
        assert.ok(Number(h) > 250, info);
        assert.match(execFileSync('pdftotext', [pdf, '-'], { encoding: 'utf8' }), /Avance reçue/);
        const png = path.join(artifactsDir, `ticket-depot-pdf-${largeur}mm`);
        execFileSync('pdftoppm', ['-png', '-r', '300', '-singlefile', pdf, png]);
        assert.deepEqual(zbar(`${png}.png`), ['CODE-128:TLX-TK-001', 'QR-Code:TLX-TK-001']);
      }
      await dialogue.getByRole('button', { name: 'Fermer' }).click();

      // Receipt and label from the same sheet.
      for (const [libelle, nom] of [
        ['Reçu', 'recu'],
        ['Étiquette', 'etiquette'],
      ]) {
        await page.getByRole('button', { name: libelle, exact: true }).click();
        const d = page.getByRole('dialog', { name: new RegExp(`^${libelle} — TLX-TK-001`) });
        await d.waitFor();
        const fichier = path.join(artifactsDir, `ticket-${nom}-apercu.png`);
        await d.locator('.kovari-ticket').screenshot({ path: fichier });
        assert.deepEqual(zbar(fichier), ['QR-Code:TLX-TK-001']);
        await d.getByRole('button', { name: 'Fermer' }).click();
      }

      // Without the desktop host, the thermal printer is out of reach and says so.
      await page.getByRole('button', { name: 'Ticket de dépôt', exact: true }).click();
      await page.getByRole('button', { name: 'Imprimante thermique' }).click();
      await page
        .getByRole('dialog')
        .getByText(/Aucune imprimante thermique choisie/)
        .waitFor();
      await page.getByRole('dialog').getByRole('button', { name: 'Fermer' }).click();

      await ouvrirParametres(page);
      const section = page.locator('#parametres-ticket');
      await section.getByLabel('Papier').selectOption('58');
      await section.getByLabel('Jeu de caractères').selectOption('cp850');
      await section
        .getByLabel('Conditions imprimées sur le ticket de dépôt')
        .fill('Retrait sous 30 jours, sur présentation du ticket.');
      await section.getByRole('button', { name: 'Enregistrer les réglages du ticket' }).click();
      await page.getByText('Réglages de l’imprimante de comptoir enregistrés.').first().waitFor();
      await capture(page, 'ticket-reglages', { fullPage: false });
      // The next slip follows the settings: 58 mm paper and the new conditions.
      const suivant = await ouvrirTicket(page, 'Ticket de dépôt');
      await suivant.waitFor();
      assert.equal(await suivant.locator('.kovari-ticket-scene').getAttribute('data-papier'), '58');
      assert.match(await suivant.locator('.kovari-ticket').innerText(), /Retrait sous 30 jours, sur/);
      assert.deepEqual(erreurs, []);
    } finally {
      await context.close();
    }
  });
});
