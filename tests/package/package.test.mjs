// The Debian package as a shop owner gets it: built by `make package`, checked with
// Debian's own tools, installed on this machine with apt, opened under Xvfb from the
// menu entry's command with a fresh home folder, then removed without a trace.
// Run through `make test-package`, which holds a machine-wide lock around this file:
// the package goes into this machine's /usr.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawn, spawnSync } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync, statSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const deb = process.env.KOVARI_DEB;
const buildDir = process.env.KOVARI_PKG_BUILD;
const artifacts = process.env.KOVARI_ARTIFACTS;
const repo = fileURLToPath(new URL('../..', import.meta.url));
const PACKAGE = 'kovari-trelix';
const APP_ID = 'com.kovari.trelix';
const VERSION = /project\(kovari_trelix VERSION ([0-9.]+)[ )]/.exec(readFileSync(path.join(repo, 'CMakeLists.txt'), 'utf8'))[1];
const sudo = process.getuid() === 0 ? [] : ['sudo'];

const run = (cmd, args, options = {}) => execFileSync(cmd, args, { encoding: 'utf8', ...options });
const scratch = (name) => mkdtempSync(path.join(tmpdir(), `kovari-package-${name}-`));

// Everything the package installs, under /usr, with the pixel size of each icon.
const icon = (dir) => `share/icons/hicolor/${dir}/apps/${APP_ID}.png`;
const ICONS = [
  [icon('32x32'), 32],
  [icon('128x128'), 128],
  [icon('128x128@2'), 256],
  [icon('256x256'), 256],
  [icon('512x512'), 512],
];
const FILES = [
  'bin/kovari-trelix',
  `share/applications/${APP_ID}.desktop`,
  `share/metainfo/${APP_ID}.metainfo.xml`,
  ...ICONS.map(([file]) => file),
  `share/icons/hicolor/scalable/apps/${APP_ID}.svg`,
  'share/doc/kovari-trelix/copyright',
  'share/doc/kovari-trelix/changelog.gz',
  'share/doc/kovari-trelix/third-party-licenses.md',
  'share/man/man1/kovari-trelix.1.gz',
].sort();

// Lintian warnings that stay, and why. Any other warning, and every error, fails.
const ACCEPTED_WARNINGS = {};

function filesUnder(root) {
  const found = [];
  const walk = (dir) => {
    for (const entry of readdirSync(dir, { withFileTypes: true })) {
      const full = path.join(dir, entry.name);
      if (entry.isDirectory()) walk(full);
      else found.push(path.relative(root, full));
    }
  };
  walk(root);
  return found.sort();
}

function pngSize(file) {
  const bytes = readFileSync(file);
  assert.equal(bytes.toString('latin1', 12, 16), 'IHDR', `${file} is a PNG image`);
  return [bytes.readUInt32BE(16), bytes.readUInt32BE(20)];
}

function desktopEntry(file) {
  const entry = {};
  for (const line of readFileSync(file, 'utf8').split('\n')) {
    const m = /^([A-Za-z]+)=(.*)$/.exec(line);
    if (m) entry[m[1]] = m[2];
  }
  return entry;
}

let extracted;
function contents() {
  if (!extracted) {
    extracted = scratch('contents');
    run('dpkg-deb', ['-x', deb, extracted]);
  }
  return path.join(extracted, 'usr');
}
process.on('exit', () => extracted && rmSync(extracted, { recursive: true, force: true }));

test('the package holds the stripped program, its menu entry, icons, metadata and notices, nothing else', () => {
  assert.ok(deb && existsSync(deb), `the package was built (${deb})`);
  const arch = run('dpkg', ['--print-architecture']).trim();
  assert.equal(path.basename(deb), `kovari-trelix_${VERSION}_${arch}.deb`);

  const field = (name) => run('dpkg-deb', ['-f', deb, name]).trim();
  assert.equal(field('Package'), PACKAGE);
  assert.equal(field('Version'), VERSION);
  assert.equal(field('Architecture'), arch);
  // Computed from the program's libraries, with the versions they need.
  const depends = field('Depends');
  for (const lib of ['libc6', 'libstdc++6', 'libgtk-3-0', 'libwebkit2gtk-4.1-0', 'libbrotli1', 'libssl3']) {
    assert.match(depends, new RegExp(`(^|, )${lib.replace(/[+.]/g, '\\$&')} \\(>= [^)]+\\)`), `Depends names ${lib}`);
  }

  const usr = contents();
  assert.deepEqual(filesUnder(usr), FILES);
  assert.deepEqual(filesUnder(path.dirname(usr)).filter((f) => !f.startsWith('usr/')), [], 'nothing outside /usr');

  const program = path.join(usr, 'bin/kovari-trelix');
  assert.match(run('file', ['-b', program]).trim(), /^ELF .*, stripped$/);
  assert.doesNotMatch(run('readelf', ['-S', '-W', program]), /\.debug_|\.symtab/);
  assert.match(run('readelf', ['-d', '-W', program]), /BIND_NOW/, 'linked with full RELRO');

  for (const [file, size] of ICONS) assert.deepEqual(pngSize(path.join(usr, file)), [size, size], file);
  assert.match(readFileSync(path.join(usr, `share/icons/hicolor/scalable/apps/${APP_ID}.svg`), 'utf8'), /<svg[\s>]/);

  // The same install rules fill a staging folder with the same tree.
  const staging = scratch('staging');
  try {
    run('cmake', ['--install', buildDir, '--prefix', staging, '--strip']);
    assert.deepEqual(filesUnder(staging), FILES);
  } finally {
    rmSync(staging, { recursive: true, force: true });
  }
});

test('the menu entry and the AppStream metadata pass their validators and name the window and the release', () => {
  const usr = contents();
  const desktopFile = path.join(usr, `share/applications/${APP_ID}.desktop`);
  const metainfoFile = path.join(usr, `share/metainfo/${APP_ID}.metainfo.xml`);

  const desktopCheck = spawnSync('desktop-file-validate', [desktopFile], { encoding: 'utf8' });
  assert.equal(desktopCheck.status, 0, desktopCheck.stdout + desktopCheck.stderr);
  assert.equal((desktopCheck.stdout + desktopCheck.stderr).trim(), '', 'no warning or hint');
  const appstream = spawnSync('appstreamcli', ['validate', '--no-net', metainfoFile], { encoding: 'utf8' });
  assert.equal(appstream.status, 0, appstream.stdout + appstream.stderr);

  const entry = desktopEntry(desktopFile);
  assert.equal(entry.Name, 'KOVARI Trelix');
  assert.equal(entry.Exec, 'kovari-trelix');
  assert.equal(entry.Icon, APP_ID);
  assert.equal(entry.StartupWMClass, APP_ID);
  assert.match(entry.Comment, /réparation/);
  assert.ok(entry.Categories.split(';').includes('Office'));

  const metainfo = readFileSync(metainfoFile, 'utf8');
  assert.match(metainfo, new RegExp(`<id>${APP_ID}</id>`));
  assert.match(metainfo, new RegExp(`<launchable type="desktop-id">${APP_ID}\\.desktop</launchable>`));
  assert.match(metainfo, new RegExp(`<release version="${VERSION.replace(/\./g, '\\.')}" date="\\d{4}-\\d{2}-\\d{2}"`));
  assert.match(metainfo, /<project_license>[^<]+<\/project_license>/);
  assert.match(metainfo, /<summary>[^<]+<\/summary>/);

  const changelog = run('gzip', ['-dc', path.join(usr, 'share/doc/kovari-trelix/changelog.gz')]);
  assert.match(changelog, new RegExp(`^kovari-trelix \\(${VERSION.replace(/\./g, '\\.')}\\) `));
});

// Package names imported (statically or dynamically, not type-only) by the modules
// reachable from `entry` through relative imports.
function packagesReachedFrom(entry) {
  const packages = new Set();
  const seen = new Set();
  const resolve = (from, spec) =>
    ['', '.ts', '.tsx', '/index.ts', '/index.tsx']
      .map((ext) => path.resolve(path.dirname(from), spec) + ext)
      .find((f) => existsSync(f) && !statSync(f).isDirectory());
  const visit = (file) => {
    if (!file || seen.has(file)) return;
    seen.add(file);
    const code = readFileSync(file, 'utf8');
    const specs = [
      ...code.matchAll(/^\s*(?:import|export)\s+(?!type\s)(?:[^'";]*?\sfrom\s+)?['"]([^'"]+)['"]/gm),
      ...code.matchAll(/\bimport\(\s*['"]([^'"]+)['"]\s*\)/g),
    ].map((m) => m[1]);
    for (const spec of specs) {
      if (spec.startsWith('.')) visit(resolve(file, spec));
      else packages.add(spec.startsWith('@') ? spec.split('/').slice(0, 2).join('/') : spec.split('/')[0]);
    }
  };
  visit(entry);
  assert.ok(seen.size > 10, `the import walk reaches the interface's modules (${seen.size})`);
  return packages;
}

// Names of the packages reached through the run-time `dependencies` of `name`,
// resolved as Node does from `from` (nested node_modules first).
function runtimeDependenciesOf(name, from) {
  const names = new Set();
  const find = (dep, dir) => {
    for (let d = dir; ; d = path.dirname(d)) {
      const candidate = path.join(d, 'node_modules', dep);
      if (existsSync(path.join(candidate, 'package.json'))) return candidate;
      assert.notEqual(path.dirname(d), d, `${dep} is installed`);
    }
  };
  const visit = (dir) => {
    const { dependencies = {} } = JSON.parse(readFileSync(path.join(dir, 'package.json'), 'utf8'));
    for (const dep of Object.keys(dependencies)) {
      if (names.has(dep)) continue;
      names.add(dep);
      visit(find(dep, dir));
    }
  };
  visit(find(name, from));
  return names;
}

test('the licence notices cover every package the user interface bundles', (t) => {
  const usr = contents();
  const notices = readFileSync(path.join(usr, 'share/doc/kovari-trelix/third-party-licenses.md'), 'utf8');
  const listed = [...notices.matchAll(/^## (\S+) \S+ \(([^)]+)\)$/gm)].map((m) => ({ name: m[1], licence: m[2] }));
  for (const { name, licence } of listed) assert.notEqual(licence, 'licence not stated', name);

  // Every package that the page's code reaches from its entry is bundled, so it must
  // be listed (the packages those pull in come on top).
  const { dependencies } = JSON.parse(readFileSync(path.join(repo, 'ui/package.json'), 'utf8'));
  const imported = [...packagesReachedFrom(path.join(repo, 'ui/src/main.tsx'))].filter((name) => name in dependencies);
  t.diagnostic(`bundled packages reached from the entry: ${imported.join(', ')}`);
  assert.ok(imported.includes('react'), 'the import scan sees the interface code');
  for (const name of imported) assert.ok(listed.some((p) => p.name === name), `${name} has its notice`);
  if (imported.includes('pdfmake')) {
    assert.match(notices, /^Roboto .*\nCopyright 2011 The Roboto Project Authors[^]*SIL OPEN FONT LICENSE/m, 'the embedded fonts have their notice');
    // pdfmake ships a prebuilt bundle that carries the code of its run-time
    // dependencies (pdfkit, fontkit...): each of them, followed recursively, has its notice.
    const inside = runtimeDependenciesOf('pdfmake', path.join(repo, 'ui'));
    t.diagnostic(`inside the pdfmake bundle: ${[...inside].join(', ')}`);
    assert.ok(inside.has('pdfkit') && inside.has('fontkit'), 'the walk follows dependencies of dependencies');
    for (const name of inside) assert.ok(listed.some((p) => p.name === name), `${name} (inside pdfmake) has its notice`);
  }
  // An Apache-2.0 package's NOTICE travels with it.
  if (listed.some((p) => p.name === 'dexie')) assert.match(notices, /^NOTICE:\n\nDexie\.js/m);

  const copyright = readFileSync(path.join(usr, 'share/doc/kovari-trelix/copyright'), 'utf8');
  assert.match(copyright, /^Format: https:\/\/www\.debian\.org\/doc\/packaging-manuals\/copyright-format\/1\.0\/$/m);
  assert.match(copyright, /\/usr\/share\/doc\/kovari-trelix\/third-party-licenses\.md/);
  assert.match(copyright, /Niels Lohmann/, 'the JSON library compiled into the program');
  assert.ok(!existsSync(path.join(repo, 'dist', 'third-party-licenses.md')), 'notices are not embedded or served');
});

test('lintian finds no error, and only the warnings explained here', (t) => {
  const lintian = spawnSync('lintian', ['--tag-display-limit', '0', '--display-info', deb], { encoding: 'utf8' });
  const output = (lintian.stdout + lintian.stderr).trim();
  t.diagnostic(output ? `lintian:\n${output}` : 'lintian: nothing to report');
  const tags = [...output.matchAll(/^([EWIPXCO]): kovari-trelix[^:]*: (\S+)(.*)$/gm)].map((m) => ({
    level: m[1],
    tag: m[2],
    line: m[0],
  }));
  assert.deepEqual(tags.filter((x) => x.level === 'E').map((x) => x.line), [], 'no error');
  assert.deepEqual(
    tags.filter((x) => x.level === 'W' && !(x.tag in ACCEPTED_WARNINGS)).map((x) => x.line),
    [],
    'no unexplained warning',
  );
  assert.ok(lintian.status === 0 || tags.length > 0, `lintian ran (${lintian.status}): ${output}`);
});

// --- installed on this machine ------------------------------------------------

const apt = (args) =>
  run('flock', ['-w', '900', '/tmp/kovari-apt.lock', ...sudo, 'apt-get', '-y', '-q', '-o', 'DPkg::Lock::Timeout=600', ...args], {
    env: { ...process.env, DEBIAN_FRONTEND: 'noninteractive' },
    stdio: ['ignore', 'pipe', 'pipe'],
  });
const installedState = () =>
  spawnSync('dpkg-query', ['-W', '-f=${db:Status-Abbrev}', PACKAGE], { encoding: 'utf8' }).stdout.trim();
const isInstalled = () => /^.[iUHFWt]/.test(installedState());

// The shown window of that title (GTK also names its hidden client-leader window).
function findWindow(title) {
  // While the program starts, a window may also go away during the walk of the tree
  // (xwininfo then fails with "Bad Window"): not found yet, the caller asks again.
  const tree = spawnSync('xwininfo', ['-root', '-tree'], { encoding: 'utf8' });
  if (tree.status !== 0) return null;
  const ids = tree.stdout
    .split('\n')
    .filter((l) => l.includes(`"${title}"`))
    .map((l) => l.trim().split(/\s+/)[0]);
  // A window may go away between the two calls while the program starts.
  const shown = (id) => /Map State: IsViewable/.test(spawnSync('xwininfo', ['-id', id], { encoding: 'utf8' }).stdout);
  return ids.find(shown) ?? null;
}

function findDir(root, pattern) {
  if (!existsSync(root)) return null;
  for (const entry of readdirSync(root, { withFileTypes: true })) {
    if (!entry.isDirectory()) continue;
    const full = path.join(root, entry.name);
    if (pattern.test(entry.name)) return full;
    const inner = findDir(full, pattern);
    if (inner) return inner;
  }
  return null;
}

async function waitFor(what, probe, child, ms = 60_000) {
  const end = Date.now() + ms;
  for (;;) {
    const value = probe();
    if (value) return value;
    if (child.exitCode !== null || child.signalCode) throw new Error(`the program ended (${child.exitCode ?? child.signalCode}) before ${what}`);
    if (Date.now() > end) throw new Error(`no ${what} within ${ms / 1000} s`);
    await new Promise((r) => setTimeout(r, 250));
  }
}

test('apt installs it, the menu command opens "KOVARI Trelix" with its page, and removal leaves nothing', { timeout: 600_000 }, async (t) => {
  assert.ok(process.env.DISPLAY, 'runs under Xvfb (make test-package)');
  // A run killed half-way may have left the package behind.
  if (isInstalled()) apt(['remove', PACKAGE]);
  const existedBefore = new Set();
  for (const file of FILES) for (let d = path.dirname(`/usr/${file}`); d !== '/'; d = path.dirname(d)) if (existsSync(d)) existedBefore.add(d);

  const home = scratch('home');
  let child = null;
  let stderr = '';
  try {
    apt(['install', deb]);
    assert.match(installedState(), /^ii/);
    const owned = run('dpkg-query', ['-L', PACKAGE]).split('\n').filter(Boolean);
    for (const file of FILES) assert.ok(owned.includes(`/usr/${file}`) && existsSync(`/usr/${file}`), `/usr/${file} installed`);

    // Start it the way the menu does: the entry's command, found on the PATH.
    const entry = desktopEntry(`/usr/share/applications/${APP_ID}.desktop`);
    const command = run('sh', ['-c', `command -v ${entry.Exec}`]).trim();
    assert.equal(command, '/usr/bin/kovari-trelix');
    const env = { ...process.env, HOME: home };
    for (const name of ['XDG_DATA_HOME', 'XDG_CONFIG_HOME', 'XDG_CACHE_HOME', 'XDG_DOCUMENTS_DIR']) delete env[name];
    child = spawn(command, [], { env, cwd: home, stdio: ['ignore', 'ignore', 'pipe'] });
    child.stderr.on('data', (d) => (stderr += d));

    const id = await waitFor('window "KOVARI Trelix"', () => findWindow('KOVARI Trelix'), child);
    // The desktop matches the window to its menu entry and icon by this class.
    const wmClass = run('xprop', ['-id', id, 'WM_CLASS']);
    assert.match(wmClass, new RegExp(`= "${entry.StartupWMClass}", "${entry.StartupWMClass}"$`, 'm'), wmClass);

    // The page from the embedded assets runs: its script opens the database in the
    // web view's folder under the fresh home, keyed on the program's own origin.
    const webview = path.join(home, '.local/share', APP_ID, 'webview');
    const database = await waitFor('IndexedDB database of the page', () => findDir(webview, /^kovari_app_0$/), child);
    t.diagnostic(`database folder: ${path.relative(home, database)}`);
    // And its first screen is drawn with the embedded style sheet: the owner set-up
    // shows its brand-blue badge and button (the loading text has none).
    const shot = path.join(home, 'window.png');
    const brandPixels = await waitFor('first screen drawn in the brand blue', () => {
      run('import', ['-window', id, shot]);
      const n = Number(run('convert', [shot, '-fuzz', '6%', '-fill', '#00FF00', '-opaque', '#1D3F91', '-fuzz', '0',
        '-fill', 'black', '+opaque', '#00FF00', '-fill', 'white', '-opaque', '#00FF00', '-format', '%[fx:round(mean*w*h)]', 'info:']));
      return n > 2000 ? n : 0;
    }, child);
    t.diagnostic(`brand-blue pixels: ${brandPixels}`);
    if (artifacts) {
      mkdirSync(artifacts, { recursive: true });
      run('cp', [shot, path.join(artifacts, 'package-window.png')]);
    }

    child.kill('SIGTERM');
    await new Promise((resolve) => (child.exitCode !== null ? resolve() : child.once('exit', resolve)));
    child = null;

    apt(['remove', PACKAGE]);
    assert.equal(isInstalled(), false, `state after removal: ${installedState()}`);
    const left = owned.filter((p) => p.startsWith('/usr/') && !existedBefore.has(p) && existsSync(p));
    assert.deepEqual(left, [], 'nothing the package installed is left');
  } finally {
    if (child) child.kill('SIGKILL');
    if (isInstalled()) apt(['remove', PACKAGE]);
    rmSync(home, { recursive: true, force: true });
    if (stderr.trim()) t.diagnostic(`program stderr:\n${stderr.trim()}`);
  }
});
