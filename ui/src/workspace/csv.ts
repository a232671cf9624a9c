/**
 * CSV of a register: the file written from the displayed records and the
 * reading of a file back into new records. Export writes what a French
 * spreadsheet opens directly (byte order mark, ";" and CR LF); import accepts
 * ";" or ",", UTF-8 or Windows-1252, reassembles quoted values that span
 * several lines, and reports the rows it cannot read instead of merging them.
 */
import {
  computeFields,
  defaultValue,
  takenCodes,
  type FieldDefinition,
  type ModuleDefinition,
  type RecordValues,
} from '../data/catalogue';
import { today, validateDate } from '../data/dates';
import { fold } from './listView';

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

/**
 * A value quoted when it holds ";", ",", a double quote, CR or LF. Commas are
 * quoted too: a spreadsheet that splits on commas as well as ";" (as French
 * LibreOffice proposes) then keeps the value in one cell.
 */
export function quoteCsv(text: string): string {
  return /[;,"\r\n]/.test(text) ? `"${text.replace(/"/g, '""')}"` : text;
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
 * Windows-1252 bytes 0x80 to 0x9F (the rest is Latin-1). Written out because
 * some TextDecoder implementations read this label as plain Latin-1.
 */
const CP1252_HIGH =
  '\u20ac\u0081\u201a\u0192\u201e\u2026\u2020\u2021\u02c6\u2030\u0160\u2039\u0152\u008d\u017d\u008f' +
  '\u0090\u2018\u2019\u201c\u201d\u2022\u2013\u2014\u02dc\u2122\u0161\u203a\u0153\u009d\u017e\u0178';

/**
 * Text of a file's bytes: UTF-8 when the bytes are valid UTF-8, else
 * Windows-1252, the default of spreadsheets on French Windows (`cp1252` true).
 */
export function decodeCsvBytes(bytes: Uint8Array): { text: string; cp1252: boolean } {
  try {
    return { text: new TextDecoder('utf-8', { fatal: true }).decode(bytes), cp1252: false };
  } catch {
    let text = '';
    for (const b of bytes) text += b >= 0x80 && b < 0xa0 ? CP1252_HIGH[b - 0x80] : String.fromCharCode(b);
    return { text, cp1252: true };
  }
}

/** One row of a file as read from a position. */
interface RawRow {
  /** Values, trimmed. */
  values: string[];
  /** Position after the row's line end. */
  end: number;
  /** Line breaks inside quoted values. */
  lineBreaks: number;
  /** A quoted value still open at the end of the file. */
  unclosed: boolean;
  /** Nothing but white space. */
  empty: boolean;
}

/**
 * Reads one row from `start`. A double quote opens a quoted value only at the
 * start of a value (white space before it aside); inside, "" is one double
 * quote and the separator and line breaks are ordinary text. Anywhere else a
 * double quote is an ordinary character, as in `Dalle TV 32" Samsung`. The row
 * ends at LF or CR LF outside quotes.
 */
function readRow(text: string, start: number, separator: string): RawRow {
  const values: string[] = [];
  let value = '';
  let state: 'libre' | 'guillemets' | 'apres' = 'libre';
  let sawQuote = false;
  let lineBreaks = 0;
  let i = start;
  for (; i < text.length; i++) {
    const c = text[i];
    if (state === 'guillemets') {
      if (c === '"') {
        if (text[i + 1] === '"') {
          value += '"';
          i++;
        } else state = 'apres';
      } else {
        if (c === '\n') lineBreaks++;
        value += c;
      }
    } else if (c === '"' && state === 'libre' && value.trim() === '') {
      value = '';
      state = 'guillemets';
      sawQuote = true;
    } else if (c === separator) {
      values.push(value.trim());
      value = '';
      state = 'libre';
    } else if (c === '\n') {
      i++;
      break;
    } else if (c === '\r' && text[i + 1] === '\n') {
      // the LF that follows ends the row
    } else value += c;
  }
  values.push(value.trim());
  const empty = !sawQuote && values.length === 1 && values[0] === '';
  return { values, end: i, lineBreaks, unclosed: state === 'guillemets', empty };
}

/** Reads CSV text into rows of trimmed values; blank rows are skipped (see {@link readRow}). */
export function parseCsv(text: string, separator: string): string[][] {
  const rows: string[][] = [];
  for (let pos = 0; pos < text.length;) {
    const row = readRow(text, pos, separator);
    if (!row.empty) rows.push(row.values);
    pos = row.end;
  }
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

/**
 * A date of an imported cell in the stored form "JJ/MM/AAAA". Spreadsheets
 * write dates short ("5/3/26", "05/03/26", "5/3/2026"): day and month are
 * padded, a two-digit year is 20AA. Undefined when the text is no valid date.
 */
export function readCsvDate(text: string): string | undefined {
  const m = /^(\d{1,2})\/(\d{1,2})\/(\d{2}|\d{4})$/.exec(text.trim());
  if (!m) return undefined;
  const date = `${m[1].padStart(2, '0')}/${m[2].padStart(2, '0')}/${m[3].length === 2 ? `20${m[3]}` : m[3]}`;
  return validateDate(date).ok ? date : undefined;
}

/** A cell that could not be read as its field's type. */
export interface UnreadableCell {
  /** The cell as written in the file. */
  value: string;
  /** Label of the field. */
  label: string;
  /** Line of the file where the row starts, the header being line 1. */
  row: number;
}

/** What the import noticed in the cells: numbers stored as 0, dates kept as written. */
export interface CellNotes {
  numbers: UnreadableCell[];
  dates: UnreadableCell[];
}

/** A data row and the file line it starts on. */
export interface CsvDataRow {
  values: string[];
  row: number;
}

/** A row left out, with its file line and why. */
export interface RejectedRow {
  row: number;
  reason: string;
}

export interface CsvImportPlan {
  /** Matched fields by column index (undefined: column ignored). */
  columns: (FieldDefinition | undefined)[];
  /** Header texts that match no field. */
  ignored: string[];
  /** Data rows with as many values as the header. */
  rows: CsvDataRow[];
  /** Rows with too many or too few values, or a quoted value never closed. */
  rejected: RejectedRow[];
}

/**
 * The header matched to fields (by key, then by label, ignoring case, accents
 * and surrounding spaces) and the data rows; null without data. A row whose
 * number of values differs from the header's is left out and reported with its
 * line. When such a row runs over several lines (a double quote that opened a
 * value and closed far below, or never), reading starts again on its second
 * line, so that the rows it swallowed are read on their own.
 */
export function planImport(module: ModuleDefinition, text: string): CsvImportPlan | null {
  const body = text.startsWith(BOM) ? text.slice(1) : text;
  const headerLine = body.split(/\r?\n/).find((l) => l.trim() !== '') ?? '';
  const separator = detectSeparator(headerLine);
  let header: string[] | null = null;
  const rows: CsvDataRow[] = [];
  const rejected: RejectedRow[] = [];
  let line = 1;
  for (let pos = 0; pos < body.length;) {
    const row = readRow(body, pos, separator);
    const first = line;
    if (row.empty) {
      pos = row.end;
      line++;
    } else if (!header) {
      header = row.values;
      pos = row.end;
      line += row.lineBreaks + 1;
    } else if (!row.unclosed && row.values.length === header.length) {
      rows.push({ values: row.values, row: first });
      pos = row.end;
      line += row.lineBreaks + 1;
    } else {
      const counts = `${row.values.length} valeur(s) au lieu de ${header.length}`;
      const reason = row.unclosed
        ? 'guillemet ouvert jamais refermé'
        : row.lineBreaks > 0
          ? `valeur entre guillemets sur ${row.lineBreaks + 1} lignes, ${counts}`
          : counts;
      rejected.push({ row: first, reason });
      if (row.lineBreaks > 0) {
        pos = body.indexOf('\n', pos) + 1;
        line = first + 1;
      } else {
        pos = row.end;
        line++;
      }
    }
  }
  if (!header || rows.length + rejected.length === 0) return null;
  const byKey = new Map(module.champs.map((f) => [fold(f.cle), f]));
  const byLabel = new Map(module.champs.map((f) => [fold(f.libelle), f]));
  const columns = header.map((h) => byKey.get(fold(h)) ?? byLabel.get(fold(h)));
  const ignored = header.filter((h, i) => !columns[i] && h !== '');
  return { columns, ignored, rows, rejected };
}

/**
 * The record of one data row: matched values (numbers read for `entier` and
 * `montant`, 0 when unreadable; short spreadsheet dates completed), automatic
 * values for empty fields that have a rule, computed fields recomputed, and
 * `est_exemple` false. `taken` holds, per code field, the codes already given
 * out; a new code avoids them and is added.
 */
export function recordFromRow(
  module: ModuleDefinition,
  plan: CsvImportPlan,
  row: CsvDataRow,
  notes: CellNotes,
  now: Date = new Date(),
  taken: Map<string, Set<string>> = new Map(),
): RecordValues {
  const record: RecordValues = { est_exemple: false };
  plan.columns.forEach((field, i) => {
    if (!field || i >= row.values.length) return;
    const text = unprefixFormula(row.values[i]);
    if (field.type === 'entier' || field.type === 'montant') {
      const n = readCsvNumber(text);
      if (n === undefined) notes.numbers.push({ value: text, label: field.libelle, row: row.row });
      record[field.cle] = n ?? 0;
    } else if (field.type === 'date' && text !== '') {
      const date = readCsvDate(text);
      if (date === undefined) notes.dates.push({ value: text, label: field.libelle, row: row.row });
      record[field.cle] = date ?? text;
    } else {
      record[field.cle] = text;
    }
  });
  for (const f of module.champs) {
    if (f.type === 'calcule' || !f.auto) continue;
    const codes = f.auto.regle === 'code' ? (taken.get(f.cle) ?? taken.set(f.cle, new Set()).get(f.cle)!) : undefined;
    const v = record[f.cle];
    if (v === undefined || v === null || v === '') record[f.cle] = defaultValue(f, now, codes);
    codes?.add(String(record[f.cle]).trim());
  }
  return computeFields(module, record);
}

/** Outcome of one save of the import. */
export interface RowSaveOutcome {
  ok: boolean;
}

export interface CsvImportResult {
  /** Rows saved. */
  saved: number;
  /** True when reading or a save failed and the import stopped there. */
  interrupted: boolean;
  /** Cells of number fields that could not be read and were stored as 0. */
  unreadable: UnreadableCell[];
  /** Cells of date fields that could not be read and were stored as written. */
  unreadableDates: UnreadableCell[];
  /** Rows left out. */
  rejected: RejectedRow[];
  /** Text of the notice. */
  message: string;
}

export const CSV_EMPTY_MESSAGE = 'Le fichier CSV ne contient aucune donnée à importer.';
export const CSV_FAILED_MESSAGE = "Impossible de lire ce fichier CSV. Vérifiez l'encodage UTF-8 et les colonnes.";
export const CSV_CP1252_MESSAGE = 'Fichier lu en Windows-1252 (Excel).';

/** How many named examples a notice lists at most. */
const NAMED = 3;

function cellNote(list: readonly UnreadableCell[], what: string): string {
  if (list.length === 0) return '';
  const first = list[0];
  return ` ${list.length} ${what} (par exemple « ${first.value} » dans « ${first.label} », ligne ${first.row}).`;
}

/** The sentences that follow the count in the notice. */
function importNotes(cp1252: boolean, plan: CsvImportPlan | null, notes: CellNotes): string {
  let text = cp1252 ? ` ${CSV_CP1252_MESSAGE}` : '';
  const rejected = plan?.rejected ?? [];
  if (rejected.length > 0) {
    const named = rejected.slice(0, NAMED).map((r) => `ligne ${r.row} (${r.reason})`);
    text += ` ${rejected.length} ligne(s) non importée(s) : ${named.join(', ')}${rejected.length > NAMED ? ', …' : ''}.`;
  }
  if (plan && plan.ignored.length > 0) {
    text += ` Colonne(s) ignorée(s), sans champ correspondant : ${plan.ignored.map((h) => `« ${h} »`).join(', ')}.`;
  }
  text += cellNote(notes.numbers, 'valeur(s) numérique(s) illisible(s) enregistrée(s) comme 0');
  text += cellNote(notes.dates, 'date(s) illisible(s) enregistrée(s) telle(s) quelle(s)');
  return text;
}

export interface CsvImportOptions {
  now?: () => Date;
  /** Records already in the table: new codes avoid theirs. */
  existing?: readonly RecordValues[];
  /** Told after each row: rows done, rows in all. */
  progress?: (done: number, total: number) => void;
}

/**
 * Imports a CSV file (its bytes, or text already decoded) row by row through
 * the given save. New codes avoid those of `existing` and of the rows before.
 * A row the save refuses is not counted; a save that throws stops the import,
 * and the notice says how many rows were saved before.
 */
export async function importCsv(
  module: ModuleDefinition,
  input: string | Uint8Array,
  save: (record: RecordValues) => Promise<RowSaveOutcome>,
  { now = () => new Date(), existing = [], progress }: CsvImportOptions = {},
): Promise<CsvImportResult> {
  const notes: CellNotes = { numbers: [], dates: [] };
  const result = (saved: number, interrupted: boolean, rejected: RejectedRow[], message: string): CsvImportResult => ({
    saved,
    interrupted,
    unreadable: notes.numbers,
    unreadableDates: notes.dates,
    rejected,
    message,
  });
  let plan: CsvImportPlan | null;
  let cp1252 = false;
  try {
    let text: string;
    if (typeof input === 'string') text = input;
    else ({ text, cp1252 } = decodeCsvBytes(input));
    plan = planImport(module, text);
  } catch {
    return result(0, true, [], CSV_FAILED_MESSAGE);
  }
  if (!plan) return result(0, false, [], CSV_EMPTY_MESSAGE);
  const taken = new Map<string, Set<string>>();
  for (const f of module.champs) if (f.auto?.regle === 'code') taken.set(f.cle, takenCodes(f, existing));
  let savedRecords = 0;
  for (const [i, row] of plan.rows.entries()) {
    try {
      const record = recordFromRow(module, plan, row, notes, now(), taken);
      if ((await save(record)).ok) savedRecords++;
      progress?.(i + 1, plan.rows.length);
    } catch {
      return result(
        savedRecords,
        true,
        plan.rejected,
        `${CSV_FAILED_MESSAGE} ${savedRecords} ligne(s) importée(s) avant l'erreur.` + importNotes(cp1252, plan, notes),
      );
    }
  }
  return result(
    savedRecords,
    false,
    plan.rejected,
    `${savedRecords} ligne(s) importée(s) depuis le fichier CSV.` + importNotes(cp1252, plan, notes),
  );
}
