// The host's native commands in a process of their own (kovari-host-harness, the same
// dispatcher as the window's bridge), and a small HTTP client for the LAN routes.
// KOVARI_HARNESS_LAUNCHER names a program that runs the harness, e.g. the Wine runner
// for the Windows build (tools/wine/run.sh, whose prefix is KOVARI_WINEPREFIX).
import { spawn, spawnSync } from 'node:child_process';
import { existsSync, readdirSync, rmSync } from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import readline from 'node:readline';

export const harnessPath = process.env.KOVARI_HARNESS;
const launcher = process.env.KOVARI_HARNESS_LAUNCHER;
const winePrefix = process.env.KOVARI_WINEPREFIX;
/** True when the harness is the Windows build under Wine. */
export const underWine = Boolean(launcher && winePrefix);

/**
 * The environment of a harness whose data folder is empty, and the folder where it
 * keeps the LAN state: under `home` on Linux (XDG_DATA_HOME); under Wine, the
 * prefix's local application data (all harnesses of a run share one prefix: the
 * folder is emptied here, and the tests of a file run one after another).
 */
export function dataPlace(home) {
  if (!underWine) {
    const data = path.join(home, 'data');
    return { env: { HOME: home, XDG_DATA_HOME: data }, kovariDir: path.join(data, 'KOVARI') };
  }
  const users = path.join(winePrefix, 'drive_c', 'users');
  // The runner makes the prefix on its first start.
  if (!existsSync(users)) spawnSync(launcher, ['wineboot'], { env: { ...process.env, KOVARI_WINEPREFIX: winePrefix }, stdio: 'ignore' });
  const user = readdirSync(users).find((u) => u !== 'Public');
  const kovariDir = path.join(users, user, 'AppData', 'Local', 'KOVARI');
  rmSync(kovariDir, { recursive: true, force: true });
  return { env: {}, kovariDir };
}

export class Harness {
  constructor(env) {
    const [cmd, args] = launcher ? [launcher, [harnessPath]] : [harnessPath, []];
    if (winePrefix) env = { ...env, KOVARI_WINEPREFIX: winePrefix };
    this.child = spawn(cmd, args, { env, stdio: ['pipe', 'pipe', 'inherit'] });
    this.waiting = [];
    this.closed = new Promise((resolve) => this.child.on('close', resolve));
    readline.createInterface({ input: this.child.stdout }).on('line', (l) => this.waiting.shift()(JSON.parse(l)));
  }
  call(command, args = {}) {
    return new Promise((resolve) => {
      this.waiting.push(resolve);
      this.child.stdin.write(JSON.stringify({ command, args }) + '\n');
    });
  }
  /** The result of a command that answers JSON text, parsed; a refused command fails the test. */
  async json(command, args = {}) {
    const answer = await this.call(command, args);
    if (!answer.ok) throw new Error(`${command}: ${answer.error}`);
    return JSON.parse(answer.result);
  }
  close() {
    this.child.stdin.end();
    return this.closed;
  }
  /** The power cut: the process dies at once, without any clean-up of its own. */
  kill() {
    this.child.kill('SIGKILL');
    return this.closed;
  }
}

export function httpRequest(port, method, pathName, { body, token, headers = {} } = {}) {
  return new Promise((resolve, reject) => {
    const data = body === undefined ? undefined : typeof body === 'string' ? body : JSON.stringify(body);
    const h = { ...headers };
    if (token) h.Authorization = `Bearer ${token}`;
    if (data !== undefined) {
      h['Content-Type'] = 'application/json';
      h['Content-Length'] = Buffer.byteLength(data);
    }
    const req = http.request({ host: '127.0.0.1', port, method, path: pathName, headers: h, agent: false }, (res) => {
      const chunks = [];
      res.on('data', (c) => chunks.push(c));
      res.on('end', () => {
        const raw = Buffer.concat(chunks);
        const text = raw.toString('utf8');
        let json;
        try { json = JSON.parse(text); } catch { json = undefined; }
        resolve({ status: res.statusCode, message: res.statusMessage, headers: res.headers, raw, text, json });
      });
    });
    req.on('error', reject);
    if (data !== undefined) req.write(data);
    req.end();
  });
}
