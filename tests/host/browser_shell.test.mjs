// The browser shell (the Windows program's window, built for Linux here), started
// without a browser: Chromium opens its loopback address as Edge would. The page
// gets the real application and its bridge; requests from anywhere else are refused.
// KOVARI_BROWSER_PROGRAM may name the Windows build run under Wine instead.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import http from 'node:http';
import { tmpdir } from 'node:os';
import path from 'node:path';
import readline from 'node:readline';
import { launchChromium } from '../../ui/e2e/support.mjs';
import { lireTable, premierDemarrage, saisirPin } from '../../ui/e2e/shell-support.mjs';
import { pageTelephone } from './lan_harness.mjs';

const program = process.env.KOVARI_BROWSER_PROGRAM;
const wrapper = process.env.KOVARI_BROWSER_WRAPPER; // e.g. the Wine runner
const PORT = 47815;
const HOST = `127.0.0.1:${PORT}`;
const ORIGIN = `http://${HOST}`;

/** Starts the host; resolves once it has printed its address. `stop()` ends it by closing its input. */
function startHost(env) {
  const [cmd, args] = wrapper ? [wrapper, [program]] : [program, []];
  const child = spawn(cmd, args, { env: { ...process.env, ...env, KOVARI_BROWSER: 'aucun' }, stdio: ['pipe', 'pipe', 'pipe'] });
  const lines = [];
  let stderr = '';
  child.stderr.on('data', (d) => (stderr += d));
  const exited = new Promise((resolve) => child.on('exit', (code) => resolve(code)));
  const url = new Promise((resolve, reject) => {
    readline.createInterface({ input: child.stdout }).on('line', (line) => {
      lines.push(line);
      if (line.startsWith('KOVARI-URL ')) resolve(line.slice('KOVARI-URL '.length).trim());
    });
    exited.then((code) => reject(new Error(`host ended (${code}) before its address\n${stderr}`)));
  });
  return {
    url,
    lines,
    exited,
    stop: async () => {
      child.stdin.end();
      return exited;
    },
    kill: () => child.kill('SIGKILL'),
  };
}

/** One raw request (node's client lets a test set Host and Origin as it likes). */
function request({ method = 'GET', path: p = '/', headers = {}, body }) {
  return new Promise((resolve, reject) => {
    if (body !== undefined && headers['Content-Length'] === undefined) headers = { ...headers, 'Content-Length': Buffer.byteLength(body) };
    const req = http.request({ host: '127.0.0.1', port: PORT, method, path: p, headers, setHost: false }, (res) => {
      const chunks = [];
      res.on('data', (c) => chunks.push(c));
      res.on('end', () => resolve({ status: res.statusCode, headers: res.headers, body: Buffer.concat(chunks).toString('utf8') }));
    });
    req.on('error', reject);
    if (body !== undefined) req.write(body);
    req.end();
  });
}

/** A path the host gave: as is on Linux; under Wine, "C:\\…" is in the prefix's drive_c. */
function localPath(hostPath) {
  const drive = /^[A-Za-z]:\\/.exec(hostPath);
  if (!drive) return hostPath;
  return path.join(process.env.KOVARI_WINE_DRIVE_C, ...hostPath.slice(3).split('\\'));
}

const envelope = (command, args = {}) => JSON.stringify({ command, argsJson: JSON.stringify(args) });

test('the loopback bridge answers only its own window', async () => {
  const home = mkdtempSync(path.join(tmpdir(), 'kovari-browser-'));
  const host = startHost({ HOME: home, XDG_DATA_HOME: '', XDG_CACHE_HOME: '', XDG_CONFIG_HOME: '', USERPROFILE: home });
  try {
    const url = await host.url;
    const secret = /^http:\/\/127\.0\.0\.1:47815\/#k=([0-9a-f]{64})$/.exec(url)?.[1];
    assert.ok(secret, `the secret is in the fragment only: ${url}`);
    const good = { Host: HOST, Origin: ORIGIN, 'X-Kovari-Secret': secret, 'Content-Type': 'text/plain' };
    const call = (headers, body = envelope('etat_serveur_wifi')) =>
      request({ method: 'POST', path: '/__kovari/pont', headers, body });

    const ok = await call(good);
    assert.equal(ok.status, 200);
    // valeur: the command's JSON result as text, here itself the status record's JSON text.
    assert.equal(JSON.parse(JSON.parse(JSON.parse(ok.body).valeur)).actif, false);

    const cases = [
      ['no secret', { ...good, 'X-Kovari-Secret': undefined }, 403],
      ['another secret', { ...good, 'X-Kovari-Secret': secret.replace(/.$/, (c) => (c === '0' ? '1' : '0')) }, 403],
      ['a foreign Origin', { ...good, Origin: 'http://evil.example' }, 403],
      ['another port in Origin', { ...good, Origin: 'http://127.0.0.1:8080' }, 403],
      ['another Host (DNS rebinding)', { ...good, Host: `evil.example:${PORT}` }, 403],
      ['the name localhost', { ...good, Host: `localhost:${PORT}` }, 403],
    ];
    for (const [label, headers, status] of cases) {
      const clean = Object.fromEntries(Object.entries(headers).filter(([, v]) => v !== undefined));
      assert.equal((await call(clean)).status, status, label);
    }
    // The page itself is refused under another name too.
    assert.equal((await request({ headers: { Host: `evil.example:${PORT}` } })).status, 403);
    // Bounded bodies, and only POST on the bridge.
    const huge = await request({ method: 'POST', path: '/__kovari/pont', headers: { ...good, 'Content-Length': String(65 * 1024 * 1024) } });
    assert.equal(huge.status, 413);
    assert.equal((await request({ path: '/__kovari/pont', headers: good })).status, 405);
    // The same dispatcher as the window: its refusals come back as the French text.
    const refused = JSON.parse((await call(good, envelope('enregistrer_fichier_local', { dossierApp: 'x' }))).body);
    assert.equal(refused.ok, false);
    assert.match(refused.erreur, /nomFichier/);
    assert.deepEqual(JSON.parse((await call(good, '42')).body), { erreur: "Message invalide pour l'application de bureau.", ok: false });
  } finally {
    await host.stop();
    rmSync(home, { recursive: true, force: true });
  }
});

test('Chromium on the loopback address runs the application with the bridge; the origin stays across restarts', async () => {
  const home = mkdtempSync(path.join(tmpdir(), 'kovari-browser-'));
  const env = { HOME: home, XDG_DATA_HOME: '', XDG_CACHE_HOME: '', XDG_CONFIG_HOME: '', USERPROFILE: home };
  const browser = await launchChromium();
  let host = startHost(env);
  try {
    const context = await browser.newContext();
    const page = await context.newPage();
    await page.goto(await host.url);
    await page.waitForFunction(() => document.getElementById('root')?.childElementCount > 0, null, { timeout: 30_000 });
    const first = await page.evaluate(async () => {
      const call = (command, args) =>
        window.webkit.messageHandlers.kovari.postMessage(JSON.stringify({ command, argsJson: JSON.stringify(args) }));
      const saved = await call('enregistrer_fichier_local', {
        dossierApp: 'KOVARI Trelix', nomFichier: 'pont.txt', contenuBase64: 'S09WQVJJ', ouvrirApres: false,
      });
      const refused = await call('enregistrer_fichier_local', {
        dossierApp: 'KOVARI Trelix', nomFichier: 'x.txt', contenuBase64: '**', ouvrirApres: false,
      }).catch((e) => e.message);
      await new Promise((resolve, reject) => {
        const req = indexedDB.open('kovari-browser-test', 1);
        req.onupgradeneeded = () => req.result.createObjectStore('kv');
        req.onsuccess = () => {
          const tx = req.result.transaction('kv', 'readwrite');
          tx.objectStore('kv').put('conservé', 'cle');
          tx.oncomplete = resolve;
          tx.onerror = () => reject(tx.error);
        };
        req.onerror = () => reject(req.error);
      });
      return { saved: JSON.parse(saved), refused, hash: location.hash, secure: isSecureContext, subtle: typeof crypto.subtle?.digest };
    });
    assert.equal(first.hash, '', 'the secret leaves the address bar');
    assert.equal(first.secure, true);
    assert.equal(first.subtle, 'function');
    assert.equal(first.refused, 'Caractère base64 invalide');
    assert.ok(first.saved.endsWith('pont.txt'), first.saved);
    assert.equal(readFileSync(localPath(first.saved), 'utf8'), 'KOVARI');

    // A reload keeps the bridge (the secret stays in the tab's session store).
    await page.reload();
    const afterReload = await page.evaluate(() =>
      window.webkit.messageHandlers.kovari.postMessage(JSON.stringify({ command: 'etat_serveur_wifi', argsJson: '{}' })));
    assert.equal(JSON.parse(JSON.parse(afterReload)).actif, false);

    // A page of another origin cannot reach the bridge, even with the secret.
    const foreign = await context.newPage();
    await foreign.goto('about:blank');
    const leaked = await foreign.evaluate(async (origin) => {
      try {
        const r = await fetch(`${origin}/__kovari/pont`, { method: 'POST', body: '{}', headers: { 'X-Kovari-Secret': 'x' } });
        return r.status;
      } catch (e) {
        return 'refused';
      }
    }, ORIGIN);
    assert.notEqual(leaked, 200);

    // A new start (new secret) at the same origin finds the same records.
    await host.stop();
    host = startHost(env);
    const page2 = await context.newPage();
    await page2.goto(await host.url);
    const kept = await page2.evaluate(() => new Promise((resolve, reject) => {
      const req = indexedDB.open('kovari-browser-test', 1);
      req.onsuccess = () => {
        const get = req.result.transaction('kv').objectStore('kv').get('cle');
        get.onsuccess = () => resolve(get.result);
        get.onerror = () => reject(get.error);
      };
      req.onerror = () => reject(req.error);
    }));
    assert.equal(kept, 'conservé');
    // The old page's secret is void now.
    const stale = await page.evaluate(() =>
      window.webkit.messageHandlers.kovari.postMessage(JSON.stringify({ command: 'etat_serveur_wifi', argsJson: '{}' })).then(() => 'accepted', () => 'refused'));
    assert.equal(stale, 'refused');
  } finally {
    await browser.close();
    await host.stop();
    rmSync(home, { recursive: true, force: true });
  }
});

test('a second start hands over to the running program', async () => {
  const home = mkdtempSync(path.join(tmpdir(), 'kovari-browser-'));
  const env = { HOME: home, XDG_DATA_HOME: '', XDG_CACHE_HOME: '', XDG_CONFIG_HOME: '', USERPROFILE: home };
  const host = startHost(env);
  try {
    await host.url;
    const second = startHost(env);
    second.url.catch(() => {}); // it never serves: its address is not awaited
    const code = await second.exited;
    assert.equal(code, 0);
    assert.ok(!second.lines.some((l) => l.startsWith('KOVARI-URL')), 'the second start serves nothing');
    const start = Date.now();
    while (!host.lines.includes('KOVARI-TEST {"premierPlan":true}') && Date.now() - start < 5000)
      await new Promise((r) => setTimeout(r, 50));
    assert.ok(host.lines.includes('KOVARI-TEST {"premierPlan":true}'), 'the running program was asked for its window');
  } finally {
    await host.stop();
    rmSync(home, { recursive: true, force: true });
  }
});

test('the shop at work in Chromium: set-up, a ticket kept across a reload and a restart, a PDF in Documents, a phone joins', { timeout: 600_000 }, async () => {
  const home = mkdtempSync(path.join(tmpdir(), 'kovari-browser-'));
  const env = { HOME: home, XDG_DATA_HOME: '', XDG_CACHE_HOME: '', XDG_CONFIG_HOME: '', USERPROFILE: home };
  const PIN = '246810';
  const CLIENT = 'Mme Bureau Loopback';
  const browser = await launchChromium();
  let host = startHost(env);
  const errors = [];
  try {
    const context = await browser.newContext({ viewport: { width: 1280, height: 800 } });
    let page = await context.newPage();
    page.on('pageerror', (e) => errors.push(e.message));
    const nav = () => page.getByRole('navigation', { name: 'Navigation principale' });
    const dashboard = () => page.getByRole('heading', { name: /^Tableau de bord — / }).waitFor({ timeout: 60_000 });
    const tickets = async () => (await lireTable(page, 'fiches_reparations')).filter((r) => r.nom_client === CLIENT);

    await premierDemarrage(page, await host.url, PIN);
    await nav().getByRole('button').filter({ hasText: 'Dépannages' }).first().click();
    await page.getByRole('button', { name: 'Ajouter Fiche dépannage' }).click();
    await page.locator('#kovari-champ-nom_client').fill(CLIENT);
    await page.locator('#kovari-champ-quantite').fill('1');
    await page.locator('#kovari-champ-prix_unitaire').fill('15000');
    await page.locator('#kovari-champ-montant_verse').fill('5000');
    await page.getByRole('button', { name: 'Enregistrer' }).click();
    await page.getByText('Enregistrement créé avec succès.').waitFor();
    assert.equal((await tickets()).length, 1);

    // "Exporter PDF" goes through the bridge into the documents folder (Wine's on Windows).
    await page.locator('.kovari-ws-table tbody tr').filter({ hasText: CLIENT }).getByRole('button', { name: 'Ouvrir' }).click();
    await page.getByRole('button', { name: 'Exporter PDF' }).click();
    const notice = page.getByText(/^Fichier enregistré dans : /).first();
    await notice.waitFor({ timeout: 60_000 });
    const saved = /^Fichier enregistré dans : (.+\.pdf) \(/.exec(await notice.textContent())?.[1];
    assert.ok(saved, await notice.textContent());
    if (process.env.KOVARI_WINE_DRIVE_C) assert.match(saved, /^C:\\users\\[^\\]+\\Documents\\KOVARI Trelix\\[^\\]+\.pdf$/);
    else assert.ok(saved.startsWith(home + path.sep) && path.basename(path.dirname(saved)) === 'KOVARI Trelix', saved);
    const pdf = localPath(saved);
    assert.equal(readFileSync(pdf).subarray(0, 5).toString('latin1'), '%PDF-');
    assert.match(execFileSync('pdfinfo', [pdf], { encoding: 'utf8' }), /Page size:\s+595\.28 x 841\.89 pts \(A4\)/);

    await page.reload();
    await dashboard();
    assert.equal((await tickets()).length, 1, 'the ticket is there after a reload');

    // A restart: a new window (a new secret), the same origin, the same records.
    await host.stop();
    host = startHost(env);
    await page.close();
    page = await context.newPage();
    page.on('pageerror', (e) => errors.push(e.message));
    await page.goto(await host.url);
    const unlock = page.getByRole('button', { name: "Déverrouiller l'application" });
    await page.getByRole('heading', { name: /^Tableau de bord — / }).or(unlock).waitFor({ timeout: 60_000 });
    if (await unlock.isVisible()) {
      await saisirPin(page, PIN);
      await dashboard();
    }
    assert.equal((await tickets()).length, 1, 'the ticket is there after a restart');

    // The owner shares over the LAN; a phone opens the invitation at the LAN address and joins.
    await nav().getByRole('button', { name: 'Équipe' }).click();
    await page.getByRole('heading', { name: 'Partage Wi-Fi local multi-appareils' }).waitFor();
    await page.getByRole('button', { name: 'Activer le partage Wi-Fi local' }).click();
    const outcome = page.getByText(/^(Partage Wi-Fi local actif sur |Impossible de basculer le serveur Wi-Fi local)/).first();
    await outcome.waitFor({ timeout: 30_000 });
    const active = await outcome.textContent();
    assert.ok(active.startsWith('Partage Wi-Fi local actif sur '), active);
    const urlBase = active.slice('Partage Wi-Fi local actif sur '.length).split('. ')[0];
    assert.match(urlBase, /^http:\/\/\d+\.\d+\.\d+\.\d+:\d+$/);
    await page.getByLabel('Nom complet *').fill('Ama Kouassi');
    await page.getByLabel('Identifiant *').fill('ama');
    await page.getByLabel('Mot de passe *').fill('depart-ama');
    await page.getByLabel('PIN (6 chiffres) *').fill('112233');
    await page.getByLabel('Rôle').selectOption('operateur');
    await page.getByRole('button', { name: 'Créer collaborateur & invitation 15 min' }).click();
    const code = (await page.locator('.kovari-equipe-code-invite').textContent({ timeout: 30_000 })).trim();
    assert.match(code, /^\d{6}$/);

    const phone = (await pageTelephone(browser)).page;
    phone.on('pageerror', (e) => errors.push(`phone: ${e.message}`));
    await phone.goto(`${urlBase}/rejoindre-equipe?invite=${code}`);
    await phone.getByRole('heading', { name: "Rejoindre l'équipe" }).waitFor();
    await phone.getByRole('button', { name: "Valider le code d'invitation" }).tap();
    await phone.getByText('Invitation validée pour Ama Kouassi', { exact: false }).waitFor({ timeout: 30_000 });
    await phone.getByLabel('Mot de passe initial (remis par le Propriétaire) *').fill('depart-ama');
    await phone.getByLabel('Code PIN initial à 6 chiffres *').fill('112233');
    await phone.getByLabel('Nouveau mot de passe personnel (6+ car.) *').fill('perso-ama-1');
    await phone.getByLabel('Confirmer le nouveau mot de passe *').fill('perso-ama-1');
    await phone.getByLabel('Nouveau PIN (6 chiffres) *').fill('908172');
    await phone.getByLabel('Confirmer le nouveau PIN *').fill('908172');
    await phone.getByRole('button', { name: "Enregistrer mes accès et ouvrir l'application" }).tap();
    await phone.getByText('Connecté au Wi-Fi équipe · Ama Kouassi (Opérateur)').waitFor({ timeout: 60_000 });
    // The owner's window lists the phone.
    await page.getByText('Appareils secondaires connectés (1)').waitFor({ timeout: 30_000 });
    assert.deepEqual(errors, []);
  } finally {
    await browser.close();
    await host.stop();
    rmSync(home, { recursive: true, force: true });
  }
});
