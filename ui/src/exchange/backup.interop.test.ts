// The backup format checked against an independent implementation (Python's
// `cryptography` and `hashlib`), both ways: it reads what the program writes,
// and the program restores what it writes.
import { spawnSync } from 'node:child_process';
import path from 'node:path';
import { beforeEach, describe, expect, it } from 'vitest';
import { MODULES } from '../data/catalogue';
import { clearAllTables, db, PARAM_STRUCTURE, type ModuleRecord } from '../data/db';
import { loadExampleRecords } from '../data/recordStore';
import { createBackupFile, restoreBackupFile } from './backup';

const script = path.join(__dirname, 'testdata', 'backup_independent.py');

function python(mode: 'decrypt' | 'encrypt', request: unknown): string {
  const run = spawnSync('python3', [script, mode], { input: JSON.stringify(request), encoding: 'utf8' });
  if (run.status !== 0) throw new Error(`python3 ${mode}: ${run.stderr}`);
  return run.stdout;
}

const PHRASE = 'clé USB — boutique n°2';

beforeEach(async () => {
  await clearAllTables();
});

async function tables(): Promise<Record<string, ModuleRecord[]>> {
  const out: Record<string, ModuleRecord[]> = {};
  for (const m of MODULES) out[m.table] = await db.moduleTable(m.table).toArray();
  return out;
}

// Each side runs 600 000 PBKDF2 rounds, in Python and here.
describe('backup file and an independent implementation', { timeout: 60_000 }, () => {
  it('is decrypted by Python to the compact plaintext of the store', async () => {
    await loadExampleRecords('proprietaire');
    await db.fiches_reparations.put({
      id: 'f-1',
      op_uuid: 'o',
      version_enregistrement: 2,
      cree_le: 'a',
      modifie_le: 'b',
      est_exemple: false,
      est_formation: true,
      nom_client: 'Ébène & Fils « ok »',
      montant: 12500,
    });
    const structure = { nomOrganisme: 'Réparations Kinshasa', paysCode: 'CD' };
    const file = await createBackupFile(structure, PHRASE);
    const fileText = new TextDecoder().decode(file.contenu);

    const clear = python('decrypt', { phrase: PHRASE, file: fileText });
    const parsed = JSON.parse(clear) as Record<string, unknown>;
    // Compact JSON: writing it back compactly gives the very same text.
    expect(JSON.stringify(parsed)).toBe(clear);
    expect(Object.keys(parsed)).toEqual(['application', 'exporte_le', 'structure', ...MODULES.map((m) => m.table)]);
    expect(parsed.application).toBe('com.kovari.trelix');
    expect(parsed.structure).toEqual(structure);
    const stored = await tables();
    for (const m of MODULES) expect(parsed[m.table]).toEqual(stored[m.table]);
  });

  it('restores a file written by Python', async () => {
    await loadExampleRecords('proprietaire');
    const plaintext = {
      application: 'com.kovari.trelix',
      exporte_le: '2026-12-13T09:00:00.000Z',
      structure: { nomOrganisme: 'Atelier Python' },
      fiches_reparations: [
        {
          id: 'p-1',
          op_uuid: 'op-p-1',
          version_enregistrement: 7,
          cree_le: '2026-01-01T00:00:00.000Z',
          modifie_le: '2026-01-02T00:00:00.000Z',
          est_exemple: false,
          est_formation: false,
          nom_client: 'Adjoa',
        },
      ],
      baremes_electro: [],
    };
    const fileText = python('encrypt', { phrase: PHRASE, plaintext: JSON.stringify(plaintext) });
    expect(fileText).toContain('\n    ');

    const result = await restoreBackupFile(fileText, PHRASE, 'proprietaire');
    expect(result).toEqual({ tablesRestored: 2, recordsRestored: 1, structure: { nomOrganisme: 'Atelier Python' } });
    expect(await db.fiches_reparations.toArray()).toEqual(plaintext.fiches_reparations);
    expect(await db.baremes_electro.count()).toBe(0);
    expect(await db.stocks_composants.count()).toBe(3);
    expect((await db.parametres.get(PARAM_STRUCTURE))?.valeur).toEqual({ nomOrganisme: 'Atelier Python' });
  });
});
