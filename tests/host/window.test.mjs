// The real program (test build with the script hook) under Xvfb: the embedded page
// loads, a command called from the page through the bridge writes a file, an error
// comes back to the page as the French text, and IndexedDB survives a restart.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, writeFileSync, rmSync, mkdirSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import readline from 'node:readline';
import { startWindow } from './window_process.mjs';

const program = process.env.KOVARI_TESTHOOK;
const artifacts = process.env.KOVARI_ARTIFACTS;

// Runs inside the page (injected at document start). Reports through the
// "kovariTest" handler; "quit" closes the window.
const pageScript = (phase) => `
(() => {
  const report = (o) => window.webkit.messageHandlers.kovariTest.postMessage(JSON.stringify(o));
  const call = (command, args) => window.webkit.messageHandlers.kovari
    .postMessage(JSON.stringify({ command, argsJson: JSON.stringify(args) }))
    .then((text) => ({ ok: true, value: JSON.parse(text) }), (e) => ({ ok: false, error: e.message }));
  const openDb = () => new Promise((resolve, reject) => {
    const req = indexedDB.open('kovari-window-test', 1);
    req.onupgradeneeded = () => req.result.createObjectStore('kv');
    req.onsuccess = () => resolve(req.result);
    req.onerror = () => reject(req.error);
  });
  const whenPainted = () => new Promise((resolve) => {
    const check = () => document.getElementById('root')?.childElementCount
      ? requestAnimationFrame(() => resolve(performance.now()))
      : setTimeout(check, 5);
    check();
  });
  addEventListener('DOMContentLoaded', async () => {
    const r = { phase: '${phase}' };
    try {
      r.firstPaintMs = await whenPainted();
      r.origin = location.origin;
      r.secure = isSecureContext;
      r.subtle = typeof crypto.subtle?.digest === 'function';
      r.title = document.title;
      r.styleSheets = document.styleSheets.length;
      r.favicon = (await fetch('./favicon.svg')).status;
      r.icon = (await fetch('./icones/menu.svg')).status;
      const db = await openDb();
      if ('${phase}' === 'first') {
        r.saved = await call('enregistrer_fichier_local', { dossierApp: 'KOVARI Trelix', nomFichier: 'pont n°1.txt', contenuBase64: 'S09WQVJJIFRyZWxpeA==', ouvrirApres: false });
        r.refused = await call('enregistrer_fichier_local', { dossierApp: 'KOVARI Trelix', nomFichier: 'x.txt', contenuBase64: '**', ouvrirApres: false });
        r.badArgs = await call('enregistrer_fichier_local', { dossierApp: 'x' });
        // Envelopes of the wrong shape are refused one by one; the program goes on.
        const post = (message) => window.webkit.messageHandlers.kovari.postMessage(message)
          .then((text) => ({ ok: true, value: JSON.parse(text) }), (e) => ({ ok: false, error: e.message }));
        r.malformed = [];
        for (const message of [
          JSON.stringify({ command: 'etat_serveur_wifi', argsJson: 5 }),
          JSON.stringify({ command: 'etat_serveur_wifi', argsJson: null }),
          JSON.stringify({ command: 'etat_serveur_wifi', argsJson: { port: 1 } }),
          JSON.stringify({ command: 5 }),
          JSON.stringify({ argsJson: '{}' }),
          JSON.stringify(['etat_serveur_wifi']),
          'pas du JSON',
          42,
          { command: 'etat_serveur_wifi', argsJson: '{}' },
        ]) r.malformed.push(await post(message));
        r.withoutArgs = await post(JSON.stringify({ command: 'etat_serveur_wifi' }));
        r.notAnObject = await post(JSON.stringify({ command: 'etat_serveur_wifi', argsJson: '[1]' }));
        await new Promise((resolve, reject) => {
          const tx = db.transaction('kv', 'readwrite');
          tx.objectStore('kv').put({ note: 'conservé' }, 'persist');
          tx.oncomplete = resolve;
          tx.onerror = () => reject(tx.error);
        });
        r.stored = true;
      } else {
        r.readBack = await new Promise((resolve, reject) => {
          const req = db.transaction('kv').objectStore('kv').get('persist');
          req.onsuccess = () => resolve(req.result ?? null);
          req.onerror = () => reject(req.error);
        });
      }
      db.close();
    } catch (e) {
      r.failure = String(e && e.message || e);
    }
    report(r);
    setTimeout(() => window.webkit.messageHandlers.kovariTest.postMessage('quit'), ${phase === 'first' ? 2500 : 200});
  });
})();
`;

function runWindow(home, phase, onReport) {
  const scriptFile = path.join(home, `${phase}.js`);
  writeFileSync(scriptFile, pageScript(phase));
  return new Promise((resolve, reject) => {
    const child = startWindow(program, home, scriptFile);
    let report = null;
    let stderr = '';
    child.stderr.on('data', (d) => (stderr += d));
    readline.createInterface({ input: child.stdout }).on('line', (line) => {
      if (!line.startsWith('KOVARI-TEST ')) return;
      report = JSON.parse(line.slice('KOVARI-TEST '.length));
      onReport?.(report);
    });
    const timer = setTimeout(() => child.kill('SIGKILL'), 60_000);
    child.on('close', (code) => {
      clearTimeout(timer);
      if (code !== 0 || !report) reject(new Error(`exit ${code}, report ${JSON.stringify(report)}\n${stderr}`));
      else resolve(report);
    });
  });
}

function windowFacts() {
  const tree = execFileSync('xwininfo', ['-root', '-tree'], { encoding: 'utf8' });
  const line = tree.split('\n').find((l) => l.includes('"KOVARI Trelix"'));
  assert.ok(line, 'a window titled "KOVARI Trelix" exists');
  const id = line.trim().split(/\s+/)[0];
  const info = execFileSync('xwininfo', ['-id', id], { encoding: 'utf8' });
  const hints = execFileSync('xprop', ['-id', id, 'WM_NORMAL_HINTS'], { encoding: 'utf8' });
  return {
    width: Number(/Width: (\d+)/.exec(info)[1]),
    height: Number(/Height: (\d+)/.exec(info)[1]),
    minimum: /minimum size: (\d+) by (\d+)/.exec(hints)?.slice(1).map(Number),
  };
}

test('the window serves the embedded page, bridges commands and keeps IndexedDB across restarts', async () => {
  const home = mkdtempSync(path.join(tmpdir(), 'kovari-window-'));
  try {
    let facts = null;
    const first = await runWindow(home, 'first', () => {
      facts = windowFacts();
      if (artifacts) {
        mkdirSync(artifacts, { recursive: true });
        execFileSync('import', ['-window', 'root', path.join(artifacts, 'host-window.png')]);
      }
    });
    assert.equal(first.failure, undefined);
    assert.equal(first.origin, 'kovari://app');
    assert.equal(first.secure, true, 'the embedded origin is a secure context');
    assert.equal(first.subtle, true);
    assert.equal(first.title, 'KOVARI Trelix — Application hors ligne KOVARI');
    assert.ok(first.styleSheets >= 1, 'the style sheet is served');
    assert.equal(first.favicon, 200);
    assert.equal(first.icon, 200);

    const file = path.join(home, 'Documents', 'KOVARI Trelix', 'pont n_1.txt');
    assert.deepEqual(first.saved, { ok: true, value: file });
    assert.equal(readFileSync(file, 'utf8'), 'KOVARI Trelix');
    assert.deepEqual(first.refused, { ok: false, error: 'Caractère base64 invalide' });
    assert.equal(first.badArgs.ok, false);
    assert.match(first.badArgs.error, /nomFichier/);
    assert.equal(first.malformed.length, 9);
    for (const answer of first.malformed)
      assert.deepEqual(answer, { ok: false, error: "Message invalide pour l'application de bureau." });
    assert.equal(first.withoutArgs.ok, true);
    assert.equal(JSON.parse(first.withoutArgs.value).actif, false);
    assert.deepEqual(first.notAnObject, { ok: false, error: 'Arguments invalides : un objet JSON est attendu.' });
    assert.equal(first.stored, true);

    assert.deepEqual(facts, { width: 1200, height: 800, minimum: [360, 560] });

    const second = await runWindow(home, 'second');
    assert.equal(second.failure, undefined);
    assert.deepEqual(second.readBack, { note: 'conservé' });
  } finally {
    rmSync(home, { recursive: true, force: true });
  }
});
