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
import { readSessions, type LanSession } from './status';
import { isObject, textOrEmpty } from '../../data/values';

export interface CollectedMutation {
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

export interface Collection {
  mutations: CollectedMutation[];
  comptes_maj: Record<string, unknown>[] | null;
  invitations_maj: Record<string, unknown>[] | null;
  /** Counters of the collaborators' changes to the accounts and invitations, handed back when stored. */
  comptes_jeton: number | null;
  invitations_jeton: number | null;
  sessions?: LanSession[];
  revision?: number;
}

/** The mutations that can be applied: an upsert with a table and a record with an id, a delete with a table and an id. */
function readMutation(v: unknown): CollectedMutation | undefined {
  if (!isObject(v) || !textOrEmpty(v.table)) return undefined;
  const base: Omit<CollectedMutation, 'type'> = {
    op_uuid: textOrEmpty(v.op_uuid),
    table: textOrEmpty(v.table),
    utilisateur: textOrEmpty(v.utilisateur) || undefined,
  };
  if (textOrEmpty(v.base_op_uuid)) base.base_op_uuid = textOrEmpty(v.base_op_uuid);
  if (typeof v.base_version === 'number' && Number.isInteger(v.base_version) && v.base_version >= 0)
    base.base_version = v.base_version;
  if (v.type === 'upsert' && isObject(v.record) && textOrEmpty(v.record.id)) {
    return { ...base, type: 'upsert', record: v.record as ModuleRecord };
  }
  if (v.type === 'delete' && textOrEmpty(v.id)) return { ...base, type: 'delete', id: textOrEmpty(v.id) };
  return undefined;
}

/** The host's collected changes, read leniently from its JSON text. */
export function readCollection(jsonText: string): Collection {
  const v: unknown = JSON.parse(jsonText);
  if (!isObject(v)) throw new Error('Réponse de collecte illisible.');
  const list = (x: unknown) => (Array.isArray(x) ? x.filter(isObject) : null);
  const mutations = Array.isArray(v.mutations) ? v.mutations.map(readMutation).filter((m) => m !== undefined) : [];
  return {
    mutations,
    comptes_maj: list(v.comptes_maj),
    invitations_maj: list(v.invitations_maj),
    comptes_jeton: typeof v.comptes_jeton === 'number' ? v.comptes_jeton : null,
    invitations_jeton: typeof v.invitations_jeton === 'number' ? v.invitations_jeton : null,
    sessions: readSessions(v.sessions),
    revision: typeof v.revision === 'number' ? v.revision : undefined,
  };
}

/** The user a collected change is journalled under. */
export const userOf = (m: Pick<CollectedMutation, 'utilisateur'>) => m.utilisateur || 'collab_wifi';

/**
 * What the owner's store must still hold for a collected change to apply: the
 * record the server held when it accepted the change. When the owner changed
 * or deleted that record since, the change meets something its author never
 * saw, and becomes a conflict instead of an overwrite.
 */
export function waitOf(m: Pick<CollectedMutation, 'base_op_uuid' | 'base_version'>): Expectation {
  if (m.base_op_uuid === undefined && m.base_version === undefined) return over(null);
  return { kind: 'over', version: m.base_version ?? 0, op_uuid: m.base_op_uuid };
}

/**
 * The accounts to store after a collection: for each stored collaborator the
 * server reports personalised (its first access done), the new salt and hashes
 * and `premier_acces` false. Everything else of the stored account stays (its
 * `actif`, role, name): the server's copy of those may be stale.
 */
export function customisedAccounts(stored: readonly Account[], server: readonly Record<string, unknown>[]): Account[] {
  const byId = new Map(server.filter((c) => textOrEmpty(c.id)).map((c) => [textOrEmpty(c.id), c]));
  const out: Account[] = [];
  for (const c of stored) {
    const s = byId.get(c.id);
    if (!s || c.premier_acces !== true || s.premier_acces !== false) continue;
    if (!textOrEmpty(s.sel_hex) || !textOrEmpty(s.pin_hash_hex)) continue;
    out.push({
      ...c,
      sel_hex: textOrEmpty(s.sel_hex),
      pin_hash_hex: textOrEmpty(s.pin_hash_hex),
      mot_de_passe_hash_hex: textOrEmpty(s.mot_de_passe_hash_hex),
      premier_acces: false,
    });
  }
  return out;
}

/** How far an invitation's status has gone: it only moves forward. */
function rank(status: unknown): number {
  if (status === 'active' || status === undefined || status === '') return 0;
  if (status === 'reservee') return 1;
  return 2; // consommee, expiree, annulee: ended
}

const invitationKey = (i: Record<string, unknown>) =>
  `${textOrEmpty(i.code)}|${textOrEmpty(i.collaborateur_id)}|${textOrEmpty(i.cree_le)}`;

/**
 * The invitation list after a collection: the stored list, each invitation
 * taking the server's `statut` when the server moved it further (reserved by a
 * join, used by a login, expired, cancelled after too many wrong codes).
 * Invitations made since the last push stay; none comes back to life.
 */
export function updatedInvitations<T extends Record<string, unknown>>(
  stored: readonly T[],
  server: readonly Record<string, unknown>[],
): { liste: T[]; change: boolean } {
  const byKey = new Map(server.map((i) => [invitationKey(i), i]));
  let change = false;
  const list = stored.map((invitation) => {
    const s = byKey.get(invitationKey(invitation));
    if (!s || rank(s.statut) <= rank(invitation.statut)) return invitation;
    change = true;
    return { ...invitation, statut: s.statut };
  });
  return { liste: list, change };
}
