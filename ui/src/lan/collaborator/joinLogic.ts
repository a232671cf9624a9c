// The rules of the join screen: the invitation code, the join answer, the
// login checks in their order and the login request. Pure, apart from the
// salt drawn for a first access (given by the caller).
import type { ReponseHttp } from '../protocol';

export const MSG_CODE_INVALIDE = "Saisissez le code d'invitation à 6 chiffres fourni par le Propriétaire.";
export const MSG_CODE_REFUSE = "Code d'invitation refusé par l'appareil maître.";
export const MSG_RESEAU_REJOINDRE = "Impossible de joindre l'appareil maître sur le réseau Wi-Fi local.";
export const MSG_IDENTIFIANT_VIDE = 'Saisissez votre identifiant collaborateur.';
export const MSG_PIN_VIDE = 'Saisissez votre code PIN à 6 chiffres.';
export const MSG_COMPTE_INTROUVABLE = "Compte collaborateur introuvable sur l'appareil maître.";
export const MSG_PREMIER_ACCES_DETECTE =
  'Premier accès détecté : définissez votre nouveau mot de passe personnel et votre nouveau PIN à 6 chiffres ci-dessous.';
export const MSG_MOT_DE_PASSE_VIDE = 'Saisissez votre mot de passe.';
export const MSG_CONNEXION_REFUSEE = "Connexion refusée par l'appareil maître.";
export const MSG_RESEAU_CONNEXION = "Erreur de communication avec l'appareil maître sur le Wi-Fi local.";

const SIX_CHIFFRES = /^\d{6}$/;

/** Digits only, at most `max`. */
export function chiffresSeuls(v: string, max = 6): string {
  return v.replace(/\D/g, '').slice(0, max);
}

const estObjet = (v: unknown): v is Record<string, unknown> => typeof v === 'object' && v !== null && !Array.isArray(v);
const texte = (v: unknown) => (typeof v === 'string' ? v : '');

/** The code tab's own check; null when the code may be sent. */
export function verifierCode(code: string): string | null {
  return SIX_CHIFFRES.test(code.trim()) ? null : MSG_CODE_INVALIDE;
}

export interface InvitationValidee {
  identifiant: string;
  nom: string;
  sel: string;
  aMotDePasse: boolean;
  premierAcces: boolean;
}

/** Reads the join answer: the account's login details, or the message to show. */
export function lireRejoindre(
  r: ReponseHttp | null,
): { ok: true; invitation: InvitationValidee } | { ok: false; erreur: string } {
  if (!r) return { ok: false, erreur: MSG_RESEAU_REJOINDRE };
  const c = estObjet(r.corps) ? r.corps : {};
  const identifiant = texte(c.identifiant);
  const sel = texte(c.sel_hex);
  if (c.ok !== true || !identifiant || !sel) return { ok: false, erreur: texte(c.erreur) || MSG_CODE_REFUSE };
  return {
    ok: true,
    invitation: {
      identifiant,
      nom: texte(c.nom_complet) || identifiant,
      sel,
      aMotDePasse: c.a_mot_de_passe === true,
      premierAcces: c.premier_acces === true,
    },
  };
}

export function infoInvitation(i: InvitationValidee): string {
  // A name that already ends its sentence ("Aline K.") takes no second period.
  const phrase = `Invitation validée pour ${i.nom}${/[.!?]$/.test(i.nom) ? '' : '.'}`;
  return i.premierAcces
    ? `${phrase} Connectez-vous et personnalisez immédiatement votre mot de passe et votre PIN.`
    : `${phrase} Saisissez vos identifiants.`;
}

/** Reads the salt look-up: the salt and the two flags, or the message to show. */
export function lireSel(
  r: ReponseHttp | null,
): { ok: true; sel: string; aMotDePasse: boolean; premierAcces: boolean } | { ok: false; erreur: string } {
  if (!r) return { ok: false, erreur: MSG_RESEAU_CONNEXION };
  const c = estObjet(r.corps) ? r.corps : {};
  const sel = texte(c.sel_hex);
  if (c.ok !== true || !sel) return { ok: false, erreur: texte(c.erreur) || MSG_COMPTE_INTROUVABLE };
  return { ok: true, sel, aMotDePasse: c.a_mot_de_passe === true, premierAcces: c.premier_acces === true };
}

export interface SaisieConnexion {
  identifiant: string;
  motDePasse: string;
  pin: string;
  nouveauMotDePasse: string;
  confirmationMotDePasse: string;
  nouveauPin: string;
  confirmationPin: string;
}

/** Steps 1 and 2: what is checked before anything is asked of the server. */
export function verifierAvantSel(s: SaisieConnexion): string | null {
  if (!s.identifiant.trim()) return MSG_IDENTIFIANT_VIDE;
  if (!SIX_CHIFFRES.test(s.pin)) return MSG_PIN_VIDE;
  return null;
}

/** The first-access block is required but not filled yet (right after the salt look-up). */
export function personnalisationManquante(s: SaisieConnexion, premierAcces: boolean): boolean {
  return premierAcces && (s.nouveauMotDePasse === '' || s.nouveauPin === '');
}

/** Steps 4 and 5: the password, then the first-access personalisation. */
export function verifierApresSel(s: SaisieConnexion, aMotDePasse: boolean, premierAcces: boolean): string | null {
  if (aMotDePasse && s.motDePasse === '') return MSG_MOT_DE_PASSE_VIDE;
  if (!premierAcces) return null;
  if (s.nouveauMotDePasse.length < 6)
    return 'Votre nouveau mot de passe personnel doit contenir au moins 6 caractères.';
  if (s.confirmationMotDePasse !== s.nouveauMotDePasse)
    return 'La confirmation du nouveau mot de passe ne correspond pas.';
  if (aMotDePasse && s.nouveauMotDePasse === s.motDePasse)
    return 'Choisissez un mot de passe différent du mot de passe initial.';
  if (!SIX_CHIFFRES.test(s.nouveauPin)) return 'Votre nouveau PIN personnel doit comporter exactement 6 chiffres.';
  if (s.confirmationPin !== s.nouveauPin) return 'La confirmation du nouveau PIN ne correspond pas.';
  if (s.nouveauPin === s.pin) return 'Choisissez un PIN personnel différent du PIN initial.';
  return null;
}

/** The derivations a login needs, in order: the PIN, the password, then the new PIN and password. */
export interface PlanConnexion {
  demandes: { secret: string; sel: string }[];
  /** Builds the request body from the hashes, in the order of `demandes`. */
  corps: (hashes: readonly string[]) => Record<string, string>;
}

export function planConnexion(
  s: SaisieConnexion,
  contexte: {
    sel: string;
    aMotDePasse: boolean;
    premierAcces: boolean;
    codeInvite: string;
    deviceLabel: string;
    nouveauSel: () => string;
  },
): PlanConnexion {
  const demandes: { secret: string; sel: string }[] = [{ secret: s.pin, sel: contexte.sel }];
  const iMdp = contexte.aMotDePasse ? demandes.push({ secret: s.motDePasse, sel: contexte.sel }) - 1 : -1;
  let nouveauSel = '';
  let iNouveauPin = -1;
  let iNouveauMdp = -1;
  if (contexte.premierAcces && SIX_CHIFFRES.test(s.nouveauPin)) {
    nouveauSel = contexte.nouveauSel();
    iNouveauPin = demandes.push({ secret: s.nouveauPin, sel: nouveauSel }) - 1;
    if (s.nouveauMotDePasse.length >= 6)
      iNouveauMdp = demandes.push({ secret: s.nouveauMotDePasse, sel: nouveauSel }) - 1;
  }
  const pris = (h: readonly string[], i: number) => (i >= 0 ? h[i] : '');
  return {
    demandes,
    corps: (h) => ({
      identifiant: s.identifiant.trim().toLowerCase(),
      pin_hash_hex: h[0],
      mot_de_passe_hash_hex: pris(h, iMdp),
      code_invite: contexte.codeInvite,
      nouveau_sel_hex: nouveauSel,
      nouveau_pin_hash_hex: pris(h, iNouveauPin),
      nouveau_mdp_hash_hex: pris(h, iNouveauMdp),
      device_label: contexte.deviceLabel,
    }),
  };
}

/** What a successful login hands to the shell. */
export interface Connexion {
  token: string;
  compte: Record<string, unknown>;
  structure?: Record<string, unknown>;
  revision?: number;
}

/** Reads the login answer: the session, or the message to show. */
export function lireConnexion(
  r: ReponseHttp | null,
): { ok: true; connexion: Connexion } | { ok: false; erreur: string } {
  if (!r) return { ok: false, erreur: MSG_RESEAU_CONNEXION };
  const c = estObjet(r.corps) ? r.corps : {};
  const token = texte(c.token);
  if (c.ok !== true || !token || !estObjet(c.compte))
    return { ok: false, erreur: texte(c.erreur) || MSG_CONNEXION_REFUSEE };
  return {
    ok: true,
    connexion: {
      token,
      compte: c.compte,
      structure: estObjet(c.structure) ? c.structure : undefined,
      revision: typeof c.revision === 'number' ? c.revision : undefined,
    },
  };
}

/**
 * The hashes that can already be derived from what is typed, before the form
 * is sent: each secret that looks complete, under the salt it will be sent
 * with. The same requests as the login's own, so the login finds them ready.
 */
export function demandesAnticipees(
  s: SaisieConnexion,
  c: { sel: string | null; aMotDePasse: boolean; premierAcces: boolean; nouveauSel: string },
): { secret: string; sel: string }[] {
  if (!c.sel) return [];
  const out: { secret: string; sel: string }[] = [];
  if (SIX_CHIFFRES.test(s.pin)) out.push({ secret: s.pin, sel: c.sel });
  if (c.aMotDePasse && s.motDePasse !== '') out.push({ secret: s.motDePasse, sel: c.sel });
  if (c.premierAcces) {
    if (SIX_CHIFFRES.test(s.nouveauPin) && s.confirmationPin === s.nouveauPin)
      out.push({ secret: s.nouveauPin, sel: c.nouveauSel });
    if (s.nouveauMotDePasse.length >= 6 && s.confirmationMotDePasse === s.nouveauMotDePasse) {
      out.push({ secret: s.nouveauMotDePasse, sel: c.nouveauSel });
    }
  }
  return out;
}
