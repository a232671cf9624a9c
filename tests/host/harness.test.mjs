// Drives kovari-host-harness (the native command dispatcher without a window)
// with JSON lines, in a throw-away home folder.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { mkdtempSync, readFileSync, existsSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import readline from 'node:readline';

const harness = process.env.KOVARI_HARNESS;

function runHarness(lines, env) {
  return new Promise((resolve, reject) => {
    const child = spawn(harness, [], { env, stdio: ['pipe', 'pipe', 'inherit'] });
    const out = [];
    readline.createInterface({ input: child.stdout }).on('line', (l) => out.push(JSON.parse(l)));
    child.on('error', reject);
    child.on('close', (code) => (code === 0 ? resolve(out) : reject(new Error(`exit ${code}`))));
    child.stdin.end(lines.map((l) => (typeof l === 'string' ? l : JSON.stringify(l))).join('\n') + '\n');
  });
}

test('native commands answer one JSON line per call', async () => {
  const home = mkdtempSync(path.join(tmpdir(), 'kovari-harness-'));
  try {
    const env = { PATH: process.env.PATH, HOME: home, TMPDIR: home };
    const save = (extra) => ({
      command: 'enregistrer_fichier_local',
      args: { dossierApp: 'KOVARI Trelix', nomFichier: 'Reçu 1/2.txt', contenuBase64: 'S09WQVJJ', ouvrirApres: false, ...extra },
    });
    const out = await runHarness(
      [
        save(),
        save({ contenuBase64: 'S0_W' }),
        save({ ouvrirApres: 'non' }),
        { command: 'ouvrir_url_externe', args: { url: 'https://example.com/' } },
        { command: 'commande_absente', args: {} },
        'pas du JSON',
        '',
      ],
      env,
    );
    const file = path.join(home, 'Documents', 'KOVARI Trelix', 'Re_u 1_2.txt');
    assert.deepEqual(out[0], { ok: true, result: file });
    assert.equal(readFileSync(file, 'utf8'), 'KOVARI');
    assert.deepEqual(out[1], { ok: false, error: 'Caractère base64 invalide' });
    assert.equal(out[2].ok, false);
    assert.match(out[2].error, /ouvrirApres/);
    assert.equal(out[3].ok, false);
    assert.match(out[3].error, /WhatsApp/);
    assert.deepEqual(out[4], { ok: false, error: 'Commande inconnue : commande_absente' });
    assert.equal(out[5].ok, false);
    assert.equal(out.length, 6, 'blank lines are skipped');
  } finally {
    rmSync(home, { recursive: true, force: true });
  }
});

test('without a home folder, documents go to the local data folder, then to the temporary folder', async () => {
  const root = mkdtempSync(path.join(tmpdir(), 'kovari-harness-'));
  try {
    const call = { command: 'enregistrer_fichier_local', args: { dossierApp: '', nomFichier: '', contenuBase64: '', ouvrirApres: false } };
    const [viaData] = await runHarness([call], { PATH: process.env.PATH, XDG_DATA_HOME: path.join(root, 'data'), TMPDIR: root });
    assert.deepEqual(viaData, { ok: true, result: path.join(root, 'data', 'KOVARI', 'document-kovari.pdf') });
    const [viaTemp] = await runHarness([call], { PATH: process.env.PATH, TMPDIR: root });
    assert.deepEqual(viaTemp, { ok: true, result: path.join(root, 'KOVARI', 'document-kovari.pdf') });
    assert.ok(existsSync(viaTemp.result));
  } finally {
    rmSync(root, { recursive: true, force: true });
  }
});
