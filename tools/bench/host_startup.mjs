#!/usr/bin/env node
// Benchmark (not a test): size of dist/ before and after Brotli, size of the
// executable, and time from process start to the page's first paint, alternated
// run by run with a bare WebKitGTK window showing a tiny page (tools/bench/bare_window.c),
// so that both see the same machine load. For the program it also splits the page's
// own time (navigation to paint) into its steps. Usage (from the repository root,
// after `make host`):
//   xvfb-run -a -s "-screen 0 1400x1000x24" node tools/bench/host_startup.mjs [runs=15] [build dir=build]
import { spawn } from 'node:child_process';
import { mkdtempSync, readdirSync, statSync, writeFileSync, rmSync, readFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import readline from 'node:readline';
import { brotliCompressSync, constants } from 'node:zlib';

const root = path.resolve(path.dirname(new URL(import.meta.url).pathname), '../..');
const runs = Number(process.argv[2] ?? 15);
const build = path.resolve(root, process.argv[3] ?? 'build');
const program = path.join(build, 'src/kovari-trelix-testhook');
const bare = path.join(build, 'tools/kovari-bare-window');

function walk(dir) {
  return readdirSync(dir, { withFileTypes: true }).flatMap((e) =>
    e.isDirectory() ? walk(path.join(dir, e.name)) : [path.join(dir, e.name)],
  );
}

// Same compression as the build: quality 11, identical files stored once.
const files = walk(path.join(root, 'dist'));
const seen = new Map();
let raw = 0;
let packed = 0;
for (const f of files) {
  const bytes = readFileSync(f);
  raw += bytes.length;
  const key = bytes.toString('base64');
  if (seen.has(key)) continue;
  const size = brotliCompressSync(bytes, { params: { [constants.BROTLI_PARAM_QUALITY]: 11 } }).length;
  seen.set(key, size);
  packed += size;
}
const exe = statSync(path.join(build, 'src/kovari-trelix')).size;

// Injected at document start in both windows. The first paint is the animation
// frame after #root first holds an element (the loading text, or the tiny page).
const script = `(() => {
  const marks = {};
  const now = () => performance.now();
  addEventListener('DOMContentLoaded', () => { marks.dcl = now(); }, { capture: true, once: true });
  // Time spent in the key-value store and in opening the database.
  const timed = {};
  const note = (label, t) => (timed[label] ??= []).push([Math.round(t), +(now() - t).toFixed(1)]);
  for (const name of ['getItem', 'setItem']) {
    const f = Storage.prototype[name];
    Storage.prototype[name] = function (...a) { const t = now(); try { return f.apply(this, a); } finally { note(name, t); } };
  }
  const open = IDBFactory.prototype.open;
  IDBFactory.prototype.open = function (...a) {
    const t = now();
    const req = open.apply(this, a);
    req.addEventListener('success', () => note('indexedDB.open', t));
    return req;
  };
  // Main-thread stalls: a timer chain notes every gap longer than 15 ms.
  const stalls = [];
  let last = now();
  const beat = () => { const t = now(); if (t - last > 15) stalls.push([Math.round(last), Math.round(t - last)]); last = t; if (!marks.paint) setTimeout(beat, 0); };
  setTimeout(beat, 0);
  const report = () => {
    const nav = performance.getEntriesByType('navigation')[0];
    const resources = performance.getEntriesByType('resource').map((r) => ({
      name: r.name.replace(/^.*\\//, ''), start: r.startTime, end: r.responseEnd }));
    window.webkit.messageHandlers.kovariTest.postMessage(JSON.stringify({
      paint: marks.paint, rooted: marks.rooted, dcl: marks.dcl, timeOrigin: performance.timeOrigin,
      htmlEnd: nav ? nav.responseEnd : null, interactive: nav ? nav.domInteractive : null, resources, stalls, timed,
      paints: performance.getEntriesByType('paint').map((p) => [p.name, Math.round(p.startTime)]) }));
    window.webkit.messageHandlers.kovariTest.postMessage('quit');
  };
  const check = () => {
    if (document.getElementById('root')?.childElementCount) {
      marks.rooted = now();
      requestAnimationFrame(() => { marks.paint = now(); setTimeout(report, 0); });
    } else setTimeout(check, 1);
  };
  if (document.readyState === 'loading') addEventListener('DOMContentLoaded', check); else check();
  new MutationObserver((_, o) => { if (document.getElementById('root')?.childElementCount) { marks.rooted ??= now(); o.disconnect(); } })
    .observe(document, { childList: true, subtree: true });
})();`;

async function once(executable, args, home) {
  const spawnedAt = Date.now();
  const start = process.hrtime.bigint();
  const child = spawn(executable, args, {
    env: { ...process.env, HOME: home, XDG_DATA_HOME: '', XDG_CACHE_HOME: '', KOVARI_TEST_SCRIPT: args[0] ?? scriptFile },
    stdio: ['ignore', 'pipe', 'ignore'],
  });
  const lines = readline.createInterface({ input: child.stdout });
  for await (const line of lines) {
    if (line.startsWith('KOVARI-TEST {')) {
      const total = Number(process.hrtime.bigint() - start) / 1e6;
      const page = JSON.parse(line.slice('KOVARI-TEST '.length));
      child.kill('SIGTERM');
      await new Promise((resolve) => child.once('close', resolve));
      return { total, toNavigation: page.timeOrigin - spawnedAt, ...page };
    }
  }
  throw new Error(`no paint reported by ${executable}`);
}

const median = (xs) => {
  const s = xs.filter((x) => typeof x === 'number').sort((a, b) => a - b);
  return s.length ? s[s.length >> 1] : NaN;
};
const ms = (x) => `${x.toFixed(0).padStart(5)} ms`;

const home = mkdtempSync(path.join(tmpdir(), 'kovari-bench-'));
const scriptFile = path.join(home, 'paint.js');
writeFileSync(scriptFile, script);
const app = [];
const ref = [];
try {
  // Warm-up of each: creates the web data folders and fills the file cache.
  await once(program, [], home);
  await once(bare, [scriptFile], home);
  for (let i = 0; i < runs; i++) {
    app.push(await once(program, [], home));
    ref.push(await once(bare, [scriptFile], home));
  }
} finally {
  rmSync(home, { recursive: true, force: true });
}

const kib = (n) => `${(n / 1024).toFixed(1)} KiB`;
console.log(`dist/: ${files.length} files, ${kib(raw)} -> ${kib(packed)} with Brotli (${((packed / raw) * 100).toFixed(1)} %)`);
console.log(`kovari-trelix executable: ${kib(exe)}`);
console.log(`${runs} alternated runs, medians:`);
const appTotal = median(app.map((r) => r.total));
const refTotal = median(ref.map((r) => r.total));
console.log(`  start -> first paint     program ${ms(appTotal)}   bare window ${ms(refTotal)}   ratio ${(appTotal / refTotal).toFixed(2)}`);
console.log(`  start -> navigation      program ${ms(median(app.map((r) => r.toNavigation)))}   bare window ${ms(median(ref.map((r) => r.toNavigation)))}`);
console.log(`  navigation -> paint      program ${ms(median(app.map((r) => r.paint)))}   bare window ${ms(median(ref.map((r) => r.paint)))}`);
console.log('  inside the program\'s page (from navigation start):');
console.log(`    index.html received    ${ms(median(app.map((r) => r.htmlEnd)))}`);
const names = [...new Set(app.flatMap((r) => r.resources.map((x) => x.name)))];
for (const name of names) {
  const of = app.map((r) => r.resources.find((x) => x.name === name)).filter(Boolean);
  console.log(`    ${name.padEnd(22).slice(0, 40)} ${ms(median(of.map((x) => x.start)))} -> ${ms(median(of.map((x) => x.end)))}`);
}
console.log(`    document parsed        ${ms(median(app.map((r) => r.interactive)))}`);
console.log(`    scripts run (DCL)      ${ms(median(app.map((r) => r.dcl)))}`);
console.log(`    #root filled           ${ms(median(app.map((r) => r.rooted)))}`);
console.log(`    first frame            ${ms(median(app.map((r) => r.paint)))}`);
if (process.env.KOVARI_BENCH_DETAIL) for (const r of app) console.log(JSON.stringify({ paint: Math.round(r.paint), dcl: Math.round(r.dcl), rooted: Math.round(r.rooted), stalls: r.stalls, paints: r.paints, timed: r.timed }));
