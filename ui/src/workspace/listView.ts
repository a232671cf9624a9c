/**
 * What the list view of a module shows, as plain functions over records:
 * loading order, search, status filter, sort, key figures, header line,
 * status colours, display keys, phone columns and their totals, selection.
 */
import {
  computeKeyFigures,
  fieldByKey,
  isMoneyField,
  statusField,
  valueOrZero,
  type FieldDefinition,
  type KeyFigureValue,
  type ModuleDefinition,
  type RecordValues,
} from '../data/catalogue';
import { moneyText } from '../data/money';
import { asText } from '../data/values';

export type SortDirection = 'asc' | 'desc';

/** Value of the status filter that keeps every record. */
export const ALL_STATUSES = 'TOUS';

/** Folded text for search: accents removed, lower case, trimmed. */
export function fold(text: string): string {
  // Plain ASCII text (most of a record) needs no decomposition.
  const base = /[\u0080-\uffff]/.test(text) ? text.normalize('NFD').replace(/[\u0300-\u036f]/g, '') : text;
  return base.toLowerCase().trim();
}

/**
 * The records of a module as loaded: those whose `est_formation` matches the
 * training flag (absent counts as false), newest change first.
 */
export function loadOrder<T extends RecordValues>(records: readonly T[], training: boolean): T[] {
  return records
    .filter((r) => (r.est_formation === true) === training)
    .sort((a, b) => {
      const x = asText(a.modifie_le);
      const y = asText(b.modifie_le);
      return x < y ? 1 : x > y ? -1 : 0;
    });
}

// The search line of a record is built once per stored state: records are
// replaced, never mutated, so the object is a sound cache key.
const searchLines = new WeakMap<object, string>();

/** Every property of the record, envelope included, as folded text joined by spaces. */
export function searchLine(record: RecordValues): string {
  let line = searchLines.get(record);
  if (line === undefined) {
    line = fold(Object.values(record).map(asText).join(' '));
    searchLines.set(record, line);
  }
  return line;
}

export interface ListQuery {
  search: string;
  filter: string;
  column: string;
  direction: SortDirection;
}

const collator = new Intl.Collator('fr');
const FRENCH_DATE = /^(\d{2})\/(\d{2})\/(\d{4})$/;

/** A date "JJ/MM/AAAA" as "AAAA-MM-JJ" for sorting; any other value as it is. */
export function dateSortKey(value: unknown): string {
  const text = asText(value);
  const m = FRENCH_DATE.exec(text);
  return m ? `${m[3]}-${m[2]}-${m[1]}` : text;
}

/**
 * Width of a list column on a wide screen, by the kind of its content: amounts,
 * numbers, dates, codes and statuses take what they need ("1 234 567 FCFA",
 * "26/11/2026", a code behind its "EXEMPLE" badge); other text columns (names,
 * appliances, designations) share the width left (undefined).
 */
export function columnWidth(field: Pick<FieldDefinition, 'cle' | 'type'>): string | undefined {
  if (isMoneyField(field)) return '8.5em';
  if (field.type === 'entier' || field.type === 'calcule') return '6em';
  if (field.type === 'date') return '8.5em';
  if (field.type === 'statut') return '13em';
  if (/^(code|ref|reference|numero|num|matricule)(_|$)/i.test(field.cle)) return '11em';
  return undefined;
}

/** True when the column sorts by number: amounts, integers and computed values. */
function sortsAsNumber(field: FieldDefinition): boolean {
  return isMoneyField(field) || field.type === 'entier' || field.type === 'calcule';
}

/**
 * Sorts stably by one column: numbers by value (unreadable as 0), dates as
 * AAAA-MM-JJ, other values under French collation.
 */
export function sortRecords<T extends RecordValues>(
  records: readonly T[],
  module: ModuleDefinition,
  column: string,
  direction: SortDirection,
): T[] {
  const out = [...records];
  if (!column) return out;
  const field = fieldByKey(module, column);
  const factor = direction === 'asc' ? 1 : -1;
  if (field && sortsAsNumber(field)) {
    const keys = new Map(out.map((r) => [r, valueOrZero(r[column])]));
    return out.sort((a, b) => factor * (keys.get(a)! - keys.get(b)!));
  }
  if (field?.type === 'date') {
    const keys = new Map(out.map((r) => [r, dateSortKey(r[column])]));
    return out.sort((a, b) => {
      const x = keys.get(a)!;
      const y = keys.get(b)!;
      return factor * (x < y ? -1 : x > y ? 1 : 0);
    });
  }
  return out.sort((a, b) => factor * collator.compare(asText(a[column]), asText(b[column])));
}

/** The displayed records: status filter, then search, then sort. */
export function displayedRecords<T extends RecordValues>(
  loaded: readonly T[],
  module: ModuleDefinition,
  query: ListQuery,
): T[] {
  let out: T[] = [...loaded];
  if (query.filter && query.filter !== ALL_STATUSES) {
    const key = statusField(module).cle;
    out = out.filter((r) => asText(r[key]) === query.filter);
  }
  const needle = fold(query.search ?? '');
  if (needle) out = out.filter((r) => searchLine(r).includes(needle));
  return sortRecords(out, module, query.column, query.direction);
}

/** A click on a header: the sort column flips its direction; another column sorts ascending. */
export function nextSort(current: { column: string; direction: SortDirection }, column: string) {
  if (current.column === column) return { column, direction: current.direction === 'asc' ? 'desc' : 'asc' } as const;
  return { column, direction: 'asc' } as const;
}

const isExample = (r: RecordValues) => r.est_exemple === true;

/** True when there is at least one displayed record and every one is an example. */
export function onlyExamples(displayed: readonly RecordValues[]): boolean {
  return displayed.length > 0 && displayed.every(isExample);
}

/**
 * Key figures over the displayed real records; over the examples when the
 * list displays nothing else.
 */
export function listKeyFigures(module: ModuleDefinition, displayed: readonly RecordValues[]): KeyFigureValue[] {
  const base = onlyExamples(displayed) ? displayed : displayed.filter((r) => !isExample(r));
  return computeKeyFigures(module, base);
}

/** "3 éléments (exemples) · Lecture seule". */
export function countLine(displayed: readonly RecordValues[], canWrite: boolean): string {
  const n = displayed.length;
  return (
    `${n} élément${n > 1 ? 's' : ''}` +
    (onlyExamples(displayed) ? ' (exemples)' : '') +
    (canWrite ? '' : ' · Lecture seule')
  );
}

export type StatusColour = 'vert' | 'orange' | 'rouge' | 'gris' | null;

const COLOUR_RULES: [readonly string[], StatusColour][] = [
  [['pay', 'valid', 'term', 'actif', 'service', 'confirm'], 'vert'],
  [['attent', 'cours', 'bas', 'planif', 'garage', 'suivi'], 'orange'],
  [['annul', 'rejet', 'retard', 'suspend'], 'rouge'],
  [['archiv'], 'gris'],
];

/** The badge colour of a status value, by the first rule that matches its lower-cased text. */
export function statusColour(value: unknown): StatusColour {
  const text = asText(value).toLowerCase();
  for (const [parts, colour] of COLOUR_RULES) if (parts.some((p) => text.includes(p))) return colour;
  return null;
}

const DISPLAY_KEYS = [
  'numero_evenement',
  'numero_contrat',
  'immatriculation',
  'nom_complet',
  'designation',
  'libelle',
  'numero_dossier',
  'code_client',
  'code_produit',
  'reference_article',
  'numero',
];

/**
 * The name of a record in titles and dialogs: the first set of the usual
 * naming fields; else the first field whose key begins with "numero",
 * "reference" or "code"; else the id. The id is deliberately not one of the
 * naming fields: every record has one, so it would hide the reference codes.
 */
export function displayKey(record: RecordValues, module?: ModuleDefinition): string {
  for (const k of DISPLAY_KEYS) {
    const v = asText(record[k]).trim();
    if (v) return v;
  }
  const keys = [...(module?.champs.map((f) => f.cle) ?? []), ...Object.keys(record)];
  for (const k of keys) {
    if (/^(?:numero|reference|code)/.test(k)) {
      const v = asText(record[k]).trim();
      if (v) return v;
    }
  }
  return asText(record.id);
}

// ---------------------------------------------------------------------------
// Phone table

const MOBILE_MONEY_PARTS = [
  'montant',
  'solde',
  'total',
  'verse',
  'attendu',
  'arriere',
  'avance',
  'cout',
  'prix',
  'part_',
];

/** Money column of the phone table. */
export function isMobileMoneyField(field: FieldDefinition): boolean {
  if (field.type === 'montant') return true;
  const k = field.cle.toLowerCase();
  return (
    field.type === 'calcule' &&
    MOBILE_MONEY_PARTS.some((p) => k.includes(p)) &&
    !k.includes('moyenne') &&
    !k.includes('pct')
  );
}

/** The three columns of the phone table, chosen from the list columns. */
export function mobileColumns(module: ModuleDefinition): string[] {
  const cols = module.colonnes;
  const field = (k: string) => fieldByKey(module, k);
  const statusCol = cols.find((k) => field(k)?.type === 'statut');
  const moneyCol = cols.slice(1).find((k) => {
    const f = field(k);
    return f ? isMobileMoneyField(f) : false;
  });
  const room = statusCol ? 2 : 3;
  const chosen = [cols[0]];
  for (const k of cols.slice(1)) {
    if (chosen.length >= room) break;
    if (k === statusCol || k === moneyCol) continue;
    chosen.push(k);
  }
  if (moneyCol) {
    if (chosen.length < room) chosen.push(moneyCol);
    else chosen[chosen.length - 1] = moneyCol;
  }
  if (statusCol) chosen.push(statusCol);
  return chosen;
}

const MOBILE_LABEL_RULES: [(l: string) => boolean, string][] = [
  [(l) => l.startsWith('immatriculation'), 'Véhicule'],
  [(l) => l.startsWith('numero') || l.includes('n°'), 'Réf.'],
  [(l) => l.startsWith('categorie'), 'Cat.'],
  [(l) => l.startsWith('conducteur'), 'Conducteur'],
  [(l) => l.startsWith('statut'), 'Statut'],
  [(l) => l.startsWith('date'), 'Date'],
  [(l) => l.startsWith('montant reellement verse'), 'Versé'],
  [(l) => l.startsWith('montant attendu'), 'Attendu'],
  [(l) => l.startsWith('reste a verser') || l.includes('arrier'), 'Arriéré'],
  [(l) => l.startsWith('solde'), 'Solde'],
  [(l) => l.startsWith('cout total'), 'Coût'],
  [(l) => l.startsWith('montant'), 'Montant'],
  [(l) => l.startsWith('prix'), 'Prix'],
];

/** Header of a phone-table column, made from the field's label. */
export function mobileShortLabel(labelText: string): string {
  const label = labelText
    .replace(/\([^()]*\)/g, '')
    .replace(/\s{2,}/g, ' ')
    .trim();
  const folded = fold(label);
  for (const [test, short] of MOBILE_LABEL_RULES) if (test(folded)) return short;
  if (label.length <= 13) return label;
  const first = label.split(/\s+/)[0];
  if (first.length >= 4 && first.length <= 13) return first;
  return label.slice(0, 12);
}

export type CellAlign = 'left' | 'center' | 'right';

/** Alignment of a phone-table column. */
export function mobileAlign(field: FieldDefinition): CellAlign {
  if (isMobileMoneyField(field) || field.type === 'entier') return 'right';
  if (field.type === 'statut' || field.type === 'date') return 'center';
  return 'left';
}

/** Sum of one column for the totals row: non-numeric values skipped, rounded to two decimals. */
export function columnTotal(records: readonly RecordValues[], key: string): number {
  let sum = 0;
  for (const r of records) {
    const v = r[key];
    if (v === '' || v === null || v === undefined || typeof v === 'boolean') continue;
    const n = Number(v);
    if (Number.isFinite(n)) sum += n;
  }
  return Math.round(sum * 100) / 100;
}

// ---------------------------------------------------------------------------
// Cells and selection

/** A value as the list and the record sheet show it: money as money text, else as text. */
export function cellText(field: FieldDefinition | undefined, value: unknown, currency: string): string {
  if (field && isMoneyField(field)) return moneyText(value, currency);
  return asText(value);
}

/** The selection kept to the ids still displayed. */
export function trimSelection(selected: ReadonlySet<string>, displayedIds: readonly string[]): Set<string> {
  const shown = new Set(displayedIds);
  const kept = new Set<string>();
  for (const id of selected) if (shown.has(id)) kept.add(id);
  return kept.size === selected.size ? (selected as Set<string>) : kept;
}

/** The header box is ticked when every displayed id (at least one) is selected. */
export function allSelected(selected: ReadonlySet<string>, displayedIds: readonly string[]): boolean {
  return displayedIds.length > 0 && displayedIds.every((id) => selected.has(id));
}

/** The selected ids in displayed order. */
export function selectedInOrder(selected: ReadonlySet<string>, displayed: readonly RecordValues[]): string[] {
  return displayed.map((r) => asText(r.id)).filter((id) => selected.has(id));
}

/** An item of the record sheet spans the full width for notes and long values. */
export function sheetItemFullWidth(field: FieldDefinition, shown: string): boolean {
  return field.type === 'textarea' || shown.length > 26;
}

// ---------------------------------------------------------------------------
// Record summary for WhatsApp

/** The record as a WhatsApp message: a bold title line, then one line per filled field. */
export function recordSummary(
  module: ModuleDefinition,
  record: RecordValues,
  organisationName: string,
  currency: string,
): string {
  const lines = [`*${organisationName} — ${module.objetCentral}*`];
  for (const f of module.champs) {
    const raw = record[f.cle];
    if (asText(raw).trim() === '') continue;
    lines.push(`- ${f.libelle} : ${isMoneyField(f) ? moneyText(raw, currency) : asText(raw)}`);
  }
  return lines.join('\n');
}

/**
 * A WhatsApp link with the text filled in and no recipient: the user picks the
 * chat, so a customer's details never go to a fixed number.
 */
export function whatsappLink(text: string): string {
  return `https://wa.me/?text=${encodeURIComponent(text)}`;
}
