#!/usr/bin/env node
// Benchmark (not a test): size of dist/ before and after Brotli, size of the
// executable, and time from process start to the page's first paint, measured
// with the test-hook build under Xvfb. Usage (from the repository root):
//   xvfb-run -a node tools/bench/host_startup.mjs [runs]
import { spawn } from 'node:child_process';
import { mkdtempSync, readdirSync, statSync, writeFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import readline from 'node:readline';
import { brotliCompressSync, constants } from 'node:zlib';
import { readFileSync } from 'node:fs';

const root = path.resolve(path.dirname(new URL(import.meta.url).pathname), '../..');
const runs = Number(process.argv[2] ?? 10);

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
const exe = statSync(path.join(root, 'build/src/kovari-trelix')).size;

const script = `addEventListener('DOMContentLoaded', () => {
  const done = () => requestAnimationFrame(() => {
    window.webkit.messageHandlers.kovariTest.postMessage(JSON.stringify({ paint: performance.now() }));
    window.webkit.messageHandlers.kovariTest.postMessage('quit');
  });
  const check = () => document.getElementById('root')?.childElementCount ? done() : setTimeout(check, 2);
  check();
});`;

async function once(home, scriptFile) {
  const start = process.hrtime.bigint();
  const child = spawn(path.join(root, 'build/src/kovari-trelix-testhook'), [], {
    env: { ...process.env, HOME: home, XDG_DATA_HOME: '', KOVARI_TEST_SCRIPT: scriptFile },
    stdio: ['ignore', 'pipe', 'ignore'],
  });
  const lines = readline.createInterface({ input: child.stdout });
  for await (const line of lines) {
    if (line.startsWith('KOVARI-TEST {')) {
      const ms = Number(process.hrtime.bigint() - start) / 1e6;
      child.kill('SIGTERM');
      return ms;
    }
  }
  throw new Error('no paint reported');
}

const home = mkdtempSync(path.join(tmpdir(), 'kovari-bench-'));
const scriptFile = path.join(home, 'paint.js');
writeFileSync(scriptFile, script);
const times = [];
try {
  await once(home, scriptFile); // warm-up: creates the web data folder
  for (let i = 0; i < runs; i++) times.push(await once(home, scriptFile));
} finally {
  rmSync(home, { recursive: true, force: true });
}
times.sort((a, b) => a - b);
const kib = (n) => `${(n / 1024).toFixed(1)} KiB`;
console.log(`dist/: ${files.length} files, ${kib(raw)} -> ${kib(packed)} with Brotli (${((packed / raw) * 100).toFixed(1)} %)`);
console.log(`kovari-trelix executable: ${kib(exe)}`);
console.log(`start -> first paint over ${runs} runs: median ${times[times.length >> 1].toFixed(0)} ms, min ${times[0].toFixed(0)} ms, max ${times.at(-1).toFixed(0)} ms`);
