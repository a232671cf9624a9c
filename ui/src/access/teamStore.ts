/**
 * Team accounts and invitations in the store: creating a collaborator,
 * inviting, revoking and reactivating, and checking a code by hand. Each
 * change and its journal entry are written in one transaction, so a failure
 * leaves neither. Secrets are hashed before the transaction opens (a store
 * transaction cannot wait on anything but the store).
 */
import { randomUuid } from '../data/crypto';
import { db as defaultDb, META_INVITATIONS, type Account, type KovariDatabase } from '../data/db';
import { hashSecret, newSalt } from './credentials';
import { appendJournal, JOURNAL_ACTIONS } from '../data/journal';
import {
  addInvitation,
  readInvitationList,
  TEAM_MESSAGES,
  newInvitation,
  validateCollaborator,
  checkManualCode,
  type CollaboratorForm,
  type Invitation,
} from './team';

/** Who acts: the current account's identifier, or "proprietaire" when none is current. */
export function author(compte: Pick<Account, 'identifiant'> | null | undefined): string {
  return compte?.identifiant ? compte.identifiant : 'proprietaire';
}

/** Every account, in `id` order (the table's key order). */
export function readAccounts(database: KovariDatabase = defaultDb): Promise<Account[]> {
  return database.comptes.toArray();
}

/** The stored invitation list, newest first; an unreadable list reads as empty. */
export async function readInvitations(database: KovariDatabase = defaultDb): Promise<Invitation[]> {
  try {
    return readInvitationList((await database.meta.get(META_INVITATIONS))?.valeur);
  } catch {
    return [];
  }
}

function writeInvitations(liste: Invitation[], database: KovariDatabase): Promise<string> {
  return database.meta.put({ cle: META_INVITATIONS, valeur: liste });
}

export type Refusal = { ok: false; message: string };

export interface TeamContext {
  /** The current account's identifier, or "proprietaire". */
  utilisateur: string;
  /** Base address of the invitation link. */
  base: string;
  maintenant?: Date;
}

/** Thrown inside a transaction to roll it back with a screen message. */
class TeamRefusal extends Error {}

async function refusable<T>(run: () => Promise<T>): Promise<T | Refusal> {
  try {
    return await run();
  } catch (e) {
    if (e instanceof TeamRefusal) return { ok: false, message: e.message };
    throw e;
  }
}

const sameIdentifier = (a: unknown, b: string) =>
  String(a ?? '')
    .trim()
    .toLowerCase() === b;

export type CreationResult =
  Refusal | { ok: true; compte: Account; invitation: Invitation; invitations: Invitation[]; message: string };

/**
 * Creates a collaborator account and its first invitation. The PIN is hashed
 * first, then the password, both under one new salt.
 */
export async function createCollaborator(
  form: CollaboratorForm,
  ctx: TeamContext,
  database: KovariDatabase = defaultDb,
): Promise<CreationResult> {
  const checked = validateCollaborator(form, await readAccounts(database));
  if (!checked.ok) return checked;
  const v = checked.valeurs;
  const sel = newSalt();
  const pin_hash_hex = await hashSecret(v.pin, sel);
  const mot_de_passe_hash_hex = await hashSecret(v.motDePasse, sel);
  const maintenant = ctx.maintenant ?? new Date();
  const compte: Account = {
    id: randomUuid(),
    identifiant: v.identifiant,
    nom_affiche: v.identifiant,
    nom_complet: v.nomComplet,
    role: v.role,
    sel_hex: sel,
    pin_hash_hex,
    mot_de_passe_hash_hex,
    actif: true,
    premier_acces: true,
    telephone_whatsapp: v.telephone,
    cree_le: maintenant.toISOString(),
  };
  return refusable(() =>
    database.transaction('rw', database.comptes, database.meta, database.journal, async () => {
      // Checked again here: another creation may have finished while hashing.
      if ((await database.comptes.toArray()).some((c) => sameIdentifier(c.identifiant, compte.identifiant))) {
        throw new TeamRefusal(TEAM_MESSAGES.identifiantExistant);
      }
      await database.comptes.add(compte);
      const avant = await readInvitations(database);
      const invitation = newInvitation(compte, v.telephone, ctx.base, avant, maintenant);
      const invitations = addInvitation(avant, invitation);
      await writeInvitations(invitations, database);
      await appendJournal(
        ctx.utilisateur,
        JOURNAL_ACTIONS.AJOUT_COLLABORATEUR,
        compte.identifiant,
        compte.role,
        database,
      );
      return {
        ok: true as const,
        compte,
        invitation,
        invitations,
        message: TEAM_MESSAGES.collaborateurCree(invitation.code),
      };
    }),
  );
}

export type InvitationResult =
  Refusal | { ok: true; invitation: Invitation; invitations: Invitation[]; message: string };

/** A new invitation for an active collaborator; older ones stay valid until used or expired. */
export async function inviteCollaborator(
  compteId: string,
  ctx: TeamContext,
  database: KovariDatabase = defaultDb,
): Promise<InvitationResult> {
  return refusable(() =>
    database.transaction('rw', database.comptes, database.meta, async () => {
      const compte = await database.comptes.get(compteId);
      if (!compte || compte.role === 'proprietaire' || compte.actif !== true) {
        throw new TeamRefusal(TEAM_MESSAGES.invitationImpossible);
      }
      const avant = await readInvitations(database);
      const invitation = newInvitation(
        compte,
        String(compte.telephone_whatsapp ?? '').trim(),
        ctx.base,
        avant,
        ctx.maintenant,
      );
      const invitations = addInvitation(avant, invitation);
      await writeInvitations(invitations, database);
      return {
        ok: true as const,
        invitation,
        invitations,
        message: TEAM_MESSAGES.nouvelleInvitation(compte.nom_complet, invitation.code),
      };
    }),
  );
}

export type ToggleResult = Refusal | { ok: true; compte: Account; message: string };

/** Revokes an active collaborator or reactivates a revoked one; never the owner's account. */
export async function toggleAccess(
  compteId: string,
  utilisateur: string,
  database: KovariDatabase = defaultDb,
): Promise<ToggleResult> {
  return refusable(() =>
    database.transaction('rw', database.comptes, database.journal, async () => {
      const actuel = await database.comptes.get(compteId);
      if (!actuel) throw new TeamRefusal(TEAM_MESSAGES.compteIntrouvable);
      if (actuel.role === 'proprietaire') throw new TeamRefusal(TEAM_MESSAGES.compteMaitre);
      const compte: Account = { ...actuel, actif: actuel.actif !== true };
      await database.comptes.put(compte);
      const action = compte.actif ? JOURNAL_ACTIONS.REACTIVATION_COLLAB : JOURNAL_ACTIONS.REVOCATION_COLLAB;
      await appendJournal(utilisateur, action, compte.identifiant, compte.role, database);
      const message = compte.actif
        ? TEAM_MESSAGES.reactive(compte.identifiant)
        : TEAM_MESSAGES.revoque(compte.identifiant);
      return { ok: true as const, compte, message };
    }),
  );
}

export type CodeResult = Refusal | { ok: true; invitation: Invitation; invitations: Invitation[]; message: string };

/**
 * Checks a code typed on the owner's device: on success every invitation with
 * the code is used up and "INVITATION_VALIDEE" is journalled in the
 * collaborator's name.
 */
export async function validateInvitationCode(
  saisie: string,
  maintenant: Date = new Date(),
  database: KovariDatabase = defaultDb,
): Promise<CodeResult> {
  return refusable(() =>
    database.transaction('rw', database.meta, database.journal, async () => {
      const r = checkManualCode(await readInvitations(database), saisie, maintenant.getTime());
      if (!r.ok) throw new TeamRefusal(r.message);
      await writeInvitations(r.liste, database);
      await appendJournal(
        r.invitation.identifiant,
        JOURNAL_ACTIONS.INVITATION_VALIDEE,
        r.invitation.code,
        '15min_ok',
        database,
      );
      return { ok: true as const, invitation: r.invitation, invitations: r.liste, message: r.message };
    }),
  );
}
