// The rules of the join screen: the invitation code, the join answer, the
// login checks in their order and the login request. Pure, apart from the
// salt drawn for a first access (given by the caller).
import type { HttpResponse } from '../protocol';
import { isObject, textOrEmpty } from '../../data/values';

export const INVALID_CODE_MESSAGE = "Saisissez le code d'invitation à 6 chiffres fourni par le Propriétaire.";
export const REFUSED_CODE_MESSAGE = "Code d'invitation refusé par l'appareil maître.";
export const JOIN_NETWORK_MESSAGE = "Impossible de joindre l'appareil maître sur le réseau Wi-Fi local.";
export const EMPTY_IDENTIFIER_MESSAGE = 'Saisissez votre identifiant collaborateur.';
export const EMPTY_PIN_MESSAGE = 'Saisissez votre code PIN à 6 chiffres.';
export const ACCOUNT_NOT_FOUND_MESSAGE = "Compte collaborateur introuvable sur l'appareil maître.";
export const FIRST_ACCESS_DETECTED_MESSAGE =
  'Premier accès détecté : définissez votre nouveau mot de passe personnel et votre nouveau PIN à 6 chiffres ci-dessous.';
export const EMPTY_PASSWORD_MESSAGE = 'Saisissez votre mot de passe.';
export const SIGN_IN_REFUSED_MESSAGE = "Connexion refusée par l'appareil maître.";
export const SIGN_IN_NETWORK_MESSAGE = "Erreur de communication avec l'appareil maître sur le Wi-Fi local.";

const SIX_DIGITS = /^\d{6}$/;

/** Digits only, at most `max`. */
export function digitsOnly(v: string, max = 6): string {
  return v.replace(/\D/g, '').slice(0, max);
}

/** The code tab's own check; null when the code may be sent. */
export function verifyCode(code: string): string | null {
  return SIX_DIGITS.test(code.trim()) ? null : INVALID_CODE_MESSAGE;
}

export interface AcceptedInvitation {
  identifiant: string;
  nom: string;
  sel: string;
  aMotDePasse: boolean;
  premierAcces: boolean;
}

/** Reads the join answer: the account's login details, or the message to show. */
export function readJoin(
  r: HttpResponse | null,
): { ok: true; invitation: AcceptedInvitation } | { ok: false; erreur: string } {
  if (!r) return { ok: false, erreur: JOIN_NETWORK_MESSAGE };
  const c = isObject(r.corps) ? r.corps : {};
  const identifier = textOrEmpty(c.identifiant);
  const salt = textOrEmpty(c.sel_hex);
  if (c.ok !== true || !identifier || !salt)
    return { ok: false, erreur: textOrEmpty(c.erreur) || REFUSED_CODE_MESSAGE };
  return {
    ok: true,
    invitation: {
      identifiant: identifier,
      nom: textOrEmpty(c.nom_complet) || identifier,
      sel: salt,
      aMotDePasse: c.a_mot_de_passe === true,
      premierAcces: c.premier_acces === true,
    },
  };
}

export function invitationInfo(i: AcceptedInvitation): string {
  // A name that already ends its sentence ("Aline K.") takes no second period.
  const phrase = `Invitation validée pour ${i.nom}${/[.!?]$/.test(i.nom) ? '' : '.'}`;
  return i.premierAcces
    ? `${phrase} Connectez-vous et personnalisez immédiatement votre mot de passe et votre PIN.`
    : `${phrase} Saisissez vos identifiants.`;
}

/** Reads the salt look-up: the salt and the two flags, or the message to show. */
export function readSalt(
  r: HttpResponse | null,
): { ok: true; sel: string; aMotDePasse: boolean; premierAcces: boolean } | { ok: false; erreur: string } {
  if (!r) return { ok: false, erreur: SIGN_IN_NETWORK_MESSAGE };
  const c = isObject(r.corps) ? r.corps : {};
  const salt = textOrEmpty(c.sel_hex);
  if (c.ok !== true || !salt) return { ok: false, erreur: textOrEmpty(c.erreur) || ACCOUNT_NOT_FOUND_MESSAGE };
  return { ok: true, sel: salt, aMotDePasse: c.a_mot_de_passe === true, premierAcces: c.premier_acces === true };
}

export interface SignInInput {
  identifiant: string;
  motDePasse: string;
  pin: string;
  nouveauMotDePasse: string;
  confirmationMotDePasse: string;
  nouveauPin: string;
  confirmationPin: string;
}

/** Steps 1 and 2: what is checked before anything is asked of the server. */
export function verifyBeforeSalt(s: SignInInput): string | null {
  if (!s.identifiant.trim()) return EMPTY_IDENTIFIER_MESSAGE;
  if (!SIX_DIGITS.test(s.pin)) return EMPTY_PIN_MESSAGE;
  return null;
}

/** The first-access block is required but not filled yet (right after the salt look-up). */
export function missingCustomisation(s: SignInInput, firstAccess: boolean): boolean {
  return firstAccess && (s.nouveauMotDePasse === '' || s.nouveauPin === '');
}

/** Steps 4 and 5: the password, then the first-access personalisation. */
export function verifyAfterSalt(s: SignInInput, hasPassword: boolean, firstAccess: boolean): string | null {
  if (hasPassword && s.motDePasse === '') return EMPTY_PASSWORD_MESSAGE;
  if (!firstAccess) return null;
  if (s.nouveauMotDePasse.length < 6)
    return 'Votre nouveau mot de passe personnel doit contenir au moins 6 caractères.';
  if (s.confirmationMotDePasse !== s.nouveauMotDePasse)
    return 'La confirmation du nouveau mot de passe ne correspond pas.';
  if (hasPassword && s.nouveauMotDePasse === s.motDePasse)
    return 'Choisissez un mot de passe différent du mot de passe initial.';
  if (!SIX_DIGITS.test(s.nouveauPin)) return 'Votre nouveau PIN personnel doit comporter exactement 6 chiffres.';
  if (s.confirmationPin !== s.nouveauPin) return 'La confirmation du nouveau PIN ne correspond pas.';
  if (s.nouveauPin === s.pin) return 'Choisissez un PIN personnel différent du PIN initial.';
  return null;
}

/** The derivations a login needs, in order: the PIN, the password, then the new PIN and password. */
export interface SignInPlan {
  demandes: { secret: string; sel: string }[];
  /** Builds the request body from the hashes, in the order of `demandes`. */
  corps: (hashes: readonly string[]) => Record<string, string>;
}

export function signInPlan(
  s: SignInInput,
  context: {
    sel: string;
    aMotDePasse: boolean;
    premierAcces: boolean;
    codeInvite: string;
    deviceLabel: string;
    nouveauSel: () => string;
  },
): SignInPlan {
  const requests: { secret: string; sel: string }[] = [{ secret: s.pin, sel: context.sel }];
  const passwordIndex = context.aMotDePasse ? requests.push({ secret: s.motDePasse, sel: context.sel }) - 1 : -1;
  let newSalt = '';
  let newPinIndex = -1;
  let newPasswordIndex = -1;
  if (context.premierAcces && SIX_DIGITS.test(s.nouveauPin)) {
    newSalt = context.nouveauSel();
    newPinIndex = requests.push({ secret: s.nouveauPin, sel: newSalt }) - 1;
    if (s.nouveauMotDePasse.length >= 6)
      newPasswordIndex = requests.push({ secret: s.nouveauMotDePasse, sel: newSalt }) - 1;
  }
  const taken = (h: readonly string[], i: number) => (i >= 0 ? h[i] : '');
  return {
    demandes: requests,
    corps: (h) => ({
      identifiant: s.identifiant.trim().toLowerCase(),
      pin_hash_hex: h[0],
      mot_de_passe_hash_hex: taken(h, passwordIndex),
      code_invite: context.codeInvite,
      nouveau_sel_hex: newSalt,
      nouveau_pin_hash_hex: taken(h, newPinIndex),
      nouveau_mdp_hash_hex: taken(h, newPasswordIndex),
      device_label: context.deviceLabel,
    }),
  };
}

/** What a successful login hands to the shell. */
export interface SignIn {
  token: string;
  compte: Record<string, unknown>;
  structure?: Record<string, unknown>;
  revision?: number;
}

/** Reads the login answer: the session, or the message to show. */
export function readSignIn(r: HttpResponse | null): { ok: true; connexion: SignIn } | { ok: false; erreur: string } {
  if (!r) return { ok: false, erreur: SIGN_IN_NETWORK_MESSAGE };
  const c = isObject(r.corps) ? r.corps : {};
  const token = textOrEmpty(c.token);
  if (c.ok !== true || !token || !isObject(c.compte))
    return { ok: false, erreur: textOrEmpty(c.erreur) || SIGN_IN_REFUSED_MESSAGE };
  return {
    ok: true,
    connexion: {
      token,
      compte: c.compte,
      structure: isObject(c.structure) ? c.structure : undefined,
      revision: typeof c.revision === 'number' ? c.revision : undefined,
    },
  };
}

/**
 * The hashes that can already be derived from what is typed, before the form
 * is sent: each secret that looks complete, under the salt it will be sent
 * with. The same requests as the login's own, so the login finds them ready.
 */
export function anticipatedRequests(
  s: SignInInput,
  c: { sel: string | null; aMotDePasse: boolean; premierAcces: boolean; nouveauSel: string },
): { secret: string; sel: string }[] {
  if (!c.sel) return [];
  const out: { secret: string; sel: string }[] = [];
  if (SIX_DIGITS.test(s.pin)) out.push({ secret: s.pin, sel: c.sel });
  if (c.aMotDePasse && s.motDePasse !== '') out.push({ secret: s.motDePasse, sel: c.sel });
  if (c.premierAcces) {
    if (SIX_DIGITS.test(s.nouveauPin) && s.confirmationPin === s.nouveauPin)
      out.push({ secret: s.nouveauPin, sel: c.nouveauSel });
    if (s.nouveauMotDePasse.length >= 6 && s.confirmationMotDePasse === s.nouveauMotDePasse) {
      out.push({ secret: s.nouveauMotDePasse, sel: c.nouveauSel });
    }
  }
  return out;
}
