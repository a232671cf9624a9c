/**
 * The record form's rules, without the view: opening values, drafts of new
 * records, live computed values, validation and the record handed to the save.
 */
import { computeFields, defaultValue, takenCodes, type ModuleDefinition, type RecordValues } from '../data/catalogue';
import { validateDate } from '../data/dates';

import type { KeyValueStore } from '../data/storage';

/** The key-value store that keeps drafts; every call may fail. */
export type DraftStore = KeyValueStore;

/** "kovari-draft-{module id}-op", or "-form" in training mode. */
export function draftKey(moduleId: string, training: boolean): string {
  return `kovari-draft-${moduleId}-${training ? 'form' : 'op'}`;
}

/** The stored draft, or null when absent or unreadable. */
export function readDraft(store: DraftStore, key: string): RecordValues | null {
  try {
    const text = store.getItem(key);
    if (!text) return null;
    const value: unknown = JSON.parse(text);
    return typeof value === 'object' && value !== null && !Array.isArray(value) ? (value as RecordValues) : null;
  } catch {
    return null;
  }
}

/** Stores the raw values of a new form (computed fields left out); failures are ignored. */
export function writeDraft(store: DraftStore, key: string, module: ModuleDefinition, values: RecordValues): void {
  const raw: RecordValues = {};
  for (const f of module.champs) if (f.type !== 'calcule' && values[f.cle] !== undefined) raw[f.cle] = values[f.cle];
  try {
    store.setItem(key, JSON.stringify(raw));
  } catch {
    /* the form works without a draft */
  }
}

export function removeDraft(store: DraftStore, key: string): void {
  try {
    store.removeItem(key);
  } catch {
    /* ignored */
  }
}

const isBlank = (v: unknown) => v === undefined || v === null || String(v).trim() === '';

/**
 * Values of a new form: the draft's, else each field's default. A code is
 * proposed among those that no record of `existing` holds; a draft's code that
 * another record took since is proposed afresh.
 */
export function newFormValues(
  module: ModuleDefinition,
  draft: RecordValues | null,
  now: Date = new Date(),
  existing: readonly RecordValues[] = [],
): RecordValues {
  const values: RecordValues = {};
  for (const f of module.champs) {
    if (f.type === 'calcule') continue;
    const taken = f.auto?.regle === 'code' ? takenCodes(f, existing) : undefined;
    const v = draft?.[f.cle];
    const blank = v === undefined || v === null || v === '';
    values[f.cle] = blank || taken?.has(String(v).trim()) ? defaultValue(f, now, taken) : v;
  }
  return values;
}

/** Values of a form opened on a record: each field's value (or empty) and the record's id. */
export function editFormValues(module: ModuleDefinition, record: RecordValues): RecordValues {
  const values: RecordValues = {};
  for (const f of module.champs) {
    if (f.type === 'calcule') continue;
    const v = record[f.cle];
    values[f.cle] = v === undefined || v === null ? '' : v;
  }
  values.id = record.id;
  return values;
}

/** The edited record's version, 1 when it has none. */
export function baseVersionOf(record: RecordValues): number {
  const n = Number(record.version_enregistrement);
  return Number.isFinite(n) && n >= 1 ? Math.trunc(n) : 1;
}

/** The values with every computed field recomputed: what the form shows and saves. */
export function computedValues(module: ModuleDefinition, values: RecordValues): RecordValues {
  return computeFields(module, values);
}

/** At most one message per field, checked on the computed values; empty when the form is valid. */
export function validateForm(module: ModuleDefinition, computed: RecordValues): Record<string, string> {
  const errors: Record<string, string> = {};
  for (const f of module.champs) {
    const v = computed[f.cle];
    if (f.obligatoire && isBlank(v)) {
      errors[f.cle] = `Le champ « ${f.libelle} » est obligatoire.`;
    } else if (f.type === 'date' && !isBlank(v)) {
      const check = validateDate(String(v));
      if (!check.ok) errors[f.cle] = check.message;
    } else if ((f.type === 'entier' || f.type === 'montant') && !isBlank(v) && Number(v) < 0) {
      errors[f.cle] = `Le champ « ${f.libelle} » ne peut pas être négatif.`;
    }
  }
  return errors;
}

/**
 * The record handed to the save: the computed values, never an example any
 * more, with the edited record's id, and an operation id fixed for this
 * opening of the form so that a repeated submit is applied once.
 */
export function recordToSave(
  computed: RecordValues,
  editId: string | null,
  opUuid: string,
  newId: string,
): RecordValues {
  return { ...computed, id: editId ?? newId, op_uuid: opUuid, est_exemple: false };
}
