/**
 * CSV of a register: the file written from the displayed records and the
 * reading of a file back into new records. Export writes what a French
 * spreadsheet opens directly (byte order mark, ";" and CR LF); import accepts
 * ";" or "," and reassembles quoted values that span several lines.
 */
import {
  computeFields,
  defaultValue,
  type FieldDefinition,
  type ModuleDefinition,
  type RecordValues,
} from '../data/catalogue';
import { today } from '../data/dates';

export const CSV_MIME = 'text/csv;charset=utf-8';
const BOM = '\uFEFF';

/** "module1-01-12-2026.csv". */
export function csvFileName(module: Pick<ModuleDefinition, 'id'>, now: Date = new Date()): string {
  return `${module.id}-${today(now).replace(/\//g, '-')}.csv`;
}

/**
 * Characters with which a cell opens as a formula in a spreadsheet. A text
 * that begins with one (possibly behind quote marks already) gets one more
 * leading "'", which import takes off again, so that names typed by
 * collaborators or received in packets never run as formulas.
 */
const FORMULA_START = /^'*[=+\-@\t\r]/;

function cellText(value: unknown): string {
  if (value === undefined || value === null) return '';
  if (typeof value === 'string') return FORMULA_START.test(value) ? `'${value}` : value;
  return String(value);
}

/** A value quoted when it holds ";", a double quote, CR or LF. */
export function quoteCsv(text: string): string {
  return /[;"\r\n]/.test(text) ? `"${text.replace(/"/g, '""')}"` : text;
}

/** The CSV text of records: byte order mark, header of labels, one line per record, CR LF between lines. */
export function writeCsv(module: ModuleDefinition, records: readonly RecordValues[]): string {
  const lines = [module.champs.map((f) => quoteCsv(f.libelle))];
  for (const r of records) lines.push(module.champs.map((f) => quoteCsv(cellText(r[f.cle]))));
  return BOM + lines.map((l) => l.join(';')).join('\r\n');
}

/** The separator of a file: ";" when the header line holds one, else ",". */
export function detectSeparator(headerLine: string): ';' | ',' {
  return headerLine.includes(';') ? ';' : ',';
}

/**
 * Reads CSV text into rows of trimmed values. A double quote opens a quoted
 * part wherever it stands; inside it, "" is one double quote and the
 * separator and line breaks are ordinary text, so a multi-line note stays one
 * value. Rows end at LF or CR LF; blank rows are skipped.
 */
export function parseCsv(text: string, separator: string): string[][] {
  const rows: string[][] = [];
  let row: string[] = [];
  let value = '';
  let quoted = false;
  let sawQuote = false;
  const endRow = () => {
    row.push(value);
    if (sawQuote || row.length > 1 || row[0].trim() !== '') rows.push(row.map((v) => v.trim()));
    row = [];
    value = '';
    sawQuote = false;
  };
  for (let i = 0; i < text.length; i++) {
    const c = text[i];
    if (quoted) {
      if (c === '"') {
        if (text[i + 1] === '"') {
          value += '"';
          i++;
        } else quoted = false;
      } else value += c;
    } else if (c === '"') {
      quoted = true;
      sawQuote = true;
    } else if (c === separator) {
      row.push(value);
      value = '';
    } else if (c === '\n') {
      endRow();
    } else if (c === '\r' && text[i + 1] === '\n') {
      // the LF that follows ends the row
    } else value += c;
  }
  if (value !== '' || row.length > 0 || sawQuote) endRow();
  return rows;
}

/** Takes off the quote mark that export puts before a text that would open as a formula. */
export function unprefixFormula(text: string): string {
  return text.startsWith("'") && FORMULA_START.test(text) ? text.slice(1) : text;
}

/** A number of an imported cell: white space removed, first comma as the point; undefined when unreadable. */
export function readCsvNumber(text: string): number | undefined {
  const n = Number(text.replace(/\s/g, '').replace(',', '.'));
  return Number.isFinite(n) ? n : undefined;
}

export interface UnreadableNumber {
  /** The cell as written in the file. */
  valeur: string;
  /** Label of the field. */
  libelle: string;
  /** Data row of the file, from 1. */
  ligne: number;
}

export interface CsvImportPlan {
  /** Matched fields by column index (undefined: column ignored). */
  colonnes: (FieldDefinition | undefined)[];
  /** Data rows, each as read. */
  lignes: string[][];
}

/** The header matched to fields (by key, then by label, case ignored) and the data rows; null without data. */
export function planImport(module: ModuleDefinition, text: string): CsvImportPlan | null {
  const body = text.startsWith(BOM) ? text.slice(1) : text;
  const headerLine = body.split(/\r?\n/).find((l) => l.trim() !== '') ?? '';
  const rows = parseCsv(body, detectSeparator(headerLine));
  if (rows.length < 2) return null;
  const colonnes = rows[0].map((h) => {
    const name = h.toLowerCase();
    return module.champs.find((f) => f.cle.toLowerCase() === name) ?? module.champs.find((f) => f.libelle.toLowerCase() === name);
  });
  return { colonnes, lignes: rows.slice(1) };
}

/**
 * The record of one data row: matched values (numbers read for `entier` and
 * `montant`, 0 when unreadable), automatic values for empty fields that have
 * a rule, computed fields recomputed, and `est_exemple` false.
 */
export function recordFromRow(
  module: ModuleDefinition,
  plan: CsvImportPlan,
  row: readonly string[],
  ligne: number,
  unreadable: UnreadableNumber[],
  now: Date = new Date(),
): RecordValues {
  const record: RecordValues = { est_exemple: false };
  plan.colonnes.forEach((field, i) => {
    if (!field || i >= row.length) return;
    const text = unprefixFormula(row[i]);
    if (field.type === 'entier' || field.type === 'montant') {
      const n = readCsvNumber(text);
      if (n === undefined) unreadable.push({ valeur: text, libelle: field.libelle, ligne });
      record[field.cle] = n ?? 0;
    } else {
      record[field.cle] = text;
    }
  });
  for (const f of module.champs) {
    if (f.type === 'calcule' || !f.auto) continue;
    const v = record[f.cle];
    if (v === undefined || v === null || v === '') record[f.cle] = defaultValue(f, now);
  }
  return computeFields(module, record);
}

/** Outcome of one save of the import. */
export interface RowSaveOutcome {
  ok: boolean;
}

export interface CsvImportResult {
  /** Rows saved. */
  enregistrees: number;
  /** True when reading or a save failed and the import stopped there. */
  interrompu: boolean;
  /** Cells of number fields that could not be read and were stored as 0. */
  illisibles: UnreadableNumber[];
  /** Text of the notice. */
  message: string;
}

export const CSV_EMPTY_MESSAGE = 'Le fichier CSV ne contient aucune donnée à importer.';
export const CSV_FAILED_MESSAGE = "Impossible de lire ce fichier CSV. Vérifiez l'encodage UTF-8 et les colonnes.";

function unreadableNote(list: readonly UnreadableNumber[]): string {
  if (list.length === 0) return '';
  const first = list[0];
  return (
    ` ${list.length} valeur(s) numérique(s) illisible(s) enregistrée(s) comme 0` +
    ` (par exemple « ${first.valeur} » dans « ${first.libelle} », ligne ${first.ligne}).`
  );
}

/**
 * Imports CSV text row by row through the given save. A row the save refuses
 * is not counted; a save that throws stops the import, and the notice says how
 * many rows were saved before.
 */
export async function importCsv(
  module: ModuleDefinition,
  text: string,
  save: (record: RecordValues) => Promise<RowSaveOutcome>,
  now: () => Date = () => new Date(),
): Promise<CsvImportResult> {
  const illisibles: UnreadableNumber[] = [];
  let plan: CsvImportPlan | null;
  try {
    plan = planImport(module, text);
  } catch {
    return { enregistrees: 0, interrompu: true, illisibles, message: CSV_FAILED_MESSAGE };
  }
  if (!plan) return { enregistrees: 0, interrompu: false, illisibles, message: CSV_EMPTY_MESSAGE };
  let enregistrees = 0;
  for (let i = 0; i < plan.lignes.length; i++) {
    try {
      const record = recordFromRow(module, plan, plan.lignes[i], i + 1, illisibles, now());
      if ((await save(record)).ok) enregistrees++;
    } catch {
      return {
        enregistrees,
        interrompu: true,
        illisibles,
        message: `${CSV_FAILED_MESSAGE} ${enregistrees} ligne(s) importée(s) avant l'erreur.` + unreadableNote(illisibles),
      };
    }
  }
  return {
    enregistrees,
    interrompu: false,
    illisibles,
    message: `${enregistrees} ligne(s) importée(s) depuis le fichier CSV.` + unreadableNote(illisibles),
  };
}
