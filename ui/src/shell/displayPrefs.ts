// Form display preferences: the height of input fields and the gap between a
// label and its field, remembered per layout (phone or wider) and per account.
import { type KeyValueStore, localStore, readJson, writeJson } from '../data/storage';

export const CLE_AFFICHAGE = 'kovari-form-affichage';
export const CLE_AFFICHAGE_TELEPHONE = 'kovari-form-affichage-android';

export const HAUTEUR_MIN = 40;
export const HAUTEUR_MAX = 56;
export const ECART_MIN = 2;
export const ECART_MAX = 16;

export interface PreferencesAffichage {
  hauteurChampPx: number;
  espacementLibellePx: number;
  personnaliseParUtilisateur: boolean;
}

/** The record as written to storage. */
export interface EnregistrementAffichage extends PreferencesAffichage {
  versionSchema: 2;
}

export function cleAffichage(telephone: boolean): string {
  return telephone ? CLE_AFFICHAGE_TELEPHONE : CLE_AFFICHAGE;
}

export function valeursParDefaut(telephone: boolean): { hauteurChampPx: number; espacementLibellePx: number } {
  return telephone ? { hauteurChampPx: 40, espacementLibellePx: 2 } : { hauteurChampPx: 44, espacementLibellePx: 8 };
}

function borne(value: number, min: number, max: number): number {
  return Math.min(max, Math.max(min, Math.round(value)));
}

/** A stored value read as a number; non-numeric, non-finite or zero gives the default. */
function nombreOuDefaut(value: unknown, defaut: number): number {
  const n = typeof value === 'number' ? value : typeof value === 'string' && value.trim() !== '' ? Number(value) : NaN;
  return Number.isFinite(n) && n !== 0 ? n : defaut;
}

export function bornerHauteur(h: number): number {
  return borne(h, HAUTEUR_MIN, HAUTEUR_MAX);
}

export function bornerEcart(g: number): number {
  return borne(g, ECART_MIN, ECART_MAX);
}

function enregistrement(prefs: PreferencesAffichage): EnregistrementAffichage {
  return {
    hauteurChampPx: bornerHauteur(prefs.hauteurChampPx),
    espacementLibellePx: bornerEcart(prefs.espacementLibellePx),
    personnaliseParUtilisateur: prefs.personnaliseParUtilisateur,
    versionSchema: 2,
  };
}

function ecrire(
  store: KeyValueStore,
  key: string,
  accountId: string | null | undefined,
  rec: EnregistrementAffichage,
): void {
  writeJson(store, key, rec);
  if (accountId) writeJson(store, `${key}-${accountId}`, rec);
}

/**
 * Reads the preferences of the current layout: the account's record first, then
 * the device's, else the layout's defaults. In phone layout a stored record that
 * still holds the desktop defaults and was never personalised is rewritten to
 * the phone defaults.
 */
export function lirePreferencesAffichage(
  telephone: boolean,
  accountId?: string | null,
  store: KeyValueStore = localStore,
): PreferencesAffichage {
  const key = cleAffichage(telephone);
  const defauts = valeursParDefaut(telephone);
  let stored: unknown = accountId ? readJson(store, `${key}-${accountId}`) : null;
  if (stored === null || typeof stored !== 'object') stored = readJson(store, key);
  if (stored === null || typeof stored !== 'object' || Array.isArray(stored)) {
    return { ...defauts, personnaliseParUtilisateur: false };
  }
  const rec = stored as Record<string, unknown>;
  const prefs: PreferencesAffichage = {
    hauteurChampPx: bornerHauteur(nombreOuDefaut(rec.hauteurChampPx, defauts.hauteurChampPx)),
    espacementLibellePx: bornerEcart(nombreOuDefaut(rec.espacementLibellePx, defauts.espacementLibellePx)),
    personnaliseParUtilisateur: rec.personnaliseParUtilisateur === true,
  };
  if (
    telephone &&
    !prefs.personnaliseParUtilisateur &&
    prefs.hauteurChampPx === 44 &&
    prefs.espacementLibellePx === 8
  ) {
    const rewritten: PreferencesAffichage = {
      hauteurChampPx: 40,
      espacementLibellePx: 2,
      personnaliseParUtilisateur: false,
    };
    ecrire(store, key, accountId, enregistrement(rewritten));
    return rewritten;
  }
  return prefs;
}

/** Clamps and remembers the preferences for the layout (and the account, when one is current). */
export function memoriserPreferencesAffichage(
  telephone: boolean,
  prefs: PreferencesAffichage,
  accountId?: string | null,
  store: KeyValueStore = localStore,
): PreferencesAffichage {
  const rec = enregistrement(prefs);
  ecrire(store, cleAffichage(telephone), accountId, rec);
  return {
    hauteurChampPx: rec.hauteurChampPx,
    espacementLibellePx: rec.espacementLibellePx,
    personnaliseParUtilisateur: rec.personnaliseParUtilisateur,
  };
}

/** Sets the two style variables on the document root. */
export function appliquerVariablesAffichage(
  prefs: Pick<PreferencesAffichage, 'hauteurChampPx' | 'espacementLibellePx'>,
  doc: Document | undefined = globalThis.document,
): void {
  const root = doc?.documentElement;
  if (!root) return;
  root.style.setProperty('--kovari-field-height', `${bornerHauteur(prefs.hauteurChampPx)}px`);
  root.style.setProperty('--kovari-label-gap', `${bornerEcart(prefs.espacementLibellePx)}px`);
}
