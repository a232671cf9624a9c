// Benchmark of the encrypted backup and the sync packets with 20 000 records,
// in Debian's headless Chromium on real IndexedDB:
//   cd ui && node bench/exchange.bench.mjs [records] [rounds]
// Each operation runs alternately with its reference (PBKDF2 600 000 rounds
// alone for the backup, reading the five tables for the packets); the
// medians and the ratios to the reference are printed.
import http from 'node:http';
import { mkdtemp, readFile, rm, stat } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { build } from 'vite';
import { launchChromium } from '../e2e/support.mjs';

const here = fileURLToPath(new URL('.', import.meta.url));
const RECORDS = Number(process.argv[2] ?? 20_000);
const ROUNDS = Number(process.argv[3] ?? 5);

const out = await mkdtemp(path.join(tmpdir(), 'kovari-banc-'));
await build({ root: here, base: './', logLevel: 'warn', build: { outDir: out, emptyOutDir: true } });

const server = http.createServer(async (req, res) => {
  const rel = new URL(req.url ?? '/', 'http://x').pathname.replace(/^\/+/, '') || 'index.html';
  const file = path.resolve(out, rel);
  try {
    if (!file.startsWith(out) || !(await stat(file)).isFile()) throw new Error();
    res.writeHead(200, { 'Content-Type': file.endsWith('.js') ? 'text/javascript' : 'text/html; charset=utf-8' });
    res.end(await readFile(file));
  } catch {
    res.writeHead(404);
    res.end();
  }
});
await new Promise((r) => server.listen(0, '127.0.0.1', r));
const browser = await launchChromium();
try {
  const page = await (await browser.newContext({ acceptDownloads: true })).newPage();
  page.on('download', (d) => void d.delete().catch(() => undefined));
  await page.goto(`http://127.0.0.1:${server.address().port}/`);
  await page.waitForFunction(() => document.body.dataset.pret === '1');
  const seeded = await page.evaluate((n) => window.banc.seed(n), RECORDS);
  console.log(`${seeded} records in five tables, ${ROUNDS} rounds, Chromium ${browser.version()}`);

  const call = (name) => page.evaluate((n) => window.banc[n](), name);
  const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
  const ops = [
    ['backup (derive, encrypt, write)', 'backup', 'refDerive'],
    ['restore', 'restore', 'refDerive'],
    ['packet export', 'packetExport', 'refRead'],
    ['packet import onto an empty device', 'packetImportEmpty', 'refRead'],
    ['packet import onto an identical device', 'packetImportIdentical', 'refRead'],
  ];
  const rows = [];
  for (const [label, op, ref] of ops) {
    const t = [];
    const r = [];
    let last;
    for (let i = 0; i < ROUNDS; i++) {
      r.push((await call(ref)).ms);
      last = await call(op);
      t.push(last.ms);
    }
    const { ms: _ms, ...facts } = last;
    rows.push({ label, median: median(t), ref, refMedian: median(r), facts });
  }
  for (const row of rows) {
    console.log(
      `${row.label.padEnd(40)} median ${row.median.toFixed(0).padStart(6)} ms | ${row.ref} ${row.refMedian.toFixed(0).padStart(5)} ms | ratio ${(row.median / row.refMedian).toFixed(2)} | ${JSON.stringify(row.facts)}`,
    );
  }
} finally {
  await browser.close();
  server.close();
  await rm(out, { recursive: true, force: true });
}
