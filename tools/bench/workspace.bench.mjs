// Module workspace with 20 000 records in one module, in headless Chromium on
// the browser's real IndexedDB (not a test double):
//   - opening the module until its list is on screen,
//   - one search keystroke until the list shows the new result,
//   - frame times while the list scrolls.
// Each figure is measured alternately against a reference on the same page
// (module 2 with its three example records), and reported as medians and ratio.
//
// Run after `make ui`: node tools/bench/workspace.bench.mjs [runs]
const { launchChromium, serveDist } = await import(new URL('../../ui/e2e/support.mjs', import.meta.url));
const { demarrerAvecExemples } = await import(new URL('../../ui/e2e/shell-support.mjs', import.meta.url));

const RUNS = Number(process.argv[2] ?? 9);
const COUNT = 20_000;
const M1 = 'Fiches dépannages, tickets dépôt appareils et factures';
const M2 = 'Barèmes tarifs diagnostic, réparations et marges atelier';

const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};
const p95 = (xs) => [...xs].sort((a, b) => a - b)[Math.min(xs.length - 1, Math.floor(xs.length * 0.95))];
const ms = (x) => `${x.toFixed(1)} ms`;

const server = await serveDist();
const browser = await launchChromium();
const context = await browser.newContext({ viewport: { width: 1280, height: 800 } });
const page = await context.newPage();
await demarrerAvecExemples(page, server.url);

// 20 000 repair tickets written straight into the module's table.
await page.evaluate(async (count) => {
  const statuts = ['Déposé / En diagnostic', 'Devis validé / En réparation', 'Testé & Prêt au retrait', 'Retiré, Garanti & Soldé'];
  const appareils = ['Téléviseur LED / Smart TV', 'Réfrigérateur / Congélateur', 'Ventilateur sur pied / Mural'];
  const db = await new Promise((resolve, reject) => {
    const open = indexedDB.open('kovari_com_kovari_trelix');
    open.onsuccess = () => resolve(open.result);
    open.onerror = () => reject(open.error);
  });
  await new Promise((resolve, reject) => {
    const tx = db.transaction('fiches_reparations', 'readwrite');
    const store = tx.objectStore('fiches_reparations');
    for (let i = 0; i < count; i++) {
      const q = 1 + (i % 3);
      const prix = 5000 + (i % 50) * 1000;
      const verse = (i % 4) * 5000;
      const instant = new Date(Date.UTC(2026, 0, 1) + i * 60_000).toISOString();
      store.put({
        id: `00000000-0000-4000-8000-${String(i).padStart(12, '0')}`,
        op_uuid: `op-${i}`,
        version_enregistrement: 1,
        cree_le: instant,
        modifie_le: instant,
        est_exemple: false,
        est_formation: false,
        numero_ticket: `TLX-TK-${String(i).padStart(5, '0')}`,
        date_depot: `${String(1 + (i % 28)).padStart(2, '0')}/${String(1 + (i % 12)).padStart(2, '0')}/2026`,
        date_retrait: '30/12/2026',
        nom_client: `Client n°${i} (${appareils[i % 3]})`,
        appareil_modele: appareils[i % 3],
        panne_constatee: 'Carte alimentation / Court-circuit',
        quantite: q,
        prix_unitaire: prix,
        montant_total: q * prix,
        montant_verse: verse,
        reste_a_payer: Math.max(0, q * prix - verse),
        mode_paiement: 'Espèces',
        statut: statuts[i % 4],
        observations: `Observation ${i} : pièce remplacée, test chauffe OK.`,
      });
    }
    tx.oncomplete = resolve;
    tx.onerror = () => reject(tx.error);
  });
  db.close();
}, COUNT);

const nav = page.getByRole('navigation', { name: 'Navigation principale' });

/** Clicks a module in the side bar and times until its table shows rows. */
async function ouvrir(nom) {
  const bouton = nav.getByRole('button', { name: nom });
  await bouton.evaluate((b) => {
    window.__t0 = performance.now();
    b.click();
  });
  return page.evaluate(
    (titre) =>
      new Promise((resolve) => {
        const check = () => {
          const h = document.querySelector('.kovari-ws .kovari-ecran-titre');
          if (h?.textContent === titre && document.querySelector('.kovari-ws-table tbody tr[data-index]')) {
            resolve(performance.now() - window.__t0);
          } else requestAnimationFrame(check);
        };
        check();
      }),
    nom,
  );
}

/** Types one character in the search box and times until the list shows the result (and the next frame). */
function frappe(caractere) {
  return page.evaluate((c) => {
    const input = document.querySelector('.kovari-ws-recherche');
    const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set;
    const avant = document.querySelector('[data-testid="ligne-entete"]').textContent;
    const t0 = performance.now();
    setter.call(input, input.value + c);
    input.dispatchEvent(new Event('input', { bubbles: true }));
    const rendu = performance.now() - t0;
    const changed = document.querySelector('[data-testid="ligne-entete"]').textContent !== avant;
    return new Promise((resolve) => requestAnimationFrame(() => setTimeout(() => resolve({ rendu, image: performance.now() - t0, changed }))));
  }, caractere);
}

function effacer() {
  return page.evaluate(() => {
    const input = document.querySelector('.kovari-ws-recherche');
    const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set;
    setter.call(input, '');
    input.dispatchEvent(new Event('input', { bubbles: true }));
  });
}

/** Scrolls the window down by steps, one per frame, and returns the frame durations. */
function defiler(pas, images) {
  return page.evaluate(
    ({ pas, images }) =>
      new Promise((resolve) => {
        window.scrollTo(0, 0);
        const durees = [];
        let avant = performance.now();
        let n = 0;
        const step = (t) => {
          durees.push(t - avant);
          avant = t;
          window.scrollBy(0, pas);
          if (++n < images) requestAnimationFrame(step);
          else resolve({ durees: durees.slice(1), lignes: document.querySelectorAll('.kovari-ws-table tbody tr[data-index]').length });
        };
        requestAnimationFrame(step);
      }),
    { pas, images },
  );
}

const ouverture = { grand: [], reference: [] };
const recherche = { grand: [], reference: [], grandImage: [], referenceImage: [] };
for (let i = 0; i < RUNS; i++) {
  ouverture.grand.push(await ouvrir(M1));
  // "tk-123": the first keystrokes keep all 20 000 records, the later ones narrow the list.
  let changes = 0;
  for (const c of 'tk-123') {
    const r = await frappe(c);
    if (r.changed) changes++;
    recherche.grand.push(r.rendu);
    recherche.grandImage.push(r.image);
  }
  if (changes < 3) throw new Error('La liste ne suit pas la recherche');
  await effacer();
  ouverture.reference.push(await ouvrir(M2));
  for (const c of 'bar-tl') {
    const r = await frappe(c);
    recherche.reference.push(r.rendu);
    recherche.referenceImage.push(r.image);
  }
  await effacer();
}

// Reference for the first opening: the browser's own read of the whole table.
const lectureBrute = [];
for (let i = 0; i < 3; i++) {
  lectureBrute.push(
    await page.evaluate(async () => {
      const db = await new Promise((resolve) => {
        const open = indexedDB.open('kovari_com_kovari_trelix');
        open.onsuccess = () => resolve(open.result);
      });
      const t0 = performance.now();
      await new Promise((resolve) => {
        const req = db.transaction('fiches_reparations').objectStore('fiches_reparations').getAll();
        req.onsuccess = resolve;
      });
      db.close();
      return performance.now() - t0;
    }),
  );
}

await ouvrir(M1);
const grand = await defiler(600, 120);
await ouvrir(M2);
const petit = await defiler(60, 120);

console.log(`Module workspace, ${COUNT} records in module 1 (${RUNS} runs, alternating with module 2 and its 3 records)`);
console.log(`open module, first time      : ${ms(ouverture.grand[0])} (reading the table: IndexedDB getAll alone takes a median ${ms(median(lectureBrute))})`);
console.log(`open module, list on screen   : median ${ms(median(ouverture.grand))} (reference ${ms(median(ouverture.reference))}, ratio ${(median(ouverture.grand) / median(ouverture.reference)).toFixed(1)})`);
console.log(`search keystroke, list updated: median ${ms(median(recherche.grand))}, p95 ${ms(p95(recherche.grand))} (reference ${ms(median(recherche.reference))})`);
console.log(`search keystroke, next frame  : median ${ms(median(recherche.grandImage))}, p95 ${ms(p95(recherche.grandImage))} (reference ${ms(median(recherche.referenceImage))})`);
console.log(`scrolling 600 px per frame    : frame median ${ms(median(grand.durees))}, p95 ${ms(p95(grand.durees))}, frames over 50 ms: ${grand.durees.filter((d) => d > 50).length}/${grand.durees.length}, rows in the page: ${grand.lignes}`);
console.log(`reference (3 records)         : frame median ${ms(median(petit.durees))}, p95 ${ms(p95(petit.durees))}`);

await browser.close();
await server.close();
