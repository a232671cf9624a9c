import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdir } from 'node:fs/promises';
import { serveDist, launchChromium, artifactsDir } from './support.mjs';

test('the built page loads its bundle, style sheet and icon from dist/', async () => {
  const server = await serveDist();
  const browser = await launchChromium();
  try {
    const page = await browser.newPage();
    const failures = [];
    page.on('requestfailed', (r) => failures.push(r.url()));
    page.on('response', (r) => {
      if (r.status() >= 400) failures.push(`${r.status()} ${r.url()}`);
    });
    const errors = [];
    page.on('pageerror', (e) => errors.push(e.message));
    await page.goto(server.url);
    assert.equal(await page.title(), 'KOVARI Trelix — Application hors ligne KOVARI');
    assert.equal(await page.getAttribute('html', 'lang'), 'fr');
    await page.waitForFunction(() => document.getElementById('root')?.childElementCount > 0);
    const icon = await page.evaluate(async () => (await fetch('./favicon.svg')).status);
    assert.equal(icon, 200);
    assert.deepEqual(errors, []);
    assert.deepEqual(failures, []);
    await mkdir(artifactsDir, { recursive: true });
    await page.screenshot({ path: `${artifactsDir}e2e-boot.png` });
  } finally {
    await browser.close();
    await server.close();
  }
});

// Every script but the page's own entry (index-…) is the interface's code.
test('the loading text is drawn before the interface code arrives, then the first face replaces it', async () => {
  const server = await serveDist();
  const browser = await launchChromium();
  try {
    const page = await browser.newPage();
    let release;
    const held = new Promise((resolve) => (release = resolve));
    let heldRequests = 0;
    await page.route(/\/assets\/(?!index-)[^/]+\.js$/, async (route) => {
      heldRequests += 1;
      await held;
      await route.continue();
    });
    await page.goto(server.url);
    await page.waitForFunction(() => document.querySelector('#root > p.kovari-chargement'));
    assert.equal(await page.textContent('#root'), 'Chargement de KOVARI Trelix...');
    await new Promise((resolve) => setTimeout(resolve, 300)); // the entry asks for the rest after its first frame
    assert.ok(heldRequests > 0, 'the loading text waited for no interface code');
    release();
    await page.getByText("Initialisation de l'appareil maître").waitFor();
    assert.equal(await page.$('#root > p.kovari-chargement'), null);
  } finally {
    await browser.close();
    await server.close();
  }
});

test('an interface code that cannot be loaded is said on the page, not left as an endless loading text', async () => {
  const server = await serveDist();
  const browser = await launchChromium();
  try {
    const page = await browser.newPage();
    await page.route(/\/assets\/(?!index-)[^/]+\.js$/, (route) => route.abort());
    await page.goto(server.url);
    await page.waitForFunction(() => document.getElementById('root')?.textContent?.includes('impossible'));
    assert.match(await page.textContent('#root'), /^Chargement de KOVARI Trelix impossible : /);
  } finally {
    await browser.close();
    await server.close();
  }
});
