// The window-session marker and the automatic-lock rules of the owner's device.
import { type KeyValueStore, sessionStore } from '../data/storage';

export const SESSION_KEY = 'kovari-session-uid';

/** 15 minutes: inactivity and background limit of the owner's device. */
export const LOCK_DELAY_MS = 900_000;
/** Period of the session watch. */
export const WATCH_PERIOD_MS = 15_000;

export const REASON_START = 'Saisissez votre code PIN à 6 chiffres pour accéder à vos données locales.';
export const REASON_MANUAL = 'Session verrouillée manuellement.';
export const REASON_IDLE = "Verrouillage automatique après 15 minutes d'inactivité.";
export const REASON_BACKGROUND = 'Verrouillage automatique après 15 minutes en arrière-plan.';

/** True when an instant is remembered and at least `limite` ms have passed since it. */
export function delayElapsed(instant: number | null | undefined, maintenant: number, limite = LOCK_DELAY_MS): boolean {
  return typeof instant === 'number' && Number.isFinite(instant) && maintenant - instant >= limite;
}

export function readSessionMarker(store: KeyValueStore = sessionStore): string | null {
  const value = store.getItem(SESSION_KEY);
  return value && value.trim() !== '' ? value : null;
}

export function writeSessionMarker(id: string, store: KeyValueStore = sessionStore): void {
  store.setItem(SESSION_KEY, id);
}

export function clearSessionMarker(store: KeyValueStore = sessionStore): void {
  store.removeItem(SESSION_KEY);
}

/** The periodic check: the lock reason when the inactivity limit is reached, else null. */
export function idleCheck(derniereActivite: number, maintenant: number): string | null {
  return delayElapsed(derniereActivite, maintenant) ? REASON_IDLE : null;
}

/**
 * The window becomes visible again: the lock reason when it stayed hidden for
 * the limit or longer, else null (and the caller forgets the hidden instant).
 */
export function foregroundCheck(cacheDepuis: number | null, maintenant: number): string | null {
  return delayElapsed(cacheDepuis, maintenant) ? REASON_BACKGROUND : null;
}
