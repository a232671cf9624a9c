// Document layout preferences kept on this device (localStorage), outside the
// record database: the A4 orientation per kind of document, and per module the
// alignment and spacing of its list table's cells. Both are read by the list
// table, the documents and the settings screen. Stored JSON is outside input: it
// is cleaned on every read, and stored keys only ever land in maps without a
// prototype, so a key such as "__proto__" stays a plain key.
import { localStore, readJson, writeJson, type KeyValueStore } from './storage';

// ---------------------------------------------------------------- orientation

export type Orientation = 'portrait' | 'landscape';
export type OrientationKind = 'fiche' | 'liste' | 'vierge' | 'contrat';
export type OrientationPrefs = Record<OrientationKind | 'derniere', Orientation>;

export const ORIENTATION_KEY = 'kovari-doc-orientation-v1';

const ORIENTATION_FIELDS = ['fiche', 'liste', 'vierge', 'contrat', 'derniere'] as const;

/** Lists and blank forms read best across the page; everything else upright. */
export function recommendedOrientation(kind: string): Orientation {
  return kind === 'liste' || kind === 'vierge' ? 'landscape' : 'portrait';
}

export function defaultOrientations(): OrientationPrefs {
  return { fiche: 'portrait', liste: 'landscape', vierge: 'landscape', contrat: 'portrait', derniere: 'portrait' };
}

export function isOrientation(value: unknown): value is Orientation {
  return value === 'portrait' || value === 'landscape';
}

export const ORIENTATION_LABELS: Readonly<Record<Orientation, string>> = {
  portrait: 'Portrait (A4 vertical)',
  landscape: 'Paysage (A4 horizontal)',
};

/** "Portrait" or "Paysage". */
export function orientationWord(o: Orientation): string {
  return o === 'landscape' ? 'Paysage' : 'Portrait';
}

/** Each stored field is kept only when it is exactly one of the two orientations. */
export function cleanOrientations(stored: unknown): OrientationPrefs {
  const prefs = defaultOrientations();
  if (!stored || typeof stored !== 'object' || Array.isArray(stored)) return prefs;
  for (const field of ORIENTATION_FIELDS) {
    const value = Object.prototype.hasOwnProperty.call(stored, field)
      ? (stored as Record<string, unknown>)[field]
      : undefined;
    if (isOrientation(value)) prefs[field] = value;
  }
  return prefs;
}

export function readOrientations(store: KeyValueStore = localStore): OrientationPrefs {
  return cleanOrientations(readJson(store, ORIENTATION_KEY));
}

export function readOrientation(kind: OrientationKind, store: KeyValueStore = localStore): Orientation {
  return readOrientations(store)[kind];
}

/** Remembers the orientation of a kind (and as the latest choice); the whole object is written back. */
export function rememberOrientation(
  kind: OrientationKind,
  orientation: Orientation,
  store: KeyValueStore = localStore,
): OrientationPrefs {
  const prefs = { ...readOrientations(store), [kind]: orientation, derniere: orientation };
  writeJson(store, ORIENTATION_KEY, prefs);
  return prefs;
}

export function resetOrientations(store: KeyValueStore = localStore): OrientationPrefs {
  store.removeItem(ORIENTATION_KEY);
  return defaultOrientations();
}

// ------------------------------------------------------------ table alignment

export type Horizontal = 'left' | 'center' | 'right';
export type Vertical = 'top' | 'middle' | 'bottom';
export type Density = 'compact' | 'normal' | 'confort';

export interface CellAlignment {
  h?: Horizontal;
  v?: Vertical;
  pad?: Density;
}

export type ResolvedAlignment = Required<CellAlignment>;

/** A map without a prototype: any stored key is a plain key. */
export type BareMap<T> = Record<string, T>;

export interface ModuleLayout {
  densiteGlobale: Density;
  colonnes: BareMap<CellAlignment>;
  cellules: BareMap<CellAlignment>;
}

export const ALIGNMENT_KEY = 'kovari-table-align-v1';
/** Row key of a header cell. */
export const HEADER_ROW = '__header__';

const HORIZONTALS: readonly Horizontal[] = ['left', 'center', 'right'];
const VERTICALS: readonly Vertical[] = ['top', 'middle', 'bottom'];
export const DENSITIES: readonly Density[] = ['compact', 'normal', 'confort'];

/** CSS padding of each density, on screen and in the HTML print. */
export const DENSITY_CSS: Readonly<Record<Density, string>> = {
  compact: '6px 9px',
  normal: '10px 12px',
  confort: '14px 16px',
};

export function isDensity(value: unknown): value is Density {
  return (DENSITIES as readonly unknown[]).includes(value);
}

export function bareMap<T>(): BareMap<T> {
  return Object.create(null) as BareMap<T>;
}

export function cellKey(rowKey: string, columnKey: string): string {
  return `${rowKey}::${columnKey}`;
}

export function defaultLayout(): ModuleLayout {
  return { densiteGlobale: 'normal', colonnes: bareMap(), cellules: bareMap() };
}

const isPlainObject = (value: unknown): value is Record<string, unknown> =>
  !!value && typeof value === 'object' && !Array.isArray(value);

/** An alignment record with only its valid fields; null when none is left. */
export function cleanAlignment(value: unknown): CellAlignment | null {
  if (!isPlainObject(value)) return null;
  const own = (k: string) => (Object.prototype.hasOwnProperty.call(value, k) ? value[k] : undefined);
  const out: CellAlignment = {};
  const h = own('h');
  const v = own('v');
  const pad = own('pad');
  if ((HORIZONTALS as readonly unknown[]).includes(h)) out.h = h as Horizontal;
  if ((VERTICALS as readonly unknown[]).includes(v)) out.v = v as Vertical;
  if (isDensity(pad)) out.pad = pad;
  return Object.keys(out).length > 0 ? out : null;
}

function cleanAlignmentMap(value: unknown): BareMap<CellAlignment> {
  const map = bareMap<CellAlignment>();
  if (!isPlainObject(value)) return map;
  for (const key of Object.keys(value)) {
    const cleaned = cleanAlignment(value[key]);
    if (cleaned) map[key] = cleaned;
  }
  return map;
}

export function cleanLayout(value: unknown): ModuleLayout {
  if (!isPlainObject(value)) return defaultLayout();
  const own = (k: string) => (Object.prototype.hasOwnProperty.call(value, k) ? value[k] : undefined);
  const density = own('densiteGlobale');
  return {
    densiteGlobale: isDensity(density) ? density : 'normal',
    colonnes: cleanAlignmentMap(own('colonnes')),
    cellules: cleanAlignmentMap(own('cellules')),
  };
}

/** The whole stored map, module id to raw record, in a map without a prototype. */
function readAllLayouts(store: KeyValueStore): BareMap<unknown> {
  const stored = readJson(store, ALIGNMENT_KEY);
  const map = bareMap<unknown>();
  if (isPlainObject(stored)) for (const key of Object.keys(stored)) map[key] = stored[key];
  return map;
}

export function readLayout(moduleId: string, store: KeyValueStore = localStore): ModuleLayout {
  const all = readAllLayouts(store);
  return moduleId in all ? cleanLayout(all[moduleId]) : defaultLayout();
}

export function saveLayout(moduleId: string, layout: ModuleLayout, store: KeyValueStore = localStore): ModuleLayout {
  const cleaned = cleanLayout(layout);
  const all = readAllLayouts(store);
  all[moduleId] = cleaned;
  writeJson(store, ALIGNMENT_KEY, all);
  return cleaned;
}

export function resetLayout(moduleId: string, store: KeyValueStore = localStore): ModuleLayout {
  return saveLayout(moduleId, defaultLayout(), store);
}

function merged(map: BareMap<CellAlignment>, key: string, settings: CellAlignment): BareMap<CellAlignment> {
  const next = bareMap<CellAlignment>();
  for (const k of Object.keys(map)) next[k] = map[k];
  next[key] = { ...(key in map ? map[key] : {}), ...settings };
  return next;
}

export function setCell(
  layout: ModuleLayout,
  rowKey: string,
  columnKey: string,
  settings: CellAlignment,
): ModuleLayout {
  return { ...layout, cellules: merged(layout.cellules, cellKey(rowKey, columnKey), settings) };
}

export function setColumn(layout: ModuleLayout, columnKey: string, settings: CellAlignment): ModuleLayout {
  return { ...layout, colonnes: merged(layout.colonnes, columnKey, settings) };
}

export function setDensity(layout: ModuleLayout, density: Density): ModuleLayout {
  return { ...layout, densiteGlobale: density };
}

const NUMERIC_TYPES = ['montant', 'decimal', 'entier'];
const COMPUTED_NUMERIC_PARTS = [
  'total',
  'reste',
  'valeur',
  'montant',
  'cout',
  'recette',
  'solde',
  'net',
  'brut',
  'prix',
  'part',
  'ecart',
  'arriere',
  'avance',
  'moyenne',
  'note',
  'taux',
  'qte',
  'quantite',
  'nb',
  'nombre',
];
const OTHER_NUMERIC_PARTS = [
  'montant',
  'prix',
  'total',
  'reste',
  'solde',
  'tarif',
  'cout',
  'recette',
  'salaire',
  'frais',
  'ecolage',
  'acompte',
  'versement',
  'qte',
  'quantite',
  'moyenne',
];
const CENTRED_PREFIXES = [
  'code',
  'ref',
  'reference',
  'numero',
  'num',
  'matricule',
  'immatriculation',
  'prefixe',
  'identifiant',
];

/** Figures to the right; dates, statuses and codes centred; the rest to the left. */
export function defaultHorizontal(columnKey: string, fieldType: string | undefined): Horizontal {
  const type = (fieldType ?? '').toLowerCase();
  const key = columnKey.toLowerCase();
  const trimmed = key.trim();
  if (NUMERIC_TYPES.includes(type)) return 'right';
  const parts = type === 'calcule' ? COMPUTED_NUMERIC_PARTS : OTHER_NUMERIC_PARTS;
  if (parts.some((p) => key.includes(p))) return 'right';
  if (type === 'date' || type === 'statut') return 'center';
  if (CENTRED_PREFIXES.some((p) => trimmed.startsWith(p))) return 'center';
  if (/^id(?![a-z0-9_])/.test(trimmed)) return 'center';
  if (['date', 'statut', 'etat'].some((p) => key.includes(p))) return 'center';
  return 'left';
}

/** Cell setting, else column setting, else the default of the column. */
export function resolveAlignment(
  layout: ModuleLayout,
  rowKey: string,
  columnKey: string,
  fieldType: string | undefined,
): ResolvedAlignment {
  const ck = cellKey(rowKey, columnKey);
  const cell = ck in layout.cellules ? layout.cellules[ck] : {};
  const column = columnKey in layout.colonnes ? layout.colonnes[columnKey] : {};
  return {
    h: cell.h ?? column.h ?? defaultHorizontal(columnKey, fieldType),
    v: cell.v ?? column.v ?? 'middle',
    pad: cell.pad ?? column.pad ?? layout.densiteGlobale ?? 'normal',
  };
}

/**
 * Number of custom settings: cell settings, column settings, and 1 for a
 * density other than "normal". With `existingIds`, a cell setting of a record
 * that no longer exists is not counted (header cells always are).
 */
export function countSettings(layout: ModuleLayout, existingIds?: ReadonlySet<string>): number {
  let cells = 0;
  for (const key of Object.keys(layout.cellules)) {
    const row = key.slice(0, Math.max(0, key.indexOf('::')));
    if (!existingIds || row === HEADER_ROW || existingIds.has(row)) cells++;
  }
  return cells + Object.keys(layout.colonnes).length + (layout.densiteGlobale !== 'normal' ? 1 : 0);
}
