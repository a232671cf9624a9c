// The collaborator's offline queue and what it keeps besides: changes waiting
// for the owner's server, changes the server refused, and conflicts not yet
// resolved. All three live in the browser's key-value store, so a reload, a
// logout or a closed tab loses none of them; each entry names the account that
// made it, and only that account's entries are sent, shown or resolved.
//
// Pure functions over plain lists, plus the guarded reads and writes.
import type { RecordValues } from '../../data/catalogue';
import { sameConflict } from '../../data/conflictItem';
import { localStore, readJson, writeJson, type KeyValueStore } from '../../data/storage';
import type { LanConflict, Mutation, SendResult } from '../protocol';
import { isNonEmptyText, isObject } from '../../data/values';

export const QUEUE_KEY = 'kovari-wifi-offline-queue';
export const REFUSALS_KEY = 'kovari-wifi-refus';
export const CONFLICTS_KEY = 'kovari-wifi-conflits';

/** A queued change: the mutation and the `id` of the account that made it. */
export interface QueueItem extends Mutation {
  compte_id: string;
}

/** A queued change the server refused (role, incomplete change): kept until the user dismisses it. */
export interface Refusal {
  compte_id: string;
  mutation: Mutation;
  erreur: string;
}

/** A conflict the server reported, kept until it is resolved. */
export interface KeptConflict {
  compte_id: string;
  conflit: LanConflict;
}

export type Tables = Record<string, RecordValues[]>;

function isMutation(v: unknown): v is Mutation {
  return (
    isObject(v) && isNonEmptyText(v.op_uuid) && isNonEmptyText(v.table) && (v.type === 'upsert' || v.type === 'delete')
  );
}

function readList<T>(store: KeyValueStore, key: string, valid: (v: unknown) => v is T): T[] {
  const raw = readJson(store, key);
  return Array.isArray(raw) ? raw.filter(valid) : [];
}

// ------------------------------------------------------------------ the queue

export function readQueue(store: KeyValueStore = localStore): QueueItem[] {
  return readList(
    store,
    QUEUE_KEY,
    (v): v is QueueItem => isMutation(v) && typeof (v as QueueItem).compte_id === 'string',
  );
}

export function writeQueue(queue: readonly QueueItem[], store: KeyValueStore = localStore): void {
  writeJson(store, QUEUE_KEY, queue);
}

/**
 * Adds a change to the stored queue and reads the queue back: true only when
 * the change is really kept (a full or refused storage keeps nothing, and the
 * user must not be told it is saved).
 */
export function keepInQueue(e: QueueItem, store: KeyValueStore = localStore): boolean {
  try {
    writeQueue(addToQueue(readQueue(store), e), store);
  } catch {
    // Refused: the read below tells.
  }
  return readQueue(store).some((x) => x.op_uuid === e.op_uuid);
}

/**
 * After a conflict on a record was settled by keeping this device's version,
 * stored by the server at `version`: the account's waiting changes of that
 * record were made on top of it, and now build on that version.
 */
export function rebase(
  queue: readonly QueueItem[],
  accountId: string,
  table: string,
  id: string,
  version: number,
  op?: string,
): QueueItem[] {
  return queue.map((e) => {
    if (!(e.compte_id === accountId && e.type === 'upsert' && e.table === table && e.record?.id === id)) return e;
    const { base_op_uuid: _previous, ...rest } = e;
    return op ? { ...rest, base_version: version, base_op_uuid: op } : { ...rest, base_version: version };
  });
}

/** Appends a change at the end, after removing any element with the same `op_uuid`. */
export function addToQueue(queue: readonly QueueItem[], e: QueueItem): QueueItem[] {
  return [...queue.filter((x) => x.op_uuid !== e.op_uuid), e];
}

/** The changes of one account, oldest first. */
export function accountQueue(queue: readonly QueueItem[], accountId: string): QueueItem[] {
  return queue.filter((e) => e.compte_id === accountId);
}

/** The queue without the changes that were handled (by `op_uuid`). */
export function removeDone(queue: readonly QueueItem[], done: ReadonlySet<string>): QueueItem[] {
  return queue.filter((e) => !done.has(e.op_uuid));
}

/** The account's waiting upserts of one record removed (a conflict on it was settled). */
export function removeRecord(queue: readonly QueueItem[], accountId: string, table: string, id: string): QueueItem[] {
  return queue.filter((e) => !(e.compte_id === accountId && e.table === table && e.record?.id === id));
}

/**
 * After the server stored a change at `version`, the account's later changes
 * of the same record (edits and a deletion) that were made on the same base now
 * build on it: they were made on this device after it, not against someone
 * else's edit.
 */
export function chain(queue: readonly QueueItem[], done: QueueItem, version: number): QueueItem[] {
  if (done.type !== 'upsert' || !done.record) return [...queue];
  const id = done.record.id;
  return queue.map((e) =>
    e.compte_id === done.compte_id &&
    e.table === done.table &&
    (e.type === 'upsert' ? e.record?.id === id : e.id === id) &&
    e.base_version === done.base_version &&
    e.op_uuid !== done.op_uuid
      ? { ...e, base_version: version, base_op_uuid: done.op_uuid }
      : e,
  );
}

/** Versions of the records as the server holds them, by "table|id". */
export function serverVersions(tables: Readonly<Record<string, readonly RecordValues[]>>): Map<string, number> {
  const versions = new Map<string, number>();
  for (const [table, list] of Object.entries(tables)) {
    for (const r of list) {
      const v = Number(r.version_enregistrement);
      versions.set(`${table}|${String(r.id)}`, Number.isInteger(v) && v >= 0 ? v : 1);
    }
  }
  return versions;
}

/**
 * The base version a change is sent with: the version the user edited, but
 * never above what the server was last seen holding, since versions raised on
 * this device by queued changes are not the server's. When this device knows
 * no server version of the record (it was made here and is still waiting, or
 * the server's copy was not read since a restart), the version edited, if any:
 * a record read from the server at version n and edited here is never sent as
 * if it were new, which the server would take over whatever it holds.
 */
export function sendBase(
  versions: ReadonlyMap<string, number>,
  table: string,
  id: string,
  editedBase: number,
): number | undefined {
  const server = versions.get(`${table}|${id}`);
  if (server === undefined) return Number.isInteger(editedBase) && editedBase > 0 ? editedBase : undefined;
  return Math.min(server, Number.isFinite(editedBase) ? editedBase : server);
}

/**
 * The remote tables as the collaborator sees them: a copy of the server's
 * tables with the waiting changes replayed on it, oldest first. An upsert
 * replaces the record of the same `id` or is inserted at the beginning; a
 * delete removes the records of its `id`.
 */
export function applyQueue(
  tables: readonly string[],
  server: Readonly<Record<string, unknown>>,
  queue: readonly Mutation[],
): Tables {
  const out: Tables = {};
  for (const t of tables) {
    const list = server[t];
    out[t] = Array.isArray(list) ? list.filter(isObject).map((r) => r as RecordValues) : [];
  }
  for (const m of queue) {
    const list = out[m.table];
    if (!list) continue;
    if (m.type === 'upsert' && m.record) {
      const i = list.findIndex((r) => r.id === m.record?.id);
      if (i >= 0) list[i] = m.record;
      else list.unshift(m.record);
    } else if (m.type === 'delete') {
      out[m.table] = list.filter((r) => r.id !== m.id);
    }
  }
  return out;
}

/** What the replay does with one answer. */
export type Outcome = 'revoque' | 'horsLigne' | 'conflit' | 'accepte' | 'refuse';

export function outcomeOf(r: SendResult): Outcome {
  if (r.revoque) return 'revoque';
  if (r.horsLigne) return 'horsLigne';
  if (r.conflit) return 'conflit';
  return r.ok ? 'accepte' : 'refuse';
}

/** The conflict item of a refused upsert, when the server sent its version. */
export function conflictOf(m: Mutation, r: SendResult): LanConflict | null {
  if (!r.current) return null;
  if (m.type === 'delete' && m.id)
    return { table: m.table, id: m.id, local: {}, distant: r.current, source: 'wifi', supprime: 'local' };
  if (!m.record) return null;
  return { table: m.table, id: String(m.record.id), local: m.record, distant: r.current, source: 'wifi' };
}

// ------------------------------------------------------------ refused changes

export function readRefusals(store: KeyValueStore = localStore): Refusal[] {
  return readList(
    store,
    REFUSALS_KEY,
    (v): v is Refusal => isObject(v) && typeof v.compte_id === 'string' && isMutation(v.mutation),
  );
}

export function addRefusal(refusal: Refusal, store: KeyValueStore = localStore): void {
  const list = readRefusals(store).filter((r) => r.mutation.op_uuid !== refusal.mutation.op_uuid);
  writeJson(store, REFUSALS_KEY, [...list, refusal]);
}

/** The user read the account's refusals: they go. */
export function clearRefusals(accountId: string, store: KeyValueStore = localStore): void {
  writeJson(
    store,
    REFUSALS_KEY,
    readRefusals(store).filter((r) => r.compte_id !== accountId),
  );
}

// ------------------------------------------------------------------ conflicts

export function readConflicts(store: KeyValueStore = localStore): KeptConflict[] {
  return readList(
    store,
    CONFLICTS_KEY,
    (v): v is KeptConflict =>
      isObject(v) && typeof v.compte_id === 'string' && isObject(v.conflit) && isNonEmptyText(v.conflit.table),
  );
}

const isSameKept = (kept: KeptConflict, accountId: string, c: LanConflict) =>
  kept.compte_id === accountId && sameConflict(kept.conflit, c);

/**
 * Keeps a conflict until it is settled; the same conflict raised again (one
 * record, one other side) replaces the older. Two edits of one record that met
 * different versions are each kept: settling one does not settle the other.
 */
export function keepConflict(c: KeptConflict, store: KeyValueStore = localStore): void {
  const list = readConflicts(store).filter((x) => !isSameKept(x, c.compte_id, c.conflit));
  writeJson(store, CONFLICTS_KEY, [...list, c]);
}

/** The account settled this conflict; other conflicts of the same record stay. */
export function forgetConflict(accountId: string, c: LanConflict, store: KeyValueStore = localStore): void {
  writeJson(
    store,
    CONFLICTS_KEY,
    readConflicts(store).filter((x) => !isSameKept(x, accountId, c)),
  );
}
