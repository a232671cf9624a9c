// Rules for what the owner's window takes from a collection of the LAN
// server's queue. Pure functions over plain data; the store work is in cycle.ts.
//
// The server's copy of the accounts and invitations is the one this window
// pushed last, plus what collaborators changed on it (a first access, a join).
// It can be up to one cycle older than the store: an account revoked or an
// invitation made in the meantime is not in it. So only what the server
// itself changes is taken from it; the rest stays as the store has it.
import type { Account, ModuleRecord } from '../../data/db';
import { over, type Expectation } from '../../data/envelope';
import { lireSessions, type SessionLan } from './status';

export interface MutationCollectee {
  op_uuid: string;
  type: 'upsert' | 'delete';
  table: string;
  record?: ModuleRecord;
  id?: string;
  utilisateur?: string;
  /** The record the server held when it accepted the change (its `op_uuid`); absent when it held none. */
  base_op_uuid?: string;
  /** That record's version; absent when the server held none. */
  base_version?: number;
}

export interface Collecte {
  mutations: MutationCollectee[];
  comptes_maj: Record<string, unknown>[] | null;
  invitations_maj: Record<string, unknown>[] | null;
  /** Counters of the collaborators' changes to the accounts and invitations, handed back when stored. */
  comptes_jeton: number | null;
  invitations_jeton: number | null;
  sessions?: SessionLan[];
  revision?: number;
}

const estObjet = (v: unknown): v is Record<string, unknown> => typeof v === 'object' && v !== null && !Array.isArray(v);
const texte = (v: unknown) => (typeof v === 'string' ? v : '');

/** The mutations that can be applied: an upsert with a table and a record with an id, a delete with a table and an id. */
function lireMutation(v: unknown): MutationCollectee | undefined {
  if (!estObjet(v) || !texte(v.table)) return undefined;
  const base: Omit<MutationCollectee, 'type'> = {
    op_uuid: texte(v.op_uuid),
    table: texte(v.table),
    utilisateur: texte(v.utilisateur) || undefined,
  };
  if (texte(v.base_op_uuid)) base.base_op_uuid = texte(v.base_op_uuid);
  if (typeof v.base_version === 'number' && Number.isInteger(v.base_version) && v.base_version >= 0)
    base.base_version = v.base_version;
  if (v.type === 'upsert' && estObjet(v.record) && texte(v.record.id)) {
    return { ...base, type: 'upsert', record: v.record as ModuleRecord };
  }
  if (v.type === 'delete' && texte(v.id)) return { ...base, type: 'delete', id: texte(v.id) };
  return undefined;
}

/** The host's collected changes, read leniently from its JSON text. */
export function lireCollecte(texteJson: string): Collecte {
  const v: unknown = JSON.parse(texteJson);
  if (!estObjet(v)) throw new Error('Réponse de collecte illisible.');
  const liste = (x: unknown) => (Array.isArray(x) ? x.filter(estObjet) : null);
  const mutations = Array.isArray(v.mutations) ? v.mutations.map(lireMutation).filter((m) => m !== undefined) : [];
  return {
    mutations,
    comptes_maj: liste(v.comptes_maj),
    invitations_maj: liste(v.invitations_maj),
    comptes_jeton: typeof v.comptes_jeton === 'number' ? v.comptes_jeton : null,
    invitations_jeton: typeof v.invitations_jeton === 'number' ? v.invitations_jeton : null,
    sessions: lireSessions(v.sessions),
    revision: typeof v.revision === 'number' ? v.revision : undefined,
  };
}

/** The user a collected change is journalled under. */
export const utilisateurDe = (m: Pick<MutationCollectee, 'utilisateur'>) => m.utilisateur || 'collab_wifi';

/**
 * What the owner's store must still hold for a collected change to apply: the
 * record the server held when it accepted the change. When the owner changed
 * or deleted that record since, the change meets something its author never
 * saw, and becomes a conflict instead of an overwrite.
 */
export function attenteDe(m: Pick<MutationCollectee, 'base_op_uuid' | 'base_version'>): Expectation {
  if (m.base_op_uuid === undefined && m.base_version === undefined) return over(null);
  return { kind: 'over', version: m.base_version ?? 0, op_uuid: m.base_op_uuid };
}

/**
 * The accounts to store after a collection: for each stored collaborator the
 * server reports personalised (its first access done), the new salt and hashes
 * and `premier_acces` false. Everything else of the stored account stays (its
 * `actif`, role, name): the server's copy of those may be stale.
 */
export function comptesPersonnalises(
  stockes: readonly Account[],
  serveur: readonly Record<string, unknown>[],
): Account[] {
  const parId = new Map(serveur.filter((c) => texte(c.id)).map((c) => [texte(c.id), c]));
  const out: Account[] = [];
  for (const c of stockes) {
    const s = parId.get(c.id);
    if (!s || c.premier_acces !== true || s.premier_acces !== false) continue;
    if (!texte(s.sel_hex) || !texte(s.pin_hash_hex)) continue;
    out.push({
      ...c,
      sel_hex: texte(s.sel_hex),
      pin_hash_hex: texte(s.pin_hash_hex),
      mot_de_passe_hash_hex: texte(s.mot_de_passe_hash_hex),
      premier_acces: false,
    });
  }
  return out;
}

/** How far an invitation's status has gone: it only moves forward. */
function rang(statut: unknown): number {
  if (statut === 'active' || statut === undefined || statut === '') return 0;
  if (statut === 'reservee') return 1;
  return 2; // consommee, expiree, annulee: ended
}

const cleInvitation = (i: Record<string, unknown>) =>
  `${texte(i.code)}|${texte(i.collaborateur_id)}|${texte(i.cree_le)}`;

/**
 * The invitation list after a collection: the stored list, each invitation
 * taking the server's `statut` when the server moved it further (reserved by a
 * join, used by a login, expired, cancelled after too many wrong codes).
 * Invitations made since the last push stay; none comes back to life.
 */
export function invitationsMisesAJour<T extends Record<string, unknown>>(
  stockees: readonly T[],
  serveur: readonly Record<string, unknown>[],
): { liste: T[]; change: boolean } {
  const parCle = new Map(serveur.map((i) => [cleInvitation(i), i]));
  let change = false;
  const liste = stockees.map((inv) => {
    const s = parCle.get(cleInvitation(inv));
    if (!s || rang(s.statut) <= rang(inv.statut)) return inv;
    change = true;
    return { ...inv, statut: s.statut };
  });
  return { liste, change };
}
