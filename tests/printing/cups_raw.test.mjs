// The counter printer's native commands against a real CUPS: a scheduler of the
// test's own (its folders, a port on 127.0.0.1) with a raw queue whose device is
// a file, written by a three-line backend of the test (CUPS's own "file:" device
// writes nothing for a raw queue, which has no filter to run). A job sent through `imprimer_ticket_brut` must arrive byte for byte; a
// stopped queue, an absent printer, a device that fails, or an oversized job must
// give a French error, never a success. Installs cups when it is missing.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawn, spawnSync } from 'node:child_process';
import { chmodSync, existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, symlinkSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import path from 'node:path';
import readline from 'node:readline';

const harness = process.env.KOVARI_HARNESS;
const CUPSD = '/usr/sbin/cupsd';
let dir;
let server;
let cupsd;

function ensureCups() {
  if (existsSync(CUPSD) && existsSync('/usr/sbin/lpadmin')) return;
  const sudo = process.getuid() === 0 ? [] : ['sudo'];
  const run = (args) => {
    const r = spawnSync(sudo[0] ?? args[0], sudo.length ? args : args.slice(1), {
      stdio: 'inherit',
      env: { ...process.env, DEBIAN_FRONTEND: 'noninteractive' },
    });
    assert.equal(r.status, 0, `${args.join(' ')} failed`);
  };
  run(['apt-get', '-o', 'DPkg::Lock::Timeout=900', 'update', '-qq']);
  run(['apt-get', '-o', 'DPkg::Lock::Timeout=900', 'install', '-y', '-qq', 'cups']);
}

function freePort() {
  return new Promise((resolve, reject) => {
    const s = createServer();
    s.on('error', reject);
    s.listen(0, '127.0.0.1', () => {
      const { port } = s.address();
      s.close(() => resolve(port));
    });
  });
}

const lp = (cmd, ...args) => execFileSync(cmd, ['-h', server, ...args], { encoding: 'utf8', stdio: ['ignore', 'pipe', 'pipe'] });

function runHarness(calls) {
  return new Promise((resolve, reject) => {
    const child = spawn(harness, [], {
      env: { PATH: process.env.PATH, HOME: dir, TMPDIR: dir, CUPS_SERVER: server },
      stdio: ['pipe', 'pipe', 'inherit'],
    });
    const out = [];
    readline.createInterface({ input: child.stdout }).on('line', (l) => out.push(JSON.parse(l)));
    child.on('error', reject);
    child.on('close', (code) => (code === 0 ? resolve(out) : reject(new Error(`exit ${code}`))));
    child.stdin.end(calls.map((c) => JSON.stringify(c)).join('\n') + '\n');
  });
}

const print = (imprimante, bytes) => ({
  command: 'imprimer_ticket_brut',
  args: { imprimante, contenuBase64: Buffer.from(bytes).toString('base64') },
});

before(async () => {
  assert.ok(harness, 'KOVARI_HARNESS names the host harness');
  ensureCups();
  dir = mkdtempSync(path.join(tmpdir(), 'kovari-cups-'));
  // The scheduler's helpers run as the "lp" user: the folders must be reachable.
  chmodSync(dir, 0o755);
  for (const d of ['spool', 'tmp', 'cache', 'state', 'log', 'out', 'conf']) {
    mkdirSync(path.join(dir, d));
    chmodSync(path.join(dir, d), 0o777);
  }
  // The scheduler's programs, with a backend folder of the test's own beside them.
  mkdirSync(path.join(dir, 'bin', 'backend'), { recursive: true });
  chmodSync(path.join(dir, 'bin'), 0o755);
  chmodSync(path.join(dir, 'bin', 'backend'), 0o755);
  for (const name of readdirSync('/usr/lib/cups')) {
    if (name !== 'backend') symlinkSync(path.join('/usr/lib/cups', name), path.join(dir, 'bin', name));
  }
  const backend = path.join(dir, 'bin', 'backend', 'kovari-fichier');
  writeFileSync(
    backend,
    [
      '#!/bin/sh',
      'if [ $# -eq 0 ]; then echo \'direct kovari-fichier "Unknown" "Fichier"\'; exit 0; fi',
      'out="${DEVICE_URI#kovari-fichier:}"',
      'if [ -n "$6" ]; then cat "$6" > "$out" || exit 1; else cat > "$out" || exit 1; fi',
      '',
    ].join('\n'),
  );
  chmodSync(backend, 0o755);
  const port = await freePort();
  server = `127.0.0.1:${port}`;
  writeFileSync(
    path.join(dir, 'conf', 'cupsd.conf'),
    [
      `Listen ${server}`,
      'LogLevel warn',
      'WebInterface No',
      'Browsing No',
      'DefaultAuthType None',
      'DefaultEncryption Never',
      'JobRetryLimit 0',
      'ErrorPolicy stop-printer',
      '<Location />',
      '  Order allow,deny',
      '  Allow all',
      '</Location>',
      '<Policy default>',
      '  <Limit All>',
      '    Order deny,allow',
      '  </Limit>',
      '</Policy>',
      '',
    ].join('\n'),
  );
  writeFileSync(
    path.join(dir, 'conf', 'cups-files.conf'),
    [
      `ServerRoot ${dir}/conf`,
      `RequestRoot ${dir}/spool`,
      `TempDir ${dir}/tmp`,
      `CacheDir ${dir}/cache`,
      `StateDir ${dir}/state`,
      `AccessLog ${dir}/log/access_log`,
      `ErrorLog ${dir}/log/error_log`,
      `PageLog ${dir}/log/page_log`,
      `ServerBin ${dir}/bin`,
      'Sandboxing Relaxed',
      '',
    ].join('\n'),
  );
  cupsd = spawn(CUPSD, ['-f', '-c', path.join(dir, 'conf', 'cupsd.conf'), '-s', path.join(dir, 'conf', 'cups-files.conf')], {
    stdio: 'inherit',
  });
  for (let i = 0; ; i++) {
    if (spawnSync('lpstat', ['-h', server, '-r']).stdout?.toString().includes('is running')) break;
    assert.ok(i < 100, 'the test scheduler did not start');
    await new Promise((r) => setTimeout(r, 100));
  }
  lp('lpadmin', '-p', 'kovari-ticket', '-E', '-D', 'Imprimante de comptoir', '-v', `kovari-fichier:${dir}/out/ticket.bin`, '-m', 'raw');
  lp('lpadmin', '-p', 'kovari-cassee', '-E', '-v', `kovari-fichier:${dir}/absent/dossier/ticket.bin`, '-m', 'raw');
});

after(async () => {
  if (cupsd && cupsd.exitCode === null) {
    const exited = new Promise((resolve) => cupsd.once('exit', resolve));
    cupsd.kill('SIGTERM');
    await exited;
  }
  if (dir) rmSync(dir, { recursive: true, force: true, maxRetries: 5 });
});

test('the printers are listed; a raw job arrives byte for byte', async () => {
  // Every byte value, as an ESC/POS job carries code page bytes, images and NULs.
  const job = Buffer.concat([Buffer.from([0x1b, 0x40, 0x1b, 0x74, 0x13]), Buffer.from(Array.from({ length: 256 }, (_, i) => i)), Buffer.from('Reçu\n', 'latin1'), Buffer.from([0x1d, 0x56, 0x01])]);
  const [liste, imprime] = await runHarness([{ command: 'lister_imprimantes', args: {} }, print('kovari-ticket', job)]);
  assert.equal(liste.ok, true, JSON.stringify(liste));
  const printers = JSON.parse(liste.result);
  assert.deepEqual(
    printers.map((p) => p.nom).sort(),
    ['kovari-cassee', 'kovari-ticket'],
  );
  assert.deepEqual(printers.find((p) => p.nom === 'kovari-ticket'), { description: 'Imprimante de comptoir', etat: 'prête', nom: 'kovari-ticket', parDefaut: false });
  assert.deepEqual(imprime, { ok: true, result: 'Ticket imprimé sur « kovari-ticket ».' });
  assert.deepEqual(readFileSync(path.join(dir, 'out', 'ticket.bin')), job);
});

test('a stopped queue, an absent printer, a failing device and an oversized job are errors, never a success', async () => {
  writeFileSync(path.join(dir, 'out', 'ticket.bin'), 'avant');
  lp('cupsdisable', 'kovari-ticket');
  const [arretee, absente, cassee, enorme] = await runHarness([
    print('kovari-ticket', 'TICKET'),
    print('kovari-absente', 'TICKET'),
    print('kovari-cassee', 'TICKET'),
    { command: 'imprimer_ticket_brut', args: { imprimante: 'kovari-ticket', contenuBase64: 'A'.repeat(1_500_000) } },
  ]);
  assert.equal(arretee.ok, false);
  assert.match(arretee.error, /^Imprimante « kovari-ticket » arrêtée.* rien n'a été imprimé/);
  assert.equal(absente.ok, false);
  assert.match(absente.error, /^Imprimante « kovari-absente » introuvable/);
  assert.equal(cassee.ok, false, JSON.stringify(cassee));
  assert.match(cassee.error, /^L'imprimante « kovari-cassee » n'a pas imprimé le ticket \((imprimante arrêtée|travail abandonné)/);
  assert.deepEqual(enorme, { ok: false, error: "Ticket trop volumineux pour l'imprimante." });
  // Nothing reached the stopped queue's device, and no job waits to come out later.
  assert.equal(readFileSync(path.join(dir, 'out', 'ticket.bin'), 'utf8'), 'avant');
  assert.equal(lp('lpstat', '-o').trim(), '');

  lp('cupsenable', 'kovari-ticket');
  const [reprise] = await runHarness([print('kovari-ticket', 'APRES')]);
  assert.equal(reprise.ok, true, JSON.stringify(reprise));
  assert.equal(readFileSync(path.join(dir, 'out', 'ticket.bin'), 'utf8'), 'APRES');
});
