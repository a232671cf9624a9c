// A collaborator's browser loads the interface over plain http from the owner's
// LAN address: an insecure context without crypto.subtle or crypto.randomUUID.
// The page must still hash secrets (PBKDF2 fallback) and make identifiers.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { serveDist, launchChromium } from './support.mjs';
import { nouvellePage, premierDemarrage, verrouiller, TAILLES } from './shell-support.mjs';

test('set-up, lock and unlock work in an insecure context through the crypto fallback', async () => {
  const server = await serveDist();
  const browser = await launchChromium([`--host-resolver-rules=MAP kovari.lan 127.0.0.1`]);
  try {
    const { page, erreurs } = await nouvellePage(browser, TAILLES.bureau);
    const url = `http://kovari.lan:${server.port}/`;
    await page.goto(url);
    const contexte = await page.evaluate(() => ({
      secure: isSecureContext,
      subtle: typeof crypto.subtle,
      randomUUID: typeof crypto.randomUUID,
    }));
    assert.deepEqual(contexte, { secure: false, subtle: 'undefined', randomUUID: 'undefined' });

    await premierDemarrage(page, url, '482913');
    await verrouiller(page);
    const pin = page.getByLabel('Code PIN (6 chiffres) *');
    await pin.fill('000000');
    await page.getByRole('button', { name: "Déverrouiller l'application" }).click();
    await page.getByText('Code PIN incorrect. Veuillez réessayer.').waitFor();
    await pin.fill('482913');
    await page.getByRole('button', { name: "Déverrouiller l'application" }).click();
    await page.getByRole('heading', { name: /^Tableau de bord — / }).waitFor();

    // The account's identifiers and the journal chain were made without Web Crypto.
    const stored = await page.evaluate(
      () =>
        new Promise((resolve, reject) => {
          const req = indexedDB.open('kovari_com_kovari_trelix');
          req.onerror = () => reject(req.error);
          req.onsuccess = () => {
            const tx = req.result.transaction(['comptes', 'journal']);
            const comptes = tx.objectStore('comptes').getAll();
            const journal = tx.objectStore('journal').getAll();
            tx.oncomplete = () => resolve({ comptes: comptes.result, journal: journal.result });
          };
        }),
    );
    assert.equal(stored.comptes.length, 1);
    assert.match(stored.comptes[0].id, /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
    assert.match(stored.comptes[0].pin_hash_hex, /^[0-9a-f]{64}$/);
    assert.ok(stored.journal.length >= 1);
    assert.deepEqual(erreurs, []);
  } finally {
    await browser.close();
    await server.close();
  }
});
