// Benchmark harness: starts the LAN server through kovari-host-harness (the real
// native commands) with a small snapshot, logs a collaborator in, prints
// {"port":…, "token":…, "pid":…} on one line, then acts as the owner's window: every 2 s it
// collects and confirms the changes and republishes the snapshot, until its standard input closes.
import { spawn } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import readline from 'node:readline';
import http from 'node:http';

// An optional launcher runs the harness, e.g. the Wine runner for the Windows build:
//   node serve.mjs <harness> [launcher]
const [harnessPath, launcher] = process.argv.slice(2);
const home = mkdtempSync(path.join(tmpdir(), 'kovari-lan-bench-'));
const env = { PATH: process.env.PATH, HOME: home };
if (process.env.KOVARI_WINEPREFIX) env.KOVARI_WINEPREFIX = process.env.KOVARI_WINEPREFIX;
const child = launcher
  ? spawn(launcher, [harnessPath], { env, stdio: ['pipe', 'pipe', 'inherit'] })
  : spawn(harnessPath, [], { env, stdio: ['pipe', 'pipe', 'inherit'] });
const waiting = [];
readline.createInterface({ input: child.stdout }).on('line', (l) => waiting.shift()(JSON.parse(l)));
const call = (command, args = {}) =>
  new Promise((resolve) => {
    waiting.push(resolve);
    child.stdin.write(JSON.stringify({ command, args }) + '\n');
  });

const records = Array.from({ length: 200 }, (_, i) => ({ id: `r-${i}`, appareil: 'Téléviseur', client: `Client ${i}`, montant: 15000 + i, version_enregistrement: 1 }));
const snapshot = () =>
  JSON.stringify({
    app_nom: 'KOVARI Trelix', app_version: '1.0.1', identifiant_paquet: 'com.kovari.trelix',
    structure: { nomOrganisme: 'Atelier Banc d’essai' },
    comptes: [{ id: 'c-gest', identifiant: 'gest', role: 'gestionnaire', actif: true, sel_hex: '0'.repeat(32), pin_hash_hex: '1'.repeat(64), mot_de_passe_hash_hex: '2'.repeat(64) }],
    invitations: [], tables: { fiches_reparations: records }, tombstones: [],
  });

function login(port) {
  const body = JSON.stringify({ identifiant: 'gest', pin_hash_hex: '1'.repeat(64), mot_de_passe_hash_hex: '2'.repeat(64), device_label: 'banc' });
  return new Promise((resolve, reject) => {
    const req = http.request({ host: '127.0.0.1', port, method: 'POST', path: '/api/wifi/login', agent: false,
      headers: { 'Content-Type': 'application/json', 'Content-Length': Buffer.byteLength(body) } }, (res) => {
      let text = '';
      res.on('data', (c) => (text += c));
      res.on('end', () => resolve(JSON.parse(text).token));
    });
    req.on('error', reject);
    req.end(body);
  });
}

const started = await call('demarrer_serveur_wifi', { port: 0, snapshotJson: snapshot() });
if (!started.ok) throw new Error(started.error);
const { port } = JSON.parse(started.result);
const token = await login(port);
process.stdout.write(JSON.stringify({ port, token, pid: child.pid }) + '\n');

let collected = 0;
// Collect, then confirm what was stored. Builds from before confirmations existed
// removed the changes at collection (their result has no counters).
async function collect() {
  const pulled = JSON.parse((await call('tirer_mutations_wifi')).result);
  collected += pulled.mutations.length;
  if ('comptes_jeton' in pulled) {
    await call('confirmer_mutations_wifi', {
      op_uuids: pulled.mutations.map((m) => m.op_uuid), comptes_jeton: pulled.comptes_jeton, invitations_jeton: pulled.invitations_jeton,
    });
  }
}
const timer = setInterval(async () => {
  await collect();
  await call('maj_snapshot_wifi', { snapshotJson: snapshot() });
}, 2000);

process.stdin.resume();
process.stdin.on('end', async () => {
  clearInterval(timer);
  await collect();
  process.stderr.write(`owner collected ${collected} changes\n`);
  await call('arreter_serveur_wifi');
  child.stdin.end();
  child.on('close', () => {
    rmSync(home, { recursive: true, force: true });
    process.exit(0);
  });
});
