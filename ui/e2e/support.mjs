// Shared helpers of the browser tests: serve the built dist/ on 127.0.0.1 and
// drive Debian's Chromium through playwright-core (never a downloaded browser).
import http from 'node:http';
import { mkdtemp, readFile, rm, stat } from 'node:fs/promises';
import path from 'node:path';
import { tmpdir } from 'node:os';
import { fileURLToPath } from 'node:url';
import { after, before } from 'node:test';
import { chromium } from 'playwright-core';

export const distDir = fileURLToPath(new URL('../../dist/', import.meta.url));
export const artifactsDir = fileURLToPath(new URL('../../artifacts/', import.meta.url));

const TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.svg': 'image/svg+xml',
  '.png': 'image/png',
  '.json': 'application/json',
  '.woff2': 'font/woff2',
};

/** Serves dist/ on 127.0.0.1 at a free port; resolves with {url, close}. */
export async function serveDist() {
  const server = http.createServer(async (req, res) => {
    try {
      const pathname = decodeURIComponent(new URL(req.url ?? '/', 'http://x').pathname);
      const rel = pathname === '/' ? 'index.html' : pathname.replace(/^\/+/, '');
      const file = path.resolve(distDir, rel);
      if (!file.startsWith(distDir) || !(await stat(file)).isFile()) throw new Error('absent');
      res.writeHead(200, { 'Content-Type': TYPES[path.extname(file)] ?? 'application/octet-stream' });
      res.end(await readFile(file));
    } catch {
      res.writeHead(404, { 'Content-Type': 'text/plain' });
      res.end('not found');
    }
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const { port } = server.address();
  return {
    url: `http://127.0.0.1:${port}/`,
    port,
    close: () => new Promise((resolve) => server.close(resolve)),
  };
}

export const CHROMIUM_ARGS = [
  '--headless',
  '--no-sandbox',
  '--disable-gpu',
  '--disable-quic',
  '--no-first-run',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
];

/** Launches Debian's Chromium; extraArgs e.g. a --host-resolver-rules mapping. */
export async function launchChromium(extraArgs = []) {
  return chromium.launch({
    executablePath: process.env.CHROMIUM_PATH ?? '/usr/bin/chromium',
    args: [...CHROMIUM_ARGS, ...extraArgs],
  });
}

/**
 * Registers the hooks of a test file that serve dist/ and launch Chromium once
 * for all its tests (and make a scratch folder when `tempPrefix` names one).
 * The returned object's `server`, `browser` and `dir` are set once they have run.
 */
export function sharedBrowser({ tempPrefix } = {}) {
  const env = { server: undefined, browser: undefined, dir: undefined };
  before(async () => {
    env.server = await serveDist();
    env.browser = await launchChromium();
    if (tempPrefix) env.dir = await mkdtemp(path.join(tmpdir(), tempPrefix));
  });
  after(async () => {
    await env.browser?.close();
    await env.server?.close();
    if (env.dir) await rm(env.dir, { recursive: true, force: true });
  });
  return env;
}
