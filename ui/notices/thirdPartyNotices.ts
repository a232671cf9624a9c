// The licence notices of the third-party code in the interface, made at build
// time from the installed packages' own files: one list, written beside dist/
// for the package and shown by the about screen.
import { existsSync, readdirSync, readFileSync } from 'node:fs';
import path from 'node:path';

export interface Notice {
  nom: string;
  version: string;
  /** SPDX identifier as the package states it. */
  licence: string;
  /** The licence text. */
  texte: string;
  /** An Apache-2.0 package's NOTICE file, which travels with it. */
  avis?: string;
}

/** What Vite's build.license lists for each bundled package. */
export interface BundledLicense {
  name: string;
  version: string;
  identifier?: string;
  text?: string;
}

/**
 * Packages that ship a prebuilt bundle carrying other packages' code: the
 * bundler sees one package, so the ones inside are followed through the
 * package's run-time dependencies.
 */
export const PREBUILT = ['pdfmake'];

interface PackageJson {
  name: string;
  version: string;
  license?: string | { type?: string };
  author?: string | { name?: string; email?: string };
  dependencies?: Record<string, string>;
}

const readJson = (file: string): PackageJson => JSON.parse(readFileSync(file, 'utf8')) as PackageJson;

/** The folder of a package as Node would find it from `from`. */
export function packageDir(name: string, from: string): string | undefined {
  for (let dir = from; ; dir = path.dirname(dir)) {
    const candidate = path.join(dir, 'node_modules', name);
    if (existsSync(path.join(candidate, 'package.json'))) return candidate;
    if (path.dirname(dir) === dir) return undefined;
  }
}

const licenceId = (p: PackageJson) => (typeof p.license === 'string' ? p.license : p.license?.type) ?? '';
const authorOf = (p: PackageJson) =>
  typeof p.author === 'string'
    ? p.author
    : [p.author?.name, p.author?.email && `<${p.author.email}>`].filter(Boolean).join(' ');

function filesMatching(dir: string, pattern: RegExp): string[] {
  return readdirSync(dir)
    .filter((f) => pattern.test(f))
    .sort()
    .map((f) => path.join(dir, f));
}

/** The "License" section of a package's README, for packages that ship no licence file. */
function readmeLicenceSection(dir: string): string | undefined {
  for (const file of filesMatching(dir, /^readme(\.md)?$/i)) {
    const m = /^#+\s*licen[cs]e\s*\n([^]*?)(?=^#|(?![^]))/im.exec(readFileSync(file, 'utf8'));
    if (m && m[1].trim()) return m[1].trim();
  }
  return undefined;
}

/** A package's notice from its own files. */
export function noticeOfPackage(dir: string): Notice {
  const pkg = readJson(path.join(dir, 'package.json'));
  const licences = filesMatching(dir, /^(licen[cs]e|copying)([.-].*)?$/i).map((f) => readFileSync(f, 'utf8').trim());
  let texte = licences.join('\n\n');
  if (!texte) {
    const section = readmeLicenceSection(dir);
    texte = [
      `The package ships no licence file; its package.json states ${licenceId(pkg) || 'no licence'}` +
        (authorOf(pkg) ? `, author ${authorOf(pkg)}.` : '.'),
      section ? `From its README: ${section}` : '',
    ]
      .filter(Boolean)
      .join('\n\n');
  }
  const avis = filesMatching(dir, /^notice(\.(md|txt))?$/i).map((f) => readFileSync(f, 'utf8').trim());
  return {
    nom: pkg.name,
    version: pkg.version,
    licence: licenceId(pkg) || 'voir le texte',
    texte,
    ...(avis.length ? { avis: avis.join('\n\n') } : {}),
  };
}

/** Every package reached through the run-time dependencies of `name`, itself excluded. */
export function runtimeDependencies(name: string, nodeModulesParent: string): Notice[] {
  const found = new Map<string, Notice>();
  const visit = (dep: string, from: string) => {
    const dir = packageDir(dep, from);
    if (!dir) throw new Error(`${dep} is a run-time dependency but is not installed (from ${from})`);
    const notice = noticeOfPackage(dir);
    const key = `${notice.nom}@${notice.version}`;
    if (found.has(key)) return;
    found.set(key, notice);
    for (const next of Object.keys(readJson(path.join(dir, 'package.json')).dependencies ?? {})) visit(next, dir);
  };
  const root = packageDir(name, nodeModulesParent);
  if (!root) throw new Error(`${name} is not installed`);
  for (const dep of Object.keys(readJson(path.join(root, 'package.json')).dependencies ?? {})) visit(dep, root);
  return [...found.values()];
}

/**
 * The notices of the bundled packages: what the bundler lists, each with its
 * NOTICE file, plus the packages inside prebuilt bundles; one entry per
 * package and version, sorted by name.
 */
export function collectNotices(bundled: readonly BundledLicense[], nodeModulesParent: string): Notice[] {
  const all = new Map<string, Notice>();
  const add = (n: Notice) => {
    if (!all.has(`${n.nom}@${n.version}`)) all.set(`${n.nom}@${n.version}`, n);
  };
  for (const b of bundled) {
    const dir = packageDir(b.name, nodeModulesParent);
    const own = dir ? noticeOfPackage(dir) : undefined;
    add({
      ...own,
      nom: b.name,
      version: b.version || own?.version || '',
      licence: b.identifier ?? own?.licence ?? 'voir le texte',
      texte: b.text?.trim() || own?.texte || '',
    });
    if (PREBUILT.includes(b.name)) runtimeDependencies(b.name, nodeModulesParent).forEach(add);
  }
  return [...all.values()].sort((a, b) => a.nom.localeCompare(b.nom) || a.version.localeCompare(b.version));
}

/** The notices file shipped with the program. */
export function noticesMarkdown(notices: readonly Notice[], appended: readonly string[] = []): string {
  const parts = ['# Third-party code embedded in KOVARI Trelix', ''];
  for (const n of notices) {
    parts.push(`## ${n.nom} ${n.version} (${n.licence})`, '', n.texte, '');
    if (n.avis) parts.push('NOTICE:', '', n.avis, '');
  }
  for (const a of appended) parts.push(a.trim(), '');
  return parts.join('\n');
}

/**
 * Code of packages that a prebuilt bundle carries without depending on them at
 * run time (its bundler's shims for the browser), read from the bundle's source
 * map, with the licence comments the bundle keeps; empty when there is none.
 */
export function shimsInsidePrebuilt(name: string, nodeModulesParent: string): string {
  const dir = packageDir(name, nodeModulesParent);
  if (!dir) return '';
  const pkg = readJson(path.join(dir, 'package.json')) as PackageJson & { browser?: unknown };
  if (typeof pkg.browser !== 'string') return '';
  const bundle = path.join(dir, pkg.browser);
  if (!existsSync(`${bundle}.map`)) return '';
  const { sources } = JSON.parse(readFileSync(`${bundle}.map`, 'utf8')) as { sources: string[] };
  const names = new Set<string>();
  for (const s of sources) {
    const m = /node_modules\/((?:@[^/]+\/)?[^/]+)\//.exec(s);
    if (m && m[1] !== name) names.add(m[1]);
  }
  const installed = new Set(runtimeDependencies(name, nodeModulesParent).map((n) => n.nom));
  const shims = [...names].filter((n) => !installed.has(n)).sort();
  if (shims.length === 0) return '';
  const banners = [...readFileSync(bundle, 'utf8').matchAll(/\/\*![^]*?\*\//g)]
    .map((m) => m[0].replace(/\s+/g, ' '))
    .filter((b) => /licen[cs]e/i.test(b) && !b.includes(`${name} v`));
  return [
    `### Also inside the prebuilt bundle of ${name} ${pkg.version}`,
    '',
    `Browser shims its own build added (not installed as packages here; see ${name}'s package.json): ${shims.join(', ')}.`,
    ...(banners.length ? ['', 'Licence comments kept in that bundle:', '', ...banners.map((b) => `    ${b}`)] : []),
  ].join('\n');
}
