// @vitest-environment node
/// <reference types="node" />
// The native commands as the page declares them (NativeCommands in bridge.ts) and
// as the host registers them (every `dispatcher.add` under src/, with the argument
// readers of its handler): the same names, the same argument names, both ways.
import { describe, expect, it } from 'vitest';
import { readdirSync, readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import ts from 'typescript';

const HERE = dirname(fileURLToPath(import.meta.url));
const HOST_SOURCES = join(HERE, '..', '..', '..', 'src');

type CommandTable = Map<string, string[]>;

/** Command → argument names, from the type NativeCommands of a bridge module. */
function commandsOfBridge(file: string): CommandTable {
  const program = ts.createProgram([file], {
    strict: true,
    noEmit: true,
    skipLibCheck: true,
    types: [],
    lib: ['lib.es2022.d.ts'],
  });
  const checker = program.getTypeChecker();
  const source = program.getSourceFile(file);
  if (!source) throw new Error(`${file} introuvable`);
  const declaration = source.statements.find(
    (s): s is ts.InterfaceDeclaration => ts.isInterfaceDeclaration(s) && s.name.text === 'NativeCommands',
  );
  if (!declaration) throw new Error('NativeCommands absent de bridge.ts');
  const table: CommandTable = new Map();
  for (const command of checker.getTypeAtLocation(declaration).getProperties()) {
    const args = checker.getTypeOfSymbolAtLocation(command, declaration).getProperty('args');
    if (!args) throw new Error(`${command.name} : pas de args`);
    const names = checker
      .getTypeOfSymbolAtLocation(args, declaration)
      .getProperties()
      .map((p) => p.name);
    table.set(command.name, names.sort());
  }
  return table;
}

/** Command → argument names, from the host's C++ sources: each registration up to the next one. */
function commandsOfHost(files: { path: string; text: string }[]): CommandTable {
  const table: CommandTable = new Map();
  for (const { path, text } of files) {
    const starts = [...text.matchAll(/\bdispatcher\.add\(\s*"([^"]+)"/g)];
    const others = (text.match(/\.add\(\s*"/g) ?? []).length;
    if (others !== starts.length)
      throw new Error(`${path} : une commande enregistrée autrement que par dispatcher.add`);
    starts.forEach((start, i) => {
      const body = text.slice(start.index, starts[i + 1]?.index ?? text.length);
      const names = [...body.matchAll(/\bargs::\w+\(\s*\w+\s*,\s*"([^"]+)"/g)].map((m) => m[1]);
      if (table.has(start[1])) throw new Error(`${start[1]} enregistrée deux fois`);
      table.set(start[1], [...new Set(names)].sort());
    });
  }
  return table;
}

function hostFiles(dir: string): { path: string; text: string }[] {
  return readdirSync(dir, { withFileTypes: true, recursive: true })
    .filter((e) => e.isFile() && /\.(cpp|hpp)$/.test(e.name))
    .map((e) => {
      const path = join(e.parentPath, e.name);
      return { path, text: readFileSync(path, 'utf8') };
    });
}

/** What differs between the two tables, one line per difference. */
function differences(page: CommandTable, host: CommandTable): string[] {
  const out: string[] = [];
  for (const [name, args] of page) {
    const other = host.get(name);
    if (!other) out.push(`${name}: declared by the page, unknown to the host`);
    else if (args.join(',') !== other.join(','))
      out.push(`${name}: page (${args.join(', ')}) ≠ host (${other.join(', ')})`);
  }
  for (const name of host.keys())
    if (!page.has(name)) out.push(`${name}: registered by the host, absent from the page`);
  return out;
}

describe('native command list', () => {
  it('bridge.ts and the host dispatcher name the same commands with the same arguments', () => {
    const page = commandsOfBridge(join(HERE, 'bridge.ts'));
    const host = commandsOfHost(hostFiles(HOST_SOURCES));
    expect(host.size).toBeGreaterThan(0);
    expect(differences(page, host)).toEqual([]);
  });

  it('reads registrations and argument readers, and reports each kind of mismatch', () => {
    const host = commandsOfHost([
      {
        path: 'a.cpp',
        text: `
          dispatcher.add("ecrire", [&env](const Json& a) -> Result<Json> {
            auto n = args::text(a, "nom");
            auto o = args::boolean(a, "ouvrir");
          });
          dispatcher.add("etat", [&r](const Json&) -> Result<Json> { return Json(r.status()); });`,
      },
    ]);
    expect([...host]).toEqual([
      ['ecrire', ['nom', 'ouvrir']],
      ['etat', []],
    ]);
    const page: CommandTable = new Map([
      ['ecrire', ['nom', 'ouvrirApres']],
      ['lire', []],
    ]);
    expect(differences(page, host)).toEqual([
      'ecrire: page (nom, ouvrirApres) ≠ host (nom, ouvrir)',
      'lire: declared by the page, unknown to the host',
      'etat: registered by the host, absent from the page',
    ]);
    expect(() => commandsOfHost([{ path: 'b.cpp', text: 'table.add("x", f);' }])).toThrow(/autrement/);
  });
});
