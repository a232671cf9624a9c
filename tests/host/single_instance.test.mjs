// One program per user: the real program (test build with the script hook) under
// Xvfb. A second start raises the first window and stops at once; the data folder
// is held by one process only; a killed program never blocks the next start; a
// holder that does not answer is reported, and nothing is opened.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawn, spawnSync } from 'node:child_process';
import { existsSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import readline from 'node:readline';
import { startWindow } from './window_process.mjs';

const program = process.env.KOVARI_TESTHOOK;
const TITLE = 'KOVARI Trelix';
const COVER = 'kovari-cover';

const readyScript = `
addEventListener('DOMContentLoaded', () =>
  window.webkit.messageHandlers.kovariTest.postMessage(JSON.stringify({ ready: true })));
`;

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

async function until(check, what, timeoutMs = 30_000) {
  const start = Date.now();
  while (Date.now() - start < timeoutMs) {
    const value = check();
    if (value) return value;
    await sleep(50);
  }
  throw new Error(`timed out waiting for ${what}`);
}

const programFolder = (home) => path.join(home, '.local', 'share', 'com.kovari.trelix');

/** Starts the program in `home`; resolves with the child once its page has loaded. */
function startReady(home) {
  const scriptFile = path.join(home, 'ready.js');
  writeFileSync(scriptFile, readyScript);
  const child = startWindow(program, home, scriptFile);
  child.stderrText = '';
  child.stderr.on('data', (d) => (child.stderrText += d));
  child.exited = new Promise((resolve) => child.on('exit', (code, signal) => resolve({ code, signal })));
  const ready = new Promise((resolve, reject) => {
    readline.createInterface({ input: child.stdout }).on('line', (line) => {
      if (line.startsWith('KOVARI-TEST ') && JSON.parse(line.slice(12)).ready) resolve(child);
    });
    child.exited.then(({ code, signal }) => reject(new Error(`exited (${code ?? signal}) before its page loaded\n${child.stderrText}`)));
  });
  return ready;
}

/** Top-level windows of the display, bottom to top, with their titles. */
function stacking() {
  const tree = execFileSync('xwininfo', ['-root', '-children'], { encoding: 'utf8' });
  return tree
    .split('\n')
    .map((l) => /^\s+(0x[0-9a-f]+) (?:"([^"]*)"|\(has no name\))/.exec(l))
    .filter(Boolean)
    .map((m) => ({ id: m[1], title: m[2] ?? '' }))
    .filter((w) => viewable(w.id))
    .reverse(); // xwininfo lists the topmost child first
}

function viewable(id) {
  try {
    return /Map State: IsViewable/.test(execFileSync('xwininfo', ['-id', id], { encoding: 'utf8' }));
  } catch {
    return false; // gone meanwhile
  }
}

const order = () => stacking().map((w) => w.title).filter((t) => t === TITLE || t === COVER);

/** The web view's processes started for `home` (they inherit its environment), whoever started them. */
function webProcesses(home) {
  const mine = [];
  for (const pid of readdirSync('/proc').filter((p) => /^\d+$/.test(p))) {
    try {
      const comm = readFileSync(`/proc/${pid}/comm`, 'utf8').trim(); // at most 15 characters
      if (!comm.startsWith('WebKit')) continue;
      const env = readFileSync(`/proc/${pid}/environ`, 'latin1').split('\0');
      if (env.includes(`HOME=${home}`)) mine.push({ pid: Number(pid), comm });
    } catch {
      /* ended meanwhile */
    }
  }
  return mine;
}

const lockIsHeld = (home) =>
  spawnSync('flock', ['-n', path.join(programFolder(home), 'instance.lock'), 'true']).status !== 0;

test('a second start raises the running window and stops; a killed program never blocks the next start', async () => {
  const home = mkdtempSync(path.join(tmpdir(), 'kovari-single-'));
  const children = [];
  try {
    const first = await startReady(home);
    children.push(first);
    await until(() => stacking().some((w) => w.title === TITLE), 'the window');
    assert.ok(lockIsHeld(home), 'the running program holds the data folder');

    // Another window covers it, as when the user has switched to another program.
    const cover = spawn('display', ['-title', COVER, '-geometry', '1400x1000+0+0', '-size', '1400x1000', 'xc:gray'], {
      stdio: 'ignore',
    });
    children.push(cover);
    await until(() => order().join() === [TITLE, COVER].join(), 'the covering window on top');

    const webBefore = webProcesses(home);
    assert.ok(webBefore.some((p) => p.comm.startsWith('WebKitWebProc')), 'the first window runs its web process');

    const started = Date.now();
    const second = spawn(program, [], {
      env: { ...process.env, HOME: home, XDG_DATA_HOME: '', XDG_CACHE_HOME: '', XDG_CONFIG_HOME: '', KOVARI_TEST_SCRIPT: path.join(home, 'ready.js') },
      stdio: ['ignore', 'pipe', 'pipe'],
    });
    let secondOut = '';
    second.stdout.on('data', (d) => (secondOut += d));
    second.stderr.on('data', (d) => (secondOut += d));
    let mostWebProcesses = webBefore.length;
    const secondExit = new Promise((resolve) => second.on('exit', (code, signal) => resolve({ code, signal })));
    let exit = null;
    secondExit.then((e) => (exit = e));
    while (!exit && Date.now() - started < 10_000) {
      mostWebProcesses = Math.max(mostWebProcesses, webProcesses(home).length);
      await sleep(20);
    }
    const elapsed = Date.now() - started;
    if (!exit) second.kill('SIGKILL');
    assert.deepEqual(exit, { code: 0, signal: null }, secondOut);
    assert.ok(elapsed < 2000, `the second start stopped after ${elapsed} ms`);
    assert.equal(secondOut, '', 'the second start loads no page and says nothing');
    assert.equal(mostWebProcesses, webBefore.length, 'no web process was started for the second start');
    assert.deepEqual(
      webProcesses(home).map((p) => p.pid).sort(),
      webBefore.map((p) => p.pid).sort(),
    );

    // One window, raised above the other program's.
    await until(() => order().join() === [COVER, TITLE].join(), 'the first window raised above the cover', 5000);
    assert.equal(stacking().filter((w) => w.title === TITLE).length, 1);
    assert.equal(first.exitCode, null, 'the first program still runs');

    // Killed outright: the lock goes with the process; the socket file stays behind.
    first.kill('SIGKILL');
    await first.exited;
    assert.ok(existsSync(path.join(programFolder(home), 'instance.sock')), 'a stale socket file is left');
    await until(() => !lockIsHeld(home), 'the lock to be free once the program is gone', 10_000);

    const third = await startReady(home);
    children.push(third);
    await until(() => stacking().some((w) => w.title === TITLE), 'the new window');
    assert.ok(lockIsHeld(home));

    // And the new program answers later starts in turn.
    const fourth = spawnSync(program, [], {
      env: { ...process.env, HOME: home, XDG_DATA_HOME: '', XDG_CACHE_HOME: '', XDG_CONFIG_HOME: '' },
      encoding: 'utf8',
      timeout: 10_000,
    });
    assert.equal(fourth.status, 0, fourth.stderr);
    assert.equal(third.exitCode, null);

    third.kill('SIGTERM');
    await third.exited;
  } finally {
    for (const child of children) if (child.exitCode === null && child.signalCode === null) child.kill('SIGKILL');
    rmSync(home, { recursive: true, force: true });
  }
});

test('a holder that does not answer is reported in French, with a dialog, and the data stays closed', async () => {
  const home = mkdtempSync(path.join(tmpdir(), 'kovari-single-'));
  const folder = programFolder(home);
  const expected =
    "Erreur au démarrage de l'application KOVARI : KOVARI Trelix est déjà ouvert pour cet utilisateur, " +
    "mais la fenêtre ouverte ne répond pas. Fermez-la (ou attendez qu'elle réponde), puis relancez KOVARI Trelix.\n";
  // A process holds the folder's lock but listens nowhere (a hung program).
  execFileSync('mkdir', ['-p', folder]);
  const holder = spawn('flock', [path.join(folder, 'instance.lock'), 'sleep', '120'], { stdio: 'ignore' });
  const env = { ...process.env, HOME: home, XDG_DATA_HOME: '', XDG_CACHE_HOME: '', XDG_CONFIG_HOME: '' };
  let shown = null;
  try {
    await until(() => lockIsHeld(home), 'the lock to be held');

    // Without a display: the text on standard error, status 1.
    const { DISPLAY: _ignored, ...noDisplay } = env;
    const plain = spawnSync(program, [], { env: noDisplay, encoding: 'utf8', timeout: 20_000 });
    assert.equal(plain.status, 1);
    assert.equal(plain.stderr, expected);
    assert.equal(plain.stdout, '');

    // With a display: the same text, and a dialog that says it.
    shown = spawn(program, [], { env, stdio: ['ignore', 'pipe', 'pipe'] });
    let stderr = '';
    shown.stderr.on('data', (d) => (stderr += d));
    await until(() => stderr === expected, 'the text on standard error', 10_000);
    const dialog = await until(() => stacking().find((w) => w.title === TITLE), 'the dialog', 10_000);
    const text = execFileSync('xprop', ['-id', dialog.id, 'WM_WINDOW_TYPE', '_NET_WM_WINDOW_TYPE'], { encoding: 'utf8' });
    assert.match(text, /DIALOG/, 'the window shown is a dialog');

    assert.deepEqual(readdirSync(folder).sort(), ['instance.lock'], 'the data folder was not opened');
    assert.equal(webProcesses(home).length, 0);
  } finally {
    shown?.kill('SIGKILL');
    holder.kill('SIGKILL');
    rmSync(home, { recursive: true, force: true });
  }
});
