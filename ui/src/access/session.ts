// The window-session marker and the automatic-lock rules of the owner's device.
import { type KeyValueStore, sessionStore } from '../data/storage';

export const CLE_SESSION = 'kovari-session-uid';

/** 15 minutes: inactivity and background limit of the owner's device. */
export const DELAI_VERROUILLAGE_MS = 900_000;
/** Period of the session watch. */
export const PERIODE_SURVEILLANCE_MS = 15_000;

export const RAISON_DEMARRAGE = 'Saisissez votre code PIN à 6 chiffres pour accéder à vos données locales.';
export const RAISON_MANUELLE = 'Session verrouillée manuellement.';
export const RAISON_INACTIVITE = "Verrouillage automatique après 15 minutes d'inactivité.";
export const RAISON_ARRIERE_PLAN = 'Verrouillage automatique après 15 minutes en arrière-plan.';

/** True when an instant is remembered and at least `limite` ms have passed since it. */
export function delaiEcoule(
  instant: number | null | undefined,
  maintenant: number,
  limite = DELAI_VERROUILLAGE_MS,
): boolean {
  return typeof instant === 'number' && Number.isFinite(instant) && maintenant - instant >= limite;
}

export function lireMarqueurSession(store: KeyValueStore = sessionStore): string | null {
  const value = store.getItem(CLE_SESSION);
  return value && value.trim() !== '' ? value : null;
}

export function ecrireMarqueurSession(id: string, store: KeyValueStore = sessionStore): void {
  store.setItem(CLE_SESSION, id);
}

export function effacerMarqueurSession(store: KeyValueStore = sessionStore): void {
  store.removeItem(CLE_SESSION);
}

/** The periodic check: the lock reason when the inactivity limit is reached, else null. */
export function controleInactivite(derniereActivite: number, maintenant: number): string | null {
  return delaiEcoule(derniereActivite, maintenant) ? RAISON_INACTIVITE : null;
}

/**
 * The window becomes visible again: the lock reason when it stayed hidden for
 * the limit or longer, else null (and the caller forgets the hidden instant).
 */
export function controleRetourPremierPlan(cacheDepuis: number | null, maintenant: number): string | null {
  return delaiEcoule(cacheDepuis, maintenant) ? RAISON_ARRIERE_PLAN : null;
}
