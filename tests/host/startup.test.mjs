// The real program refuses to start, with one line on standard error, when the user
// has no data folder for its records. Runs without a display: the refusal comes first.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { mkdtempSync, readdirSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';

const program = process.env.KOVARI_PROGRAM;

test('without an absolute HOME or XDG_DATA_HOME the program stops before opening anything', () => {
  const scratch = mkdtempSync(path.join(tmpdir(), 'kovari-startup-'));
  try {
    const cases = [
      {},
      { HOME: '', XDG_DATA_HOME: '' },
      { HOME: 'relative/home' },
      { XDG_DATA_HOME: 'relative/data' },
    ];
    for (const vars of cases) {
      // No DISPLAY either: a program that went on would stop later for that, with another message.
      const env = { PATH: process.env.PATH, TMPDIR: scratch, ...vars };
      const run = spawnSync(program, [], { env, cwd: scratch, encoding: 'utf8', timeout: 30_000 });
      const label = JSON.stringify(vars);
      assert.equal(run.status, 1, label);
      assert.equal(run.stdout, '', label);
      assert.equal(
        run.stderr,
        "Erreur au démarrage de l'application KOVARI : aucun dossier de données utilisateur " +
          '(HOME ou XDG_DATA_HOME doit désigner un chemin absolu).\n',
        label,
      );
      assert.deepEqual(readdirSync(scratch), [], `${label}: nothing written in the temporary or working folder`);
    }
  } finally {
    rmSync(scratch, { recursive: true, force: true });
  }
});
