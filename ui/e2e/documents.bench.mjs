// Benchmark of the documents in Debian's Chromium (run: node e2e/documents.bench.mjs [rounds]).
// For each round, in a fresh browser context with 500 imported repair tickets:
//  - the first PDF of the session (renderer and fonts loaded on the way), from
//    the click on "Enregistrer PDF" in the viewer to the download;
//  - the same 500-row list PDF again, renderer already loaded;
//  - the longest task while the viewer opens on the 500 rows and pages through.
// Prints the medians. The machine is shared: read the figures as orders of size.
import { writeFileSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { launchChromium, serveDist } from './support.mjs';
import { nouvellePage, premierDemarrage, TAILLES } from './shell-support.mjs';

const ROUNDS = Number(process.argv[2] ?? 3);
const LABELS = [
  'N° ticket dépôt',
  'Date dépôt',
  'Date retrait prévue',
  'Client / Propriétaire',
  'Appareil & Marque',
  'Panne diagnostiquée',
  'Nb interventions',
  'Forfait réparation',
  'Total facture',
  'Avance reçue',
  'Solde au retrait',
  'Paiement',
  'État atelier',
  'N° série, accessoires remis & garantie',
];

function csv(n) {
  const lines = [LABELS.join(';')];
  for (let i = 0; i < n; i++) {
    lines.push(
      [
        `TK-${String(i).padStart(4, '0')}`,
        '01/12/2026',
        '05/12/2026',
        `Client numéro ${i}`,
        'Téléviseur LED / Smart TV',
        'Rétroéclairage LED / Écran / Son',
        String(1 + (i % 3)),
        String(15000 + i * 10),
        '',
        '5000',
        '',
        'Espèces',
        'Diagnostic en cours',
        `Série SN-${i} télécommande remise`,
      ].join(';'),
    );
  }
  return `\uFEFF${lines.join('\r\n')}`;
}

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

const dir = mkdtempSync(path.join(tmpdir(), 'kovari-bench-'));
const file = path.join(dir, 'tickets.csv');
writeFileSync(file, csv(500));
const server = await serveDist();
const browser = await launchChromium();
const first = [];
const again = [];
const longest = [];
try {
  for (let round = 0; round < ROUNDS; round++) {
    const { context, page } = await nouvellePage(browser, TAILLES.bureau);
    await page.addInitScript(() => {
      window.__taches = [];
      new PerformanceObserver((list) => window.__taches.push(...list.getEntries().map((e) => e.duration))).observe({
        type: 'longtask',
        buffered: true,
      });
    });
    await premierDemarrage(page, server.url);
    await page
      .getByRole('navigation', { name: 'Navigation principale' })
      .getByRole('button')
      .filter({ hasText: 'Dépannages' })
      .first()
      .click();
    await page.getByTestId('fichier-csv').setInputFiles(file);
    await page.getByText(/500 éléments/).waitFor({ timeout: 120_000 });

    await page.evaluate(() => {
      window.__taches = [];
    });
    await page.getByRole('button', { name: 'Aperçu' }).click();
    const viewer = page.getByRole('dialog', { name: /^Visualiseur PDF A4/ });
    await viewer.waitFor();
    for (let i = 0; i < 5; i++) await viewer.getByRole('button', { name: 'Suiv.' }).click();
    await page.waitForTimeout(300);
    longest.push(await page.evaluate(() => Math.max(0, ...window.__taches)));

    for (const list of [first, again]) {
      const t0 = Date.now();
      const [download] = await Promise.all([
        page.waitForEvent('download', { timeout: 120_000 }),
        viewer.getByRole('button', { name: 'Enregistrer PDF' }).click(),
      ]);
      list.push(Date.now() - t0);
      await download.delete();
    }
    await context.close();
  }
} finally {
  await browser.close();
  await server.close();
  rmSync(dir, { recursive: true, force: true });
}
console.log(
  JSON.stringify(
    {
      rounds: ROUNDS,
      premierPdfMs: { median: median(first), tous: first },
      pdf500LignesMs: { median: median(again), tous: again },
      plusLongueTacheVisionneuseMs: { median: median(longest), tous: longest },
    },
    null,
    2,
  ),
);
