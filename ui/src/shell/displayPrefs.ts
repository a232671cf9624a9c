// Form display preferences: the height of input fields and the gap between a
// label and its field, remembered per layout (phone or wider) and per account.
import { type KeyValueStore, localStore, readJson, writeJson } from '../data/storage';

export const DISPLAY_KEY = 'kovari-form-affichage';
export const PHONE_DISPLAY_KEY = 'kovari-form-affichage-android';

export const MIN_HEIGHT = 40;
export const MAX_HEIGHT = 56;
export const MIN_GAP = 2;
export const MAX_GAP = 16;

export interface DisplayPrefs {
  hauteurChampPx: number;
  espacementLibellePx: number;
  personnaliseParUtilisateur: boolean;
}

/** The record as written to storage. */
export interface StoredDisplayPrefs extends DisplayPrefs {
  versionSchema: 2;
}

export function displayKey(phone: boolean): string {
  return phone ? PHONE_DISPLAY_KEY : DISPLAY_KEY;
}

export function defaultValues(phone: boolean): { hauteurChampPx: number; espacementLibellePx: number } {
  return phone ? { hauteurChampPx: 40, espacementLibellePx: 2 } : { hauteurChampPx: 44, espacementLibellePx: 8 };
}

function clamp(value: number, min: number, max: number): number {
  return Math.min(max, Math.max(min, Math.round(value)));
}

/** A stored value read as a number; non-numeric, non-finite or zero gives the default. */
function numberOrDefault(value: unknown, defaut: number): number {
  const n = typeof value === 'number' ? value : typeof value === 'string' && value.trim() !== '' ? Number(value) : NaN;
  return Number.isFinite(n) && n !== 0 ? n : defaut;
}

export function clampHeight(h: number): number {
  return clamp(h, MIN_HEIGHT, MAX_HEIGHT);
}

export function clampGap(g: number): number {
  return clamp(g, MIN_GAP, MAX_GAP);
}

function saving(prefs: DisplayPrefs): StoredDisplayPrefs {
  return {
    hauteurChampPx: clampHeight(prefs.hauteurChampPx),
    espacementLibellePx: clampGap(prefs.espacementLibellePx),
    personnaliseParUtilisateur: prefs.personnaliseParUtilisateur,
    versionSchema: 2,
  };
}

function write(store: KeyValueStore, key: string, accountId: string | null | undefined, rec: StoredDisplayPrefs): void {
  writeJson(store, key, rec);
  if (accountId) writeJson(store, `${key}-${accountId}`, rec);
}

/**
 * Reads the preferences of the current layout: the account's record first, then
 * the device's, else the layout's defaults. In phone layout a stored record that
 * still holds the desktop defaults and was never personalised is rewritten to
 * the phone defaults.
 */
export function readDisplayPrefs(
  phone: boolean,
  accountId?: string | null,
  store: KeyValueStore = localStore,
): DisplayPrefs {
  const key = displayKey(phone);
  const defaults = defaultValues(phone);
  let stored: unknown = accountId ? readJson(store, `${key}-${accountId}`) : null;
  if (stored === null || typeof stored !== 'object') stored = readJson(store, key);
  if (stored === null || typeof stored !== 'object' || Array.isArray(stored)) {
    return { ...defaults, personnaliseParUtilisateur: false };
  }
  const rec = stored as Record<string, unknown>;
  const prefs: DisplayPrefs = {
    hauteurChampPx: clampHeight(numberOrDefault(rec.hauteurChampPx, defaults.hauteurChampPx)),
    espacementLibellePx: clampGap(numberOrDefault(rec.espacementLibellePx, defaults.espacementLibellePx)),
    personnaliseParUtilisateur: rec.personnaliseParUtilisateur === true,
  };
  if (phone && !prefs.personnaliseParUtilisateur && prefs.hauteurChampPx === 44 && prefs.espacementLibellePx === 8) {
    const rewritten: DisplayPrefs = {
      hauteurChampPx: 40,
      espacementLibellePx: 2,
      personnaliseParUtilisateur: false,
    };
    write(store, key, accountId, saving(rewritten));
    return rewritten;
  }
  return prefs;
}

/** Clamps and remembers the preferences for the layout (and the account, when one is current). */
export function storeDisplayPrefs(
  phone: boolean,
  prefs: DisplayPrefs,
  accountId?: string | null,
  store: KeyValueStore = localStore,
): DisplayPrefs {
  const rec = saving(prefs);
  write(store, displayKey(phone), accountId, rec);
  return {
    hauteurChampPx: rec.hauteurChampPx,
    espacementLibellePx: rec.espacementLibellePx,
    personnaliseParUtilisateur: rec.personnaliseParUtilisateur,
  };
}

/** Sets the two style variables on the document root. */
export function applyDisplayVariables(
  prefs: Pick<DisplayPrefs, 'hauteurChampPx' | 'espacementLibellePx'>,
  doc: Document | undefined = globalThis.document,
): void {
  const root = doc?.documentElement;
  if (!root) return;
  root.style.setProperty('--kovari-field-height', `${clampHeight(prefs.hauteurChampPx)}px`);
  root.style.setProperty('--kovari-label-gap', `${clampGap(prefs.espacementLibellePx)}px`);
}
