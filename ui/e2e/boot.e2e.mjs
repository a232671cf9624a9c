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
    page.on('response', (r) => { if (r.status() >= 400) failures.push(`${r.status()} ${r.url()}`); });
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
