/**
 * The module catalogue and the operations every register shares: look-ups,
 * default values of a new record, computed fields and key figures.
 * Module-specific behaviour lives only in the data of catalogueModules.ts.
 */
import { MODULES } from './catalogueModules';
import type {
  FieldDefinition,
  KeyFigureValue,
  ModuleDefinition,
  ModuleId,
  ModuleTableName,
  RecordValues,
} from './catalogueTypes';
import { today } from './dates';

export type * from './catalogueTypes';
export { PAYMENT_MODES, MODULES } from './catalogueModules';
export { kpiReading, valueOrZero } from './readings';

/** Module ids in catalogue order. */
export const MODULE_IDS: readonly ModuleId[] = MODULES.map((m) => m.id);

/** Module table names in catalogue order. */
export const MODULE_TABLES: readonly ModuleTableName[] = MODULES.map((m) => m.table);

/** The module with this id, or undefined. */
export function moduleById(id: string): ModuleDefinition | undefined {
  return MODULES.find((m) => m.id === id);
}

/** The module whose records live in this table, or undefined. */
export function moduleByTable(table: string): ModuleDefinition | undefined {
  return MODULES.find((m) => m.table === table);
}

/** True for the five module table names. */
export function isModuleTable(table: unknown): table is ModuleTableName {
  return typeof table === 'string' && MODULE_TABLES.includes(table as ModuleTableName);
}

/** The field of a module with this key, or undefined. */
export function fieldByKey(module: ModuleDefinition, key: string): FieldDefinition | undefined {
  return module.champs.find((f) => f.cle === key);
}

/** The module's one `statut` field. */
export function statusField(module: ModuleDefinition): FieldDefinition {
  const f = module.champs.find((c) => c.type === 'statut');
  if (!f) throw new Error(`Module ${module.id} sans champ statut`);
  return f;
}

const MONEY_KEY_PARTS = ['total', 'reste', 'valeur', 'montant', 'cout', 'recette'];

/**
 * A money field is a `montant` field, or a `calcule` field whose key names an
 * amount. So `marge_unitaire` is not one and shows as a bare number.
 */
export function isMoneyField(field: Pick<FieldDefinition, 'cle' | 'type'>): boolean {
  if (field.type === 'montant') return true;
  return field.type === 'calcule' && MONEY_KEY_PARTS.some((p) => field.cle.includes(p));
}

const NO_CODES: ReadonlySet<string> = new Set();

/**
 * The code of a `code` rule: prefix + the last four digits of the time in
 * milliseconds. When that code is already taken, the next free four-digit
 * number after it (9999 wraps to 0000); only when all ten thousand are taken,
 * five digits, and so on. Codes already given out never change.
 */
export function codeFor(prefix: string, now: Date = new Date(), taken: ReadonlySet<string> = NO_CODES): string {
  const clock = String(now.getTime()).padStart(16, '0');
  for (let width = 4; ; width++) {
    const size = 10 ** width;
    const start = Number(clock.slice(-width));
    for (let i = 0; i < size; i++) {
      const code = prefix + String((start + i) % size).padStart(width, '0');
      if (!taken.has(code)) return code;
    }
  }
}

/** The values of `field` already given out in `records`, as text. */
export function takenCodes(field: Pick<FieldDefinition, 'cle'>, records: readonly RecordValues[]): Set<string> {
  const taken = new Set<string>();
  for (const r of records) {
    const v = r[field.cle];
    if (v !== undefined && v !== null && v !== '') taken.add(String(v).trim());
  }
  return taken;
}

/**
 * Default values of a new record, field by field: the `auto` rule; else today
 * for a date; else the first option of a list; else the empty text.
 */
export function defaultValues(module: ModuleDefinition, now: Date = new Date()): RecordValues {
  const values: RecordValues = {};
  for (const f of module.champs) values[f.cle] = defaultValue(f, now);
  return values;
}

/** Default value of one field (see {@link defaultValues}); a code avoids the `taken` ones. */
export function defaultValue(field: FieldDefinition, now: Date = new Date(), taken?: ReadonlySet<string>): string {
  if (field.auto?.regle === 'code') return codeFor(field.auto.prefixe, now, taken);
  if (field.auto?.regle === 'aujourdhui') return today(now);
  if (field.type === 'date') return today(now);
  if ((field.type === 'select' || field.type === 'statut') && field.options?.length) {
    return field.options[0];
  }
  return '';
}

/**
 * A copy of the record with every `calcule` field recomputed, in field order
 * (a later formula sees the earlier results). Other properties pass through.
 */
export function computeFields<T extends RecordValues>(module: ModuleDefinition, record: T): T {
  const out: RecordValues = { ...record };
  for (const f of module.champs) {
    if (f.type === 'calcule' && f.calcule) out[f.cle] = f.calcule(out);
  }
  return out as T;
}

/** The module's key figures over a list of records, in `indicateurs` order. */
export function computeKeyFigures(module: ModuleDefinition, records: readonly RecordValues[]): KeyFigureValue[] {
  return module.indicateurs.map((k) => ({
    libelle: k.libelle,
    estMontant: k.estMontant,
    valeur: k.formule(records),
  }));
}
