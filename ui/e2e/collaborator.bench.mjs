// Benchmark of a collaborator's first access (run: node e2e/collaborator.bench.mjs [rounds]).
// Chromium at http://kovari.lan:<port>/ (an insecure origin: no Web Crypto), phone
// viewport, against the stand-in of the owner's LAN server. Each round joins
// with a fresh invitation, fills the first-access form and measures, inside
// the page, from the click on "Enregistrer mes accès et ouvrir l'application"
// to the dashboard on screen, with the four secret hashes:
//  - on the page itself (the reference: workers switched off, the plain
//    fallback library), clicked 0.3 s after the last key;
//  - in workers, side by side, clicked 0.3 s after the last key (nothing was
//    derived ahead: the page starts deriving 0.4 s after the last key);
//  - in workers, clicked 1.5 s after the last key, as a user reading the form
//    over does (the hashes of what was typed are derived meanwhile).
// The three alternate. Also the longest task seen on the page during the
// login (the page must keep drawing). Prints medians and ratios.
import { launchChromium } from './support.mjs';
import { operatorToPersonalise, serveLan } from './lan-support.mjs';

const ROUNDS = Number(process.argv[2] ?? 5);
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

const comptes = [];
const invitations = [];
for (let i = 0; i < 3 * ROUNDS; i++) {
  comptes.push(operatorToPersonalise(`c-${i}`, `collab${i}`, `Collaborateur ${i}`));
  invitations.push({
    code: String(100000 + i),
    collaborateur_id: `c-${i}`,
    identifiant: `collab${i}`,
    expire_le_ms: Date.now() + 3600000,
    statut: 'active',
  });
}
const server = await serveLan({ comptes, invitations });
const browser = await launchChromium(['--host-resolver-rules=MAP kovari.lan 127.0.0.1']);
const url = `http://kovari.lan:${server.port}/`;

async function premierAcces(i, sansWorkers, pause) {
  const context = await browser.newContext({ viewport: { width: 360, height: 740 }, isMobile: true, hasTouch: true });
  const page = await context.newPage();
  if (sansWorkers) await page.addInitScript(() => delete globalThis.Worker);
  await page.goto(`${url}rejoindre-equipe?invite=${100000 + i}`);
  await page.getByRole('button', { name: "Valider le code d'invitation" }).tap();
  await page.getByLabel('Confirmer le nouveau PIN *').waitFor();
  // All fields in one task, so that the pause below is the only time the page has before the click.
  await page.evaluate(
    (valeurs) => {
      const poser = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set;
      for (const [libelle, v] of valeurs) {
        const champ = [...document.querySelectorAll('label')].find((l) => l.textContent === libelle).control;
        poser.call(champ, v);
        champ.dispatchEvent(new Event('input', { bubbles: true }));
      }
    },
    [
      ['Mot de passe initial (remis par le Propriétaire) *', 'initial1'],
      ['Code PIN initial à 6 chiffres *', '111111'],
      ['Nouveau mot de passe personnel (6+ car.) *', 'personnel9'],
      ['Confirmer le nouveau mot de passe *', 'personnel9'],
      ['Nouveau PIN (6 chiffres) *', '246810'],
      ['Confirmer le nouveau PIN *', '246810'],
    ],
  );
  await page.waitForTimeout(pause);
  await page.evaluate(() => {
    const w = globalThis;
    w.__taches = [];
    new PerformanceObserver((l) => w.__taches.push(...l.getEntries().map((e) => e.duration))).observe({
      type: 'longtask',
    });
    document.addEventListener('click', () => (w.__t0 = performance.now()), { capture: true, once: true });
  });
  await page.getByRole('button', { name: "Enregistrer mes accès et ouvrir l'application" }).tap();
  await page.waitForFunction(
    () => {
      const h = [...document.querySelectorAll('h2')].some((e) => e.textContent?.startsWith('Tableau de bord'));
      if (h && !globalThis.__t1) globalThis.__t1 = performance.now();
      return h;
    },
    null,
    { polling: 'raf', timeout: 120000 },
  );
  const r = await page.evaluate(() => ({
    ms: globalThis.__t1 - globalThis.__t0,
    tache: Math.max(0, ...globalThis.__taches),
  }));
  await context.close();
  return r;
}

const variantes = [
  ['hashes on the page, click after 0.3 s', true, 300],
  ['hashes in workers, click after 0.3 s', false, 300],
  ['hashes in workers, click after 1.5 s', false, 1500],
];
const mesures = variantes.map(() => []);
try {
  let compte = 0;
  for (let i = 0; i < ROUNDS; i++) {
    for (const [k, [, sansWorkers, pause]] of variantes.entries())
      mesures[k].push(await premierAcces(compte++, sansWorkers, pause));
    console.log(`round ${i + 1}: ${mesures.map((m) => `${m.at(-1).ms.toFixed(0)} ms`).join(', ')}`);
  }
  console.log(`first access, click to dashboard, median of ${ROUNDS}:`);
  const ref = median(mesures[0].map((r) => r.ms));
  for (const [k, [nom]] of variantes.entries()) {
    const m = median(mesures[k].map((r) => r.ms));
    const t = median(mesures[k].map((r) => r.tache));
    console.log(
      `  ${nom.padEnd(40)} ${m.toFixed(0).padStart(6)} ms  (reference / this ${(ref / m).toFixed(2)}; longest task on the page ${t.toFixed(0)} ms)`,
    );
  }
} finally {
  await browser.close();
  await server.close();
}
