// @vitest-environment node
/// <reference types="node" />
// The layering rules of .dependency-cruiser.cjs, run on a small tree of modules
// where each file makes one import: every arrow the layers forbid is reported,
// and every arrow they allow is not. (`make test` runs the same rules on src/.)
import { describe, expect, it } from 'vitest';
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, relative } from 'node:path';
import { fileURLToPath } from 'node:url';
import { cruise, type ICruiseResult } from 'dependency-cruiser';
import extractDepcruiseOptions from 'dependency-cruiser/config-utl/extract-depcruise-options';

const CONFIG = join(dirname(fileURLToPath(import.meta.url)), '..', '.dependency-cruiser.cjs');

// [importing folder, imported folder ('' = a file at the root of src/), allowed]
const CASES: [string, string, boolean][] = [
  ['data', 'host', true],
  ['host', 'data', true],
  ['data', 'components', false],
  ['data', 'access', false],
  ['data', 'shell', false],
  ['host', 'components', false],
  ['components', 'data', true],
  ['components', 'host', true],
  ['components', 'access', false],
  ['components', 'shell', false],
  ['access', 'data', true],
  ['access', 'components', true],
  ['access', 'access', true],
  ['lan', 'host', true],
  ['access', 'shell', false],
  ['workspace', 'shell', false],
  ['workspace', 'access', false],
  ['lan', 'workspace', false],
  ['documents', 'exchange', false],
  ['exchange', 'documents', false],
  ['training', 'host', true],
  ['training', 'documents', false],
  ['help', 'training', false],
  ['training', 'shell', false],
  ['shell', 'training', true],
  ['shell', 'help', true],
  ['shell', 'access', true],
  ['shell', 'workspace', true],
  ['shell', 'components', true],
  ['shell', 'data', true],
  ['shell', '', false],
  ['divers', 'data', false],
  ['data', 'contracts', true],
  ['host', 'contracts', true],
  ['components', 'contracts', true],
  ['documents', 'contracts', true],
  ['shell', 'contracts', true],
  ['contracts', 'contracts', true],
  ['contracts', 'data', false],
  ['contracts', 'components', false],
  ['contracts', 'shell', false],
];

describe('layering rules', () => {
  it('report exactly the imports that point up or across', { timeout: 60_000 }, async () => {
    const root = mkdtempSync(join(tmpdir(), 'kovari-layers-'));
    try {
      const write = (path: string, text: string) => {
        mkdirSync(dirname(join(root, path)), { recursive: true });
        writeFileSync(join(root, path), text);
      };
      CASES.forEach(([from, to], i) => {
        const target = to === '' ? `src/cible${i}.ts` : `src/${to}/cible${i}.ts`;
        const source = `src/${from}/source${i}.ts`;
        let spec = relative(dirname(source), target).replace(/\.ts$/, '');
        if (!spec.startsWith('.')) spec = `./${spec}`;
        write(target, `export const valeur${i} = ${i};\n`);
        write(source, `import { valeur${i} } from '${spec}';\nexport const copie${i} = valeur${i};\n`);
      });
      write('src/data/introuvable.ts', `import { rien } from './absent';\nexport const x = rien;\n`);
      // Two modules of one folder that need each other's types only: still a loop.
      write('src/shell/boucleA.ts', `import type { B } from './boucleB';\nexport interface A { b?: B }\n`);
      write('src/shell/boucleB.ts', `import type { A } from './boucleA';\nexport interface B { a?: A }\n`);

      const options = await extractDepcruiseOptions(CONFIG);
      delete options.tsConfig;
      const { output } = await cruise(
        ['src'],
        { ...options, baseDir: root, outputType: 'json' },
        {
          extensions: ['.ts', '.tsx'],
        },
      );
      const result = (typeof output === 'string' ? JSON.parse(output) : output) as ICruiseResult;
      const flagged = new Set((result.summary.violations ?? []).map((v) => v.from));

      const wrong = CASES.flatMap(([from, to, allowed], i) => {
        const reported = flagged.has(`src/${from}/source${i}.ts`);
        return reported === !allowed ? [] : [`${from} -> ${to || '(root)'}: ${reported ? 'reported' : 'not reported'}`];
      });
      expect(wrong).toEqual([]);
      expect(flagged.has('src/data/introuvable.ts')).toBe(true);
      expect(flagged.has('src/shell/boucleA.ts') || flagged.has('src/shell/boucleB.ts')).toBe(true);
    } finally {
      rmSync(root, { recursive: true, force: true });
    }
  });
});
