/**
 * Team accounts and invitations, as plain functions over plain data: the
 * collaborator form's checks, invitation codes and records, the invitation
 * check, the hand-over message and the WhatsApp address. Storage and hashing
 * live in `teamStore.ts`; the screen in `TeamScreen.tsx`.
 */
import { randomBytes } from '../data/crypto';
import type { Account } from '../data/db';
import { COLLABORATOR_ROLES, type Role } from '../data/roles';

/** An invitation stays valid this long after it is made. */
export const INVITATION_LIFETIME_MS = 900_000;
/** The stored invitation list keeps this many, newest first. */
export const MAX_INVITATIONS = 30;
/** Path of the join page on the owner's LAN server. */
export const JOIN_PATH = '/rejoindre-equipe?invite=';
/** Preset of the "Nom Wi-Fi" field. */
export const DEFAULT_WIFI_NAME = 'Wi-Fi Équipe';
/** Preset of the WhatsApp field before the organisation's country is known. */
export const DEFAULT_WHATSAPP_PREFIX = '+242 ';

/** `statut` values: the owner's device writes the first three, the LAN server the others. */
export type InvitationStatus = 'active' | 'consommee' | 'annulee' | 'reservee' | 'expiree';

export interface Invitation {
  code: string;
  collaborateur_id: string;
  identifiant: string;
  nom_complet: string;
  telephone_whatsapp: string;
  lien_local: string;
  cree_le: string;
  expire_le: string;
  expire_le_ms: number;
  /** An `InvitationStatus`; a state file may hold another word, which reads as none of them. */
  statut: string;
  [other: string]: unknown;
}

// ---------------------------------------------------------------------------
// Messages

export const TEAM_MESSAGES = {
  champsRequis:
    "Saisissez le nom complet, l'identifiant, un mot de passe initial (6 caractères min.) et un PIN initial à 6 chiffres.",
  identifiantExistant: 'Cet identifiant existe déjà sur cet appareil.',
  roleInconnu: 'Choisissez le rôle du collaborateur parmi ceux proposés.',
  invitationAnnulee: 'Cette invitation a été annulée.',
  invitationUtilisee: 'Cette invitation a déjà été utilisée.',
  invitationExpiree: 'Cette invitation de 15 minutes a expiré. Demandez-en une nouvelle au propriétaire.',
  codeIncorrect: "Code d'invitation incorrect.",
  codeASixChiffres: "Saisissez le code d'invitation à 6 chiffres.",
  codeIntrouvable: "Aucun code d'invitation correspondant trouvé sur cet appareil maître.",
  lienCopie: "Lien d'invitation exact copié dans le presse-papiers.",
  messageCopie: "Message d'invitation copié dans le presse-papiers.",
  copieImpossible: 'Copie impossible ici : sélectionnez le texte affiché et copiez-le à la main.',
  lienTropLong: 'Lien trop long pour un QR Code : transmettez le lien ou le code.',
  compteMaitre: 'Le compte du propriétaire ne peut être ni révoqué ni réactivé.',
  compteIntrouvable: 'Compte introuvable sur cet appareil.',
  invitationImpossible: 'Invitation impossible : ce compte est révoqué ou introuvable.',
  collaborateurCree: (code: string) =>
    `Collaborateur créé (premier accès protégé). Invitation ${code} valable 15 minutes prête.`,
  nouvelleInvitation: (nom: string, code: string) =>
    `Nouvelle invitation 15 minutes générée pour ${nom} : code ${code}.`,
  codeValide: (code: string, nom: string, identifiant: string) =>
    `Invitation ${code} vérifiée et validée pour ${nom} (${identifiant}). Ce collaborateur peut se connecter.`,
  revoque: (identifiant: string) => `Accès de ${identifiant} révoqué immédiatement.`,
  reactive: (identifiant: string) => `Compte ${identifiant} réactivé.`,
} as const;

// ---------------------------------------------------------------------------
// Collaborator form

export interface CollaboratorForm {
  nomComplet: string;
  identifiant: string;
  motDePasse: string;
  pin: string;
  role: string;
  telephone: string;
}

/** What the form gives once checked: the values to store (secrets still in clear, hashed next). */
export interface ValidCollaborator {
  nomComplet: string;
  identifiant: string;
  motDePasse: string;
  pin: string;
  role: Role;
  telephone: string;
}

export type FormResult = { ok: true; valeurs: ValidCollaborator } | { ok: false; message: string };

const SIX_DIGIT_PIN = /^[0-9]{6}$/;

/**
 * Checks the collaborator form against the accounts of the device. The
 * password and PIN are kept exactly as typed: they are hashed that way.
 */
export function validateCollaborator(
  form: CollaboratorForm,
  comptes: ReadonlyArray<Pick<Account, 'identifiant'>>,
): FormResult {
  const nomComplet = form.nomComplet.trim();
  const identifiant = form.identifiant.trim().toLowerCase();
  if (!nomComplet || !identifiant || Array.from(form.motDePasse).length < 6 || !SIX_DIGIT_PIN.test(form.pin)) {
    return { ok: false, message: TEAM_MESSAGES.champsRequis };
  }
  if (
    comptes.some(
      (c) =>
        String(c.identifiant ?? '')
          .trim()
          .toLowerCase() === identifiant,
    )
  ) {
    return { ok: false, message: TEAM_MESSAGES.identifiantExistant };
  }
  const role = COLLABORATOR_ROLES.find((r) => r.role === form.role)?.role;
  if (!role) return { ok: false, message: TEAM_MESSAGES.roleInconnu };
  return {
    ok: true,
    valeurs: {
      nomComplet,
      identifiant,
      motDePasse: form.motDePasse,
      pin: form.pin,
      role,
      telephone: form.telephone.trim(),
    },
  };
}

// ---------------------------------------------------------------------------
// Invitation codes and records

/** One unsigned 32-bit value from the secure random source. */
export function secureDraw32(): number {
  const b = randomBytes(4);
  return ((b[0] << 24) | (b[1] << 16) | (b[2] << 8) | b[3]) >>> 0;
}

/** A 32-bit value modulo 1 000 000, written as six digits. */
export function codeFromDraw(valeur: number): string {
  return String((valeur >>> 0) % 1_000_000).padStart(6, '0');
}

/** The expiry of an invitation in milliseconds, or NaN when it has none that can be read. */
export function expirationMs(inv: Pick<Invitation, 'expire_le' | 'expire_le_ms'>): number {
  if (typeof inv.expire_le_ms === 'number' && Number.isFinite(inv.expire_le_ms)) return inv.expire_le_ms;
  return typeof inv.expire_le === 'string' ? Date.parse(inv.expire_le) : NaN;
}

/** True while a code could still be accepted: not ended by status, not past its expiry. */
export function pendingInvitation(inv: Invitation, maintenantMs: number): boolean {
  if (inv.statut === 'annulee' || inv.statut === 'consommee' || inv.statut === 'expiree') return false;
  const fin = expirationMs(inv);
  return !Number.isNaN(fin) && maintenantMs <= fin;
}

/** Draws allowed before giving up; with at most 30 live codes among a million, never reached. */
const MAX_DRAWS = 1000;

/**
 * A new code that no invitation still in course uses, so that a code always
 * names one invitation. Draws again on a collision.
 */
export function newCode(
  invitations: readonly Invitation[],
  maintenantMs: number,
  tirage: () => number = secureDraw32,
): string {
  const pris = new Set(invitations.filter((i) => pendingInvitation(i, maintenantMs)).map((i) => i.code));
  for (let n = 0; n < MAX_DRAWS; n++) {
    const code = codeFromDraw(tirage());
    if (!pris.has(code)) return code;
  }
  throw new Error("Aucun code d'invitation libre n'a pu être tiré.");
}

/** `base` without trailing "/", then the join path and the code. */
export function invitationLink(base: string, code: string): string {
  return base.replace(/\/+$/, '') + JOIN_PATH + code;
}

/** A fresh "active" invitation for an account, valid 15 minutes from `maintenant`. */
export function newInvitation(
  compte: Pick<Account, 'id' | 'identifiant' | 'nom_complet'>,
  telephone: string,
  base: string,
  invitations: readonly Invitation[],
  maintenant: Date = new Date(),
  tirage?: () => number,
): Invitation {
  const creeMs = maintenant.getTime();
  const code = newCode(invitations, creeMs, tirage);
  return {
    code,
    collaborateur_id: compte.id,
    identifiant: compte.identifiant,
    nom_complet: compte.nom_complet,
    telephone_whatsapp: telephone,
    lien_local: invitationLink(base, code),
    cree_le: new Date(creeMs).toISOString(),
    expire_le: new Date(creeMs + INVITATION_LIFETIME_MS).toISOString(),
    expire_le_ms: creeMs + INVITATION_LIFETIME_MS,
    statut: 'active',
  };
}

/** The list with `inv` first, cut to the 30 newest. */
export function addInvitation(liste: readonly Invitation[], inv: Invitation): Invitation[] {
  return [inv, ...liste].slice(0, MAX_INVITATIONS);
}

/** The stored list as read: anything that is not an invitation object with a code is dropped. */
export function readInvitationList(valeur: unknown): Invitation[] {
  if (!Array.isArray(valeur)) return [];
  return valeur.filter(
    (v): v is Invitation => typeof v === 'object' && v !== null && typeof (v as Invitation).code === 'string',
  );
}

export type InvitationCheck = { valide: true } | { valide: false; raison: string };

/**
 * The invitation check, in its fixed order: cancelled, used, expired (strictly
 * after `expire_le`), then the code itself. An invitation whose expiry cannot
 * be read counts as expired.
 */
export function checkInvitation(inv: Invitation, codeSaisi: string, maintenantMs: number): InvitationCheck {
  if (inv.statut === 'annulee') return { valide: false, raison: TEAM_MESSAGES.invitationAnnulee };
  if (inv.statut === 'consommee') return { valide: false, raison: TEAM_MESSAGES.invitationUtilisee };
  const fin = expirationMs(inv);
  if (Number.isNaN(fin) || maintenantMs > fin) return { valide: false, raison: TEAM_MESSAGES.invitationExpiree };
  if (inv.code !== codeSaisi.trim()) return { valide: false, raison: TEAM_MESSAGES.codeIncorrect };
  return { valide: true };
}

export type ManualCodeResult =
  { ok: false; message: string } | { ok: true; invitation: Invitation; liste: Invitation[]; message: string };

/**
 * A code checked by hand on the owner's device: the newest invitation with
 * that code decides; when it passes, every invitation with the code is used up.
 */
export function checkManualCode(liste: readonly Invitation[], saisie: string, maintenantMs: number): ManualCodeResult {
  const code = saisie.trim();
  if (!SIX_DIGIT_PIN.test(code)) return { ok: false, message: TEAM_MESSAGES.codeASixChiffres };
  const invitation = liste.find((i) => i.code === code);
  if (!invitation) return { ok: false, message: TEAM_MESSAGES.codeIntrouvable };
  const check = checkInvitation(invitation, code, maintenantMs);
  if (!check.valide) return { ok: false, message: check.raison };
  return {
    ok: true,
    invitation,
    liste: liste.map((i) => (i.code === code ? { ...i, statut: 'consommee' } : i)),
    message: TEAM_MESSAGES.codeValide(code, invitation.nom_complet, invitation.identifiant),
  };
}

// ---------------------------------------------------------------------------
// Hand-over

/** Local time of an instant as "HH:MM". */
export function localTime(iso: string): string {
  const d = new Date(iso);
  return `${String(d.getHours()).padStart(2, '0')}:${String(d.getMinutes()).padStart(2, '0')}`;
}

export interface MessageParts {
  produit: string;
  invitation: Pick<Invitation, 'nom_complet' | 'identifiant' | 'lien_local' | 'code' | 'expire_le'>;
  /** The "Nom Wi-Fi" field as typed. */
  wifi: string;
  /** The current account's full name. */
  proprietaire: string;
}

/** The ready-made invitation message (asterisks make bold text in WhatsApp). */
export function invitationMessage({ produit, invitation, wifi, proprietaire }: MessageParts): string {
  const reseau = wifi.trim() || "le réseau Wi-Fi de l'équipe";
  return [
    "*KOVARI | Invitation à rejoindre l'équipe*",
    '',
    `Bonjour *${invitation.nom_complet}*,`,
    '',
    `Votre accès collaborateur à *${produit}* est prêt.`,
    '',
    "*1. Rejoignez le Wi-Fi de l'équipe*",
    `Connectez votre appareil à ${reseau}. L'appareil maître doit être allumé et le partage local actif.`,
    '',
    '*2. Ouvrez votre invitation*',
    invitation.lien_local,
    `Code d'invitation : *${invitation.code}*`,
    `Valable jusqu'à *${localTime(invitation.expire_le)}*, soit 15 minutes après sa génération.`,
    '',
    '*3. Connectez-vous à votre compte*',
    `Sur « Rejoindre l'équipe », saisissez le code d'invitation. Sur « Connexion collaborateur », utilisez votre identifiant *${invitation.identifiant}*, votre mot de passe et votre PIN personnel à six chiffres.`,
    '',
    `Si votre invitation a expiré, demandez-en une nouvelle à ${proprietaire}.`,
  ].join('\n');
}

/**
 * WhatsApp's click-to-chat address for a message. With a telephone number
 * the chat opens on it; with none (or only a dialling prefix such as "+242 ",
 * which the form presets) WhatsApp opens without a recipient and the owner
 * picks the chat: the code is never sent to a fixed number.
 */
export function whatsAppLink(telephone: string, message: string): string {
  const chiffres = telephone.replace(/\D/g, '');
  const prefixOnly = /^\+?\s*\d{1,4}\s*$/.test(telephone.trim());
  const destinataire = chiffres && !prefixOnly ? chiffres : '';
  return `https://wa.me/${destinataire}?text=${encodeURIComponent(message)}`;
}
