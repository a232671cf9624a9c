// PIN lock: the start-up decision, the lock screen's account field and status
// texts, and the unlock attempt.
import { REASON_START } from './session';

/** The account fields the lock rules read (a `comptes` record). */
export interface AccessAccount {
  id: string;
  identifiant: string;
  nom_complet?: string;
  role?: string;
  actif?: boolean;
  sel_hex: string;
  pin_hash_hex: string;
}

export const MSG_EMPTY_IDENTIFIER = 'Sélectionnez ou saisissez votre identifiant.';
export const MSG_INCOMPLETE_PIN = 'Saisissez votre code PIN personnel à 6 chiffres.';
export const MSG_NOT_FOUND = 'Identifiant introuvable sur cet appareil.';
export const MSG_REVOKED = 'Ce compte a été révoqué par le Propriétaire.';
export const MSG_WRONG_PIN = 'Code PIN incorrect. Veuillez réessayer.';
export const DEFAULT_SUBTITLE = 'Session verrouillée — Déverrouillage local par PIN';

/** Accounts in the order of their `id`, as the store's primary key orders them. */
export function sortById<T extends { id: string }>(comptes: readonly T[]): T[] {
  return [...comptes].sort((a, b) => (a.id < b.id ? -1 : a.id > b.id ? 1 : 0));
}

export interface StartDecision<T> {
  courant: T | null;
  verrouille: boolean;
  raison: string;
}

/**
 * With accounts: the one named by the session marker when it exists and is
 * active opens unlocked; otherwise the first account is current and locked.
 */
export function startDecision<T extends { id: string; actif?: boolean }>(
  comptes: readonly T[],
  marqueur: string | null,
): StartDecision<T> {
  const tries = sortById(comptes);
  if (tries.length === 0) return { courant: null, verrouille: false, raison: '' };
  const marque = marqueur ? tries.find((c) => c.id === marqueur && c.actif === true) : undefined;
  if (marque) return { courant: marque, verrouille: false, raison: '' };
  return { courant: tries[0], verrouille: true, raison: REASON_START };
}

/** Keeps only digits and at most six of them. */
export function filterPin(text: string): string {
  return text.replace(/\D+/g, '').slice(0, 6);
}

export function isPinComplete(pin: string): boolean {
  return /^\d{6}$/.test(pin);
}

/** The status text under the six dots. */
export function pinStateText(pin: string, verification: boolean): string {
  if (verification) return 'Vérification sécurisée…';
  const n = filterPin(pin).length;
  if (n === 0) return 'Saisissez vos 6 chiffres';
  if (n < 6) return `${n} / 6 chiffres saisis`;
  return 'PIN complet — prêt à déverrouiller';
}

/** Active accounts offered by the list, in `id` order; a list only when more than one. */
export function offeredAccounts<T extends { id: string; actif?: boolean }>(comptes: readonly T[]): T[] {
  return sortById(comptes).filter((c) => c.actif === true);
}

export function initialIdentifier<T extends { id: string; actif?: boolean; identifiant: string }>(
  comptes: readonly T[],
): string {
  const tries = sortById(comptes);
  return (tries.find((c) => c.actif === true) ?? tries[0])?.identifiant ?? '';
}

export function accountLabel(c: { nom_complet?: string; identifiant: string }): string {
  return `${c.nom_complet ?? ''} (${c.identifiant})`;
}

export type CheckResult<T> = { ok: true; compte: T } | { ok: false; message: string };

/** Steps 1 to 4 of an unlock attempt: everything that needs no derivation. */
export function checkBeforeHash<T extends AccessAccount>(
  saisie: string,
  pin: string,
  comptes: readonly T[],
): CheckResult<T> {
  const identifiant = saisie.trim().toLowerCase();
  if (identifiant === '') return { ok: false, message: MSG_EMPTY_IDENTIFIER };
  if (!isPinComplete(pin)) return { ok: false, message: MSG_INCOMPLETE_PIN };
  const compte = sortById(comptes).find((c) => (c.identifiant ?? '').toLowerCase() === identifiant);
  if (!compte) return { ok: false, message: MSG_NOT_FOUND };
  if (compte.actif !== true) return { ok: false, message: MSG_REVOKED };
  return { ok: true, compte };
}

/**
 * A whole unlock attempt. `hacher` derives the secret hash of the PIN under the
 * account's salt; the comparison is exact on the hex text.
 */
export async function tryUnlock<T extends AccessAccount>(
  saisie: string,
  pin: string,
  comptes: readonly T[],
  hacher: (secret: string, selHex: string) => Promise<string>,
): Promise<CheckResult<T>> {
  const controle = checkBeforeHash(saisie, pin, comptes);
  if (!controle.ok) return controle;
  const hash = await hacher(pin, controle.compte.sel_hex);
  if (hash !== controle.compte.pin_hash_hex) return { ok: false, message: MSG_WRONG_PIN };
  return controle;
}
