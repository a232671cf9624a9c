// Module workspace with 20 000 records in one module, in headless Chromium on
// the browser's real IndexedDB (not a test double):
//   - opening the module until its list is on screen,
//   - search keystrokes that each change the number of records shown, until
//     the list shows the new result and until the next frame,
//   - frame times and long tasks while the list scrolls.
// References measured in the same runs, alternately: the browser's own
// IndexedDB getAll of the same table, a plain JavaScript filter over the same
// records for the same search texts, and module 2 with its three records.
//
// Run after `make ui`: node tools/bench/workspace.bench.mjs [runs]
const { launchChromium, serveDist } = await import(new URL('../../ui/e2e/support.mjs', import.meta.url));
const { demarrerAvecExemples } = await import(new URL('../../ui/e2e/shell-support.mjs', import.meta.url));

const RUNS = Number(process.argv[2] ?? 7);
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
// The records were written behind the application's back: it reads them at its next start.
await page.reload();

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

/**
 * Types one key in the search box as the keyboard does (a character, or
 * Backspace) and times until the count line changes (the list is updated)
 * and until the next frame is drawn.
 */
async function frappe(touche) {
  const debut = page.evaluate(
    () =>
      new Promise((resolve, reject) => {
        const entete = document.querySelector('[data-testid="ligne-entete"]');
        const avant = entete.textContent;
        let t0 = 0;
        let rendu = 0;
        const fin = (changed) => {
          if (!rendu) rendu = performance.now() - t0;
          requestAnimationFrame(() => setTimeout(() => resolve({ rendu, image: performance.now() - t0, changed })));
        };
        const input = document.querySelector('.kovari-ws-recherche');
        input.addEventListener(
          'keydown',
          () => {
            t0 = performance.now();
            // The count line is checked at the end of the key's own task and on every change of the header.
            const obs = new MutationObserver(() => {
              if (entete.textContent !== avant) {
                obs.disconnect();
                fin(true);
              }
            });
            obs.observe(entete, { childList: true, characterData: true, subtree: true });
            setTimeout(() => {
              obs.disconnect();
              if (!rendu) {
                if (entete.textContent !== avant) fin(true);
                else reject(new Error(`La liste ne suit pas la recherche (« ${input.value} » : ${entete.textContent})`));
              }
            }, 15000);
          },
          { once: true, capture: true },
        );
        window.__pret = true;
      }),
  );
  await page.waitForFunction(() => window.__pret === true);
  await page.evaluate(() => (window.__pret = false));
  await page.keyboard.press(touche);
  return debut;
}

/** Types text in the search box without timing it. */
async function taper(texte) {
  await page.locator('.kovari-ws-recherche').focus();
  await page.keyboard.type(texte);
  await page.waitForTimeout(50);
}

async function effacer() {
  await page.locator('.kovari-ws-recherche').fill('');
  await page.waitForTimeout(50);
}

/** References in the page: IndexedDB getAll of the table, and a plain filter over its records for each text. */
function references(textes) {
  return page.evaluate(async (textes) => {
    const db = await new Promise((resolve, reject) => {
      const open = indexedDB.open('kovari_com_kovari_trelix');
      open.onsuccess = () => resolve(open.result);
      open.onerror = () => reject(open.error);
    });
    const t0 = performance.now();
    const records = await new Promise((resolve, reject) => {
      const req = db.transaction('fiches_reparations').objectStore('fiches_reparations').getAll();
      req.onsuccess = () => resolve(req.result);
      req.onerror = () => reject(req.error);
    });
    const getAll = performance.now() - t0;
    db.close();
    const fold = (t) => t.normalize('NFD').replace(/[\u0300-\u036f]/g, '').toLowerCase();
    const filtre = [];
    for (const texte of textes) {
      const needle = fold(texte);
      const t1 = performance.now();
      const n = records.filter((r) => fold(Object.values(r).join(' ')).includes(needle)).length;
      filtre.push({ ms: performance.now() - t1, n });
    }
    return { getAll, filtre };
  }, textes);
}

/** Scrolls the window down by steps, one per frame; returns the frame durations and the long tasks meanwhile. */
function defiler(pas, images) {
  return page.evaluate(
    ({ pas, images }) =>
      new Promise((resolve) => {
        window.scrollTo(0, 0);
        const longues = [];
        const obs = new PerformanceObserver((list) => {
          for (const e of list.getEntries()) longues.push(e.duration);
        });
        obs.observe({ type: 'longtask' });
        const durees = [];
        let avant = performance.now();
        let n = 0;
        const step = (t) => {
          durees.push(t - avant);
          avant = t;
          window.scrollBy(0, pas);
          if (++n < images) requestAnimationFrame(step);
          else
            setTimeout(() => {
              for (const e of obs.takeRecords()) longues.push(e.duration);
              obs.disconnect();
              resolve({ durees: durees.slice(1), longues, lignes: document.querySelectorAll('.kovari-ws-table tbody tr[data-index]').length });
            }, 100);
        };
        requestAnimationFrame(step);
      }),
    { pas, images },
  );
}

const ouverture = { grand: [], reference: [], getAll: [] };
const recherche = { grand: [], grandImage: [], reference: [], referenceImage: [], filtre: [] };
const defilement = { durees: [], longues: [], reference: [], lignes: 0 };
for (let i = 0; i < RUNS; i++) {
  // Alternately: the browser's own read and a plain filter, then the module.
  // Codes run from TLX-TK-00000 to TLX-TK-19999: four digits of one of them, different at each run.
  const chiffres = String((i * 7919 + 1234) % COUNT).padStart(5, '0').slice(0, 4).split('');
  const textes = chiffres.map((_, k) => `tk-${chiffres.slice(0, k + 1).join('')}`);
  const ref = await references([...textes, ...textes.slice(0, -1).reverse(), 'tk-']);
  ouverture.getAll.push(ref.getAll);
  recherche.filtre.push(...ref.filtre.map((f) => f.ms));

  ouverture.grand.push(await ouvrir(M1));
  // The records' search lines are prepared while the user looks at the list.
  await page.waitForTimeout(1000);
  await taper('tk-');
  // Each digit narrows the list (10 000, 1 000, 100, 10 records), each Backspace widens it back to 20 000.
  for (const c of [...chiffres, 'Backspace', 'Backspace', 'Backspace', 'Backspace']) {
    const r = await frappe(c);
    recherche.grand.push(r.rendu);
    recherche.grandImage.push(r.image);
  }
  await effacer();
  const g = await defiler(600, 40);
  defilement.durees.push(...g.durees);
  defilement.longues.push(...g.longues);
  defilement.lignes = g.lignes;

  ouverture.reference.push(await ouvrir(M2));
  await taper('bar');
  for (const c of ['-', 't', 'Backspace', 'Backspace']) {
    const r = await frappe(c).catch(() => null);
    if (!r) continue;
    recherche.reference.push(r.rendu);
    recherche.referenceImage.push(r.image);
  }
  await effacer();
  const p = await defiler(60, 40);
  defilement.reference.push(...p.durees);
}

const stats = (xs) => (xs.length === 0 ? 'no sample' : `median ${ms(median(xs))}, p95 ${ms(p95(xs))}`);
console.log(`Module workspace, ${COUNT} records in module 1 (${RUNS} runs, alternating with the references and module 2 and its 3 records)`);
console.log(`open module, list on screen     : ${stats(ouverture.grand)} (module 2: median ${ms(median(ouverture.reference))})`);
console.log(`  reference IndexedDB getAll    : ${stats(ouverture.getAll)}`);
console.log(`search keystroke, list updated  : ${stats(recherche.grand)} (${recherche.grand.length} keystrokes, each changing the count)`);
console.log(`search keystroke, next frame    : ${stats(recherche.grandImage)}`);
console.log(`  reference plain JS filter     : ${stats(recherche.filtre)} (same texts over the same ${COUNT} records)`);
console.log(`  reference module 2 (3 records): list ${stats(recherche.reference)}, next frame ${stats(recherche.referenceImage)}`);
console.log(`scrolling 600 px per frame      : frame ${stats(defilement.durees)}, frames over 50 ms: ${defilement.durees.filter((d) => d > 50).length}/${defilement.durees.length}, rows in the page: ${defilement.lignes}`);
console.log(`  long tasks while scrolling    : ${defilement.longues.length}, longest ${ms(Math.max(0, ...defilement.longues))}, over 50 ms: ${defilement.longues.filter((d) => d > 50).length}`);
console.log(`  reference module 2 (3 records): frame ${stats(defilement.reference)}`);

await browser.close();
await server.close();
