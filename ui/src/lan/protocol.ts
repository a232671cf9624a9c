// The LAN protocol between a collaborator's browser and the owner's server:
// the change a collaborator sends (a mutation), and how each HTTP answer of the
// snapshot and change routes is read. Pure: no network, no storage.
import type { RecordValues } from '../data/catalogue';
import type { ConflictItem } from '../data/conflictItem';
import { isObject, textOrEmpty } from '../data/values';

export type MutationType = 'upsert' | 'delete';

/** One change to one record, as "/api/wifi/mutate" takes it. */
export interface Mutation {
  op_uuid: string;
  type: MutationType;
  table: string;
  /** "upsert": the whole record with its envelope. */
  record?: RecordValues;
  /** "delete": the record's `id`. */
  id?: string;
  /** The version the change was made on, as last seen from the server; absent for a record the server does not hold. */
  base_version?: number;
  /** The operation that wrote the state the change was made on, when it is the server's; the server refuses the change (409) if it holds another. */
  base_op_uuid?: string;
  /** True to overwrite whatever version the server holds. */
  force?: boolean;
  /** When the change was made on the device (the server ignores it). */
  cree_le: string;
}

/** A conflict raised by the owner's server (HTTP 409), as the conflict dialog shows it. */
export type LanConflict = ConflictItem & { source: 'wifi' };

/** An HTTP answer: its status and its body read as JSON (undefined when it is not JSON). */
export interface HttpResponse {
  status: number;
  corps: unknown;
}

export const SNAPSHOT_REVOKED_MESSAGE = 'Session expirée ou révoquée par le Propriétaire.';
export const NETWORK_UNREACHABLE_MESSAGE = 'Réseau Wi-Fi temporairement inaccessible.';
export const SEND_REVOKED_MESSAGE = 'Session révoquée ou expirée.';
export const SEND_ROLE_MESSAGE = 'Action refusée pour votre rôle.';
export const SEND_CONFLICT_MESSAGE = 'Conflit de version.';
export const SEND_OFFLINE_MESSAGE = 'Hors ligne : opération mise en attente de synchronisation.';

/** The server's `erreur`, or the given text when it has none. */
export function errorOf(body: unknown, fallback: string): string {
  return (isObject(body) && textOrEmpty(body.erreur)) || fallback;
}

export interface SnapshotResult {
  ok: boolean;
  /** The session is closed: 401 or 403. */
  revoque?: boolean;
  erreur?: string;
  compte?: Record<string, unknown>;
  structure?: Record<string, unknown>;
  tables?: Record<string, unknown>;
  revision?: number;
}

/** Reads the answer of "/api/wifi/snapshot" (null: no answer at all). */
export function readSnapshot(r: HttpResponse | null): SnapshotResult {
  if (r && (r.status === 401 || r.status === 403)) {
    return { ok: false, revoque: true, erreur: errorOf(r.corps, SNAPSHOT_REVOKED_MESSAGE) };
  }
  if (!r || !isObject(r.corps)) return { ok: false, erreur: NETWORK_UNREACHABLE_MESSAGE };
  const c = r.corps;
  return {
    ok: c.ok === true,
    erreur: textOrEmpty(c.erreur) || undefined,
    compte: isObject(c.compte) ? c.compte : undefined,
    structure: isObject(c.structure) ? c.structure : undefined,
    tables: isObject(c.tables) ? c.tables : undefined,
    revision: typeof c.revision === 'number' ? c.revision : undefined,
  };
}

export interface SendResult {
  ok: boolean;
  /** 401: the session is closed. */
  revoque?: boolean;
  /** The server could not be reached, or could not take the change now: it must be sent again. */
  horsLigne?: boolean;
  /** 409: the record moved on; `current` is the server's version. */
  conflit?: boolean;
  current?: RecordValues;
  /** Accepted: the record as the server stored it. */
  record?: RecordValues;
  idempotent?: boolean;
  revision?: number;
  erreur?: string;
}

/**
 * Reads the answer of "/api/wifi/mutate" (null: no answer at all).
 * A server error (5xx) or a body that is not JSON says nothing about the
 * change itself, so the change counts as not delivered and is kept for a later
 * try, like a network failure; only an explicit answer settles it.
 */
export function readSend(r: HttpResponse | null): SendResult {
  if (!r || r.status >= 500 || !isObject(r.corps)) return { ok: false, horsLigne: true, erreur: SEND_OFFLINE_MESSAGE };
  const c = r.corps;
  if (r.status === 401) return { ok: false, revoque: true, erreur: errorOf(c, SEND_REVOKED_MESSAGE) };
  if (r.status === 403) return { ok: false, erreur: errorOf(c, SEND_ROLE_MESSAGE) };
  if (r.status === 409) {
    return {
      ok: false,
      conflit: true,
      current: isObject(c.current) ? c.current : undefined,
      revision: typeof c.revision === 'number' ? c.revision : undefined,
      erreur: errorOf(c, SEND_CONFLICT_MESSAGE),
    };
  }
  const ok = c.ok === true && r.status >= 200 && r.status < 300;
  return {
    ok,
    record: isObject(c.record) ? c.record : undefined,
    idempotent: c.idempotent === true || undefined,
    revision: typeof c.revision === 'number' ? c.revision : undefined,
    erreur: textOrEmpty(c.erreur) || undefined,
  };
}

/** A short description of the device, from the browser's user-agent text. */
export function deviceLabelOf(userAgent: string): string {
  const ua = userAgent.toLowerCase();
  if (ua.includes('android')) return 'Téléphone / Tablette Android';
  if (ua.includes('iphone') || ua.includes('ipad') || ua.includes('ios')) return 'iPhone / iPad';
  if (ua.includes('windows')) return 'Ordinateur Windows';
  if (ua.includes('mac')) return 'Ordinateur Mac';
  return 'Navigateur collaborateur';
}
