// A register's CSV through LibreOffice Calc and back: exported by the program,
// opened and saved by LibreOffice headless with the French defaults (comma,
// semicolon and tab as separators, special numbers detected), imported again.
// Needs libreoffice-calc-nogui, python3-uno and the fr_FR.UTF-8 locale, which
// the test set-up of `make test` installs.
import { spawnSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { afterAll, describe, expect, it } from 'vitest';
import { computeFields, moduleById, type RecordValues } from '../data/catalogue';
import { importCsv, writeCsv } from './csv';

const RESAVE = path.join(__dirname, '../../../tests/csv/calc_resave.py');
const dir = mkdtempSync(path.join(tmpdir(), 'kovari-calc-'));
afterAll(() => rmSync(dir, { recursive: true, force: true }));

/** The file LibreOffice saves after opening `text`; `cells` are typed in first ("H5=60000"). */
function throughCalc(text: string, cells: string[] = []): Uint8Array {
  const src = path.join(dir, 'export.csv');
  const dst = path.join(dir, 'calc.csv');
  writeFileSync(src, text);
  const run = spawnSync('/usr/bin/python3', [RESAVE, src, dst, ...cells.flatMap((c) => ['--set', c])], {
    encoding: 'utf8',
    timeout: 240_000,
  });
  expect(run.status, `LibreOffice: ${run.error ?? ''} ${run.stderr}`).toBe(0);
  return new Uint8Array(readFileSync(dst));
}

async function importBytes(id: string, bytes: Uint8Array) {
  const saved: RecordValues[] = [];
  const result = await importCsv(moduleById(id)!, bytes, async (r) => (saved.push(r), { ok: true }));
  return { saved, result };
}

describe('CSV through LibreOffice Calc', () => {
  it('comes back from a French spreadsheet value for value: texts with commas, notes over lines, formula-like texts, dates and amounts', async () => {
    const m1 = moduleById('module1')!;
    const records = m1.exemples.map((e) => computeFields(m1, { ...e }));
    records.push(
      computeFields(m1, {
        numero_ticket: 'TLX-TK-0815',
        date_depot: '05/03/2026',
        date_retrait: '09/03/2026',
        nom_client: '=SOMME(A1)',
        appareil_modele: '+242 06 123 45 67',
        panne_constatee: 'Dalle TV 32" Samsung, rayée',
        quantite: 3,
        prix_unitaire: 12500,
        montant_verse: 0,
        mode_paiement: 'Espèces',
        statut: 'Retiré, Garanti & Soldé',
        // A note typed in the form: its line breaks are LF, as a spreadsheet cell keeps them.
        observations: 'Ligne 1 ; "test", suite\nLigne 2',
      }),
    );
    // The owner types a new rate for the last ticket.
    const { saved, result } = await importBytes('module1', throughCalc(writeCsv(m1, records), ['H5=14000']));
    expect(result.message).toBe('4 ligne(s) importée(s) depuis le fichier CSV.');
    const expected = records.map((r) => ({ ...r }));
    expected[3] = computeFields(m1, { ...expected[3], prix_unitaire: 14000 });
    expect(saved.map((r) => m1.champs.map((f) => [f.cle, r[f.cle]]))).toEqual(
      expected.map((r) => m1.champs.map((f) => [f.cle, r[f.cle]])),
    );
    expect(saved[3].montant_total).toBe(42000);
  });

  it('comes back for the cash book: dates of operations, entries and expenses', async () => {
    const m5 = moduleById('module5')!;
    const records = m5.exemples.map((e) => computeFields(m5, { ...e }));
    const { saved, result } = await importBytes('module5', throughCalc(writeCsv(m5, records)));
    expect(result.message).toBe(`${records.length} ligne(s) importée(s) depuis le fichier CSV.`);
    expect(saved.map((r) => m5.champs.map((f) => r[f.cle]))).toEqual(
      records.map((r) => m5.champs.map((f) => r[f.cle])),
    );
  });
});
