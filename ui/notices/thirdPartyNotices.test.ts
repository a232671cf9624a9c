// @vitest-environment node
/// <reference types="node" />
// The notices are made from the installed packages' own files, following the
// run-time dependencies of a prebuilt bundle.
import { describe, expect, it } from 'vitest';
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { collectNotices, noticesMarkdown, runtimeDependencies, shimsInsidePrebuilt } from './thirdPartyNotices';

const ui = path.dirname(path.dirname(fileURLToPath(import.meta.url)));
const installed = (name: string) =>
  (JSON.parse(readFileSync(path.join(ui, 'node_modules', name, 'package.json'), 'utf8')) as { version: string })
    .version;

describe('third-party notices', () => {
  it("follow the PDF renderer's run-time dependencies to the packages its bundle carries", () => {
    const names = runtimeDependencies('pdfmake', ui).map((n) => n.nom);
    // Direct dependencies, and dependencies of dependencies (fontkit, restructure, brotli, dfa via pdfkit).
    for (const name of [
      'pdfkit',
      'linebreak',
      '@pdfmake/svg-to-pdfkit',
      'xmldoc',
      'fontkit',
      'restructure',
      'brotli',
      'dfa',
      'unicode-trie',
      'sax',
      'png-js',
      'fflate',
    ]) {
      expect(names).toContain(name);
    }
    expect(names).not.toContain('pdfmake');
  });

  it('list each bundled package once, with its licence text, its NOTICE, and the packages inside prebuilt bundles', () => {
    const bundled = [
      {
        name: 'react',
        version: installed('react'),
        identifier: 'MIT',
        text: 'MIT License\n\nCopyright (c) Meta Platforms',
      },
      { name: 'dexie', version: installed('dexie'), identifier: 'Apache-2.0', text: 'Apache License' },
      { name: 'pdfmake', version: installed('pdfmake'), identifier: 'MIT', text: 'The MIT License' },
      { name: '@noble/hashes', version: installed('@noble/hashes'), identifier: 'MIT', text: 'The MIT License' },
    ];
    const notices = collectNotices(bundled, ui);
    const keys = notices.map((n) => `${n.nom}@${n.version}`);
    expect(new Set(keys).size).toBe(keys.length);
    expect(keys).toContain(`pdfkit@${installed('pdfkit')}`);
    expect(keys).toContain(`fontkit@${installed('fontkit')}`);
    expect(notices.find((n) => n.nom === 'react')?.texte).toBe('MIT License\n\nCopyright (c) Meta Platforms');
    expect(notices.find((n) => n.nom === 'dexie')?.avis).toMatch(/^Dexie\.js/);
    expect(notices.find((n) => n.nom === 'pdfkit')?.texte).toMatch(/MIT LICENSE|Permission is hereby granted/i);
    // A package without a licence file: what its package.json and README say.
    const brotli = notices.find((n) => n.nom === 'brotli')!;
    expect(brotli.licence).toBe('MIT');
    expect(brotli.texte).toMatch(/ships no licence file; its package\.json states MIT, author Devon Govett/);
    for (const n of notices) expect(n.texte.length, n.nom).toBeGreaterThan(10);

    const md = noticesMarkdown(notices, ['Roboto (fonts)\nCopyright 2011 The Roboto Project Authors']);
    expect(md).toMatch(/^## pdfkit \S+ \(MIT\)$/m);
    expect(md).toMatch(/^NOTICE:\n\nDexie\.js/m);
    expect(md.trimEnd()).toMatch(/Roboto \(fonts\)\nCopyright 2011 The Roboto Project Authors$/);
  });

  it("name the browser shims the renderer's own build put into its bundle", () => {
    const text = shimsInsidePrebuilt('pdfmake', ui);
    expect(text).toMatch(/^### Also inside the prebuilt bundle of pdfmake /);
    expect(text).toMatch(/buffer, .*ieee754/);
    expect(text).toContain('ieee754. BSD-3-Clause License. Feross Aboukhadijeh');
  });
});
