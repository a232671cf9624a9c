// Helpers of the shell's browser tests: pages at phone and desktop sizes, the
// first start, locking and unlocking, moving between screens and themes.
import { mkdir } from 'node:fs/promises';
import { artifactsDir } from './support.mjs';

export const TAILLES = {
  telephone: { width: 360, height: 740 },
  bureau: { width: 1280, height: 800 },
};

/** A fresh browser context (its own storage) and page at a size; page errors are collected. */
export async function nouvellePage(browser, taille) {
  const context = await browser.newContext({ viewport: taille, deviceScaleFactor: 1 });
  const page = await context.newPage();
  const erreurs = [];
  page.on('pageerror', (e) => erreurs.push(e.message));
  page.on('console', (m) => {
    if (m.type() === 'error') erreurs.push(m.text());
  });
  return { context, page, erreurs };
}

/** Runs `corps` with a fresh page at a size ({ context, page, erreurs }), then closes its context. */
export async function avecPage(browser, taille, corps) {
  const nouvelle = await nouvellePage(browser, taille);
  try {
    return await corps(nouvelle);
  } finally {
    await nouvelle.context.close();
  }
}

export function estTelephone(page) {
  return (page.viewportSize()?.width ?? 1280) < 640;
}

/** Fills step 1 only (the PIN; the identifier stays "proprietaire") and creates the account. */
export async function premierDemarrage(page, url, pin = '123456') {
  await page.goto(url);
  await page.getByRole('button', { name: 'Créer le compte et démarrer' }).waitFor();
  await page.getByLabel('Code PIN personnel (6 chiffres) *').fill(pin);
  await page.getByRole('button', { name: 'Créer le compte et démarrer' }).click();
  await page.getByRole('heading', { name: /^Tableau de bord — / }).waitFor();
}

/** A new owner account, then the fifteen example records, on the dashboard. */
export async function demarrerAvecExemples(page, url) {
  await premierDemarrage(page, url);
  await page.getByRole('button', { name: 'Charger des exemples (5 modules)' }).click();
  await page.waitForFunction(
    () => document.querySelector('[data-testid="total-enregistrements"]')?.textContent === '15',
  );
}

/** Opens the modules menu (phone and tablet) or the "Plus" menu and picks an entry. */
export async function choisirDansMenuPlus(page, libelle) {
  await page.getByRole('button', { name: 'Plus' }).click();
  await page.getByRole('navigation', { name: 'Menu Plus' }).getByRole('button', { name: libelle }).click();
}

/** Picks an entry of the modules menu (header button below 1024 px). */
export async function choisirDansMenuModules(page, libelle) {
  await page.getByRole('button', { name: 'Menu principal' }).click();
  await page.getByRole('navigation', { name: 'Menu principal' }).getByRole('button', { name: libelle }).click();
}

export async function ouvrirParametres(page) {
  if (estTelephone(page)) await choisirDansMenuModules(page, 'Paramètres');
  else await page.getByRole('banner').getByRole('button', { name: 'Paramètres' }).click();
  await page.getByRole('heading', { name: 'Identité de votre entreprise et documents A4' }).waitFor();
}

export async function ouvrirJournal(page) {
  if (estTelephone(page)) await choisirDansMenuModules(page, 'Journal SHA-256');
  else
    await page
      .getByRole('navigation', { name: 'Navigation principale' })
      .getByRole('button', { name: 'Audit' })
      .click();
  await page.getByRole('heading', { name: "Journal d'audit chaîné (SHA-256)" }).waitFor();
}

export async function allerAccueil(page) {
  if (estTelephone(page)) await choisirDansMenuModules(page, 'Tableau de bord');
  else
    await page
      .getByRole('navigation', { name: 'Navigation principale' })
      .getByRole('button', { name: 'Accueil' })
      .click();
  await page.getByRole('heading', { name: /^Tableau de bord — / }).waitFor();
}

export async function basculerTheme(page) {
  if (estTelephone(page)) {
    await page.getByRole('button', { name: 'Menu principal' }).click();
    await page
      .getByRole('navigation', { name: 'Menu principal' })
      .getByRole('button', { name: /^Mode (sombre|clair)$/ })
      .click();
  } else {
    await page.getByRole('button', { name: 'Changer de thème' }).click();
  }
}

export async function verrouiller(page) {
  await page.getByRole('button', { name: 'Verrouiller la session' }).first().click();
  await page.getByRole('button', { name: "Déverrouiller l'application" }).waitFor();
}

/** Types a PIN on the lock screen and submits; resolves once the check is over. */
export async function saisirPin(page, pin) {
  await page.getByLabel('Code PIN (6 chiffres) *').fill(pin);
  await page.getByRole('button', { name: "Déverrouiller l'application" }).click();
  await page.waitForFunction(() => !document.body.textContent.includes('Vérification sécurisée…'));
}

export async function capture(page, nom, options = {}) {
  await mkdir(artifactsDir, { recursive: true });
  // Let icons and fonts settle before the picture.
  await page.evaluate(() => document.fonts?.ready);
  await page.waitForFunction(() => Array.from(document.images).every((i) => i.complete));
  await page.screenshot({ path: `${artifactsDir}${nom}.png`, ...options });
}

/** Reads a whole object store of the application's database from the page. */
export function lireTable(page, table) {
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
