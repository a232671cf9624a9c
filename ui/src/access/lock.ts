// PIN lock: the start-up decision, the lock screen's account field and status
// texts, and the unlock attempt.
import { RAISON_DEMARRAGE } from './session';

/** The account fields the lock rules read (a `comptes` record). */
export interface CompteAcces {
  id: string;
  identifiant: string;
  nom_complet?: string;
  role?: string;
  actif?: boolean;
  sel_hex: string;
  pin_hash_hex: string;
}

export const MSG_IDENTIFIANT_VIDE = 'Sélectionnez ou saisissez votre identifiant.';
export const MSG_PIN_INCOMPLET = 'Saisissez votre code PIN personnel à 6 chiffres.';
export const MSG_INTROUVABLE = 'Identifiant introuvable sur cet appareil.';
export const MSG_REVOQUE = 'Ce compte a été révoqué par le Propriétaire.';
export const MSG_PIN_INCORRECT = 'Code PIN incorrect. Veuillez réessayer.';
export const SOUS_TITRE_DEFAUT = 'Session verrouillée — Déverrouillage local par PIN';

/** Accounts in the order of their `id`, as the store's primary key orders them. */
export function trierParId<T extends { id: string }>(comptes: readonly T[]): T[] {
  return [...comptes].sort((a, b) => (a.id < b.id ? -1 : a.id > b.id ? 1 : 0));
}

export interface DecisionDemarrage<T> {
  courant: T | null;
  verrouille: boolean;
  raison: string;
}

/**
 * With accounts: the one named by the session marker when it exists and is
 * active opens unlocked; otherwise the first account is current and locked.
 */
export function decisionDemarrage<T extends { id: string; actif?: boolean }>(
  comptes: readonly T[],
  marqueur: string | null,
): DecisionDemarrage<T> {
  const tries = trierParId(comptes);
  if (tries.length === 0) return { courant: null, verrouille: false, raison: '' };
  const marque = marqueur ? tries.find((c) => c.id === marqueur && c.actif === true) : undefined;
  if (marque) return { courant: marque, verrouille: false, raison: '' };
  return { courant: tries[0], verrouille: true, raison: RAISON_DEMARRAGE };
}

/** Keeps only digits and at most six of them. */
export function filtrerPin(text: string): string {
  return text.replace(/\D+/g, '').slice(0, 6);
}

export function estPinComplet(pin: string): boolean {
  return /^\d{6}$/.test(pin);
}

/** The status text under the six dots. */
export function texteEtatPin(pin: string, verification: boolean): string {
  if (verification) return 'Vérification sécurisée…';
  const n = filtrerPin(pin).length;
  if (n === 0) return 'Saisissez vos 6 chiffres';
  if (n < 6) return `${n} / 6 chiffres saisis`;
  return 'PIN complet — prêt à déverrouiller';
}

/** Active accounts offered by the list, in `id` order; a list only when more than one. */
export function comptesProposes<T extends { id: string; actif?: boolean }>(comptes: readonly T[]): T[] {
  return trierParId(comptes).filter((c) => c.actif === true);
}

export function identifiantInitial<T extends { id: string; actif?: boolean; identifiant: string }>(
  comptes: readonly T[],
): string {
  const tries = trierParId(comptes);
  return (tries.find((c) => c.actif === true) ?? tries[0])?.identifiant ?? '';
}

export function libelleCompte(c: { nom_complet?: string; identifiant: string }): string {
  return `${c.nom_complet ?? ''} (${c.identifiant})`;
}

export type ResultatControle<T> = { ok: true; compte: T } | { ok: false; message: string };

/** Steps 1 to 4 of an unlock attempt: everything that needs no derivation. */
export function controlerAvantHash<T extends CompteAcces>(
  saisie: string,
  pin: string,
  comptes: readonly T[],
): ResultatControle<T> {
  const identifiant = saisie.trim().toLowerCase();
  if (identifiant === '') return { ok: false, message: MSG_IDENTIFIANT_VIDE };
  if (!estPinComplet(pin)) return { ok: false, message: MSG_PIN_INCOMPLET };
  const compte = trierParId(comptes).find((c) => (c.identifiant ?? '').toLowerCase() === identifiant);
  if (!compte) return { ok: false, message: MSG_INTROUVABLE };
  if (compte.actif !== true) return { ok: false, message: MSG_REVOQUE };
  return { ok: true, compte };
}

/**
 * A whole unlock attempt. `hacher` derives the secret hash of the PIN under the
 * account's salt; the comparison is exact on the hex text.
 */
export async function tenterDeverrouillage<T extends CompteAcces>(
  saisie: string,
  pin: string,
  comptes: readonly T[],
  hacher: (secret: string, selHex: string) => Promise<string>,
): Promise<ResultatControle<T>> {
  const controle = controlerAvantHash(saisie, pin, comptes);
  if (!controle.ok) return controle;
  const hash = await hacher(pin, controle.compte.sel_hex);
  if (hash !== controle.compte.pin_hash_hex) return { ok: false, message: MSG_PIN_INCORRECT };
  return controle;
}
