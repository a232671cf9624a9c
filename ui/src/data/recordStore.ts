/**
 * The record store: the one write path for module records.
 *
 * A save or a delete is one read-write transaction over the module table,
 * `journal` and `meta`, so the record change, its tombstone change and its
 * journal entry are stored or lost together. Saves are idempotent on `op_uuid`:
 * a replayed operation (a LAN change pulled twice, a retried save) is applied once.
 *
 * Every operation takes the acting user's identifier, which goes to the journal.
 * The store produces no message texts; failures reach the caller as errors.
 */
import { expectationHolds, FORCE, recordKey, versionOf, type Expectation } from './envelope';
import { appendJournal, JOURNAL_ACTIONS, type JournalAction } from './journal';
import { computeFields, isModuleTable, MODULES, type RecordValues } from './catalogue';
import { randomUuid } from './crypto';
import { nowIso } from './dates';
import {
  db as defaultDb,
  META_TOMBSTONES,
  PARAM_STRUCTURE,
  keysWrittenSince,
  tableWriteCount,
  type KovariDatabase,
  type ModuleRecord,
} from './db';
import { asText, isObject } from './values';

/** The marker of a deleted module record, kept for synchronisation. */
export interface Tombstone {
  table: string;
  id: string;
  /** ISO-8601 UTC instant of deletion. */
  deleted_at: string;
  /** `identifiant` of the account, or the collaborator name of a LAN change. */
  deleted_by: string;
}

/** The tombstone list keeps the last 2000 tombstones. */
export const TOMBSTONE_LIMIT = 2000;

/** Key of a tombstone: "{table}|{id}". */
export const tombstoneKey = recordKey;

const nonEmpty = (v: unknown): boolean => v !== undefined && v !== null && String(v) !== '';

/** A clean tombstone from stored or received data; undefined when it has no table or id. */
function cleanTombstone(v: unknown): Tombstone | undefined {
  if (!isObject(v) || !nonEmpty(v.table) || !nonEmpty(v.id)) return undefined;
  return {
    table: asText(v.table),
    id: asText(v.id),
    deleted_at: asText(v.deleted_at),
    deleted_by: asText(v.deleted_by),
  };
}

/**
 * Reads a stored or received tombstone list defensively: a value that is not
 * a list reads as empty, and items without a table or id are dropped.
 */
export function normalizeTombstoneList(value: unknown): Tombstone[] {
  if (!Array.isArray(value)) return [];
  const out: Tombstone[] = [];
  for (const item of value) {
    const t = cleanTombstone(item);
    if (t) out.push(t);
  }
  return out;
}

/**
 * Merges tombstones into a list by key: an existing key keeps its position and
 * takes the newer tombstone, a new key goes to the end; the last 2000 are kept.
 */
export function mergeTombstoneLists(current: readonly Tombstone[], incoming: readonly Tombstone[]): Tombstone[] {
  const map = new Map<string, Tombstone>();
  for (const t of current) map.set(tombstoneKey(t.table, t.id), t);
  for (const t of incoming) map.set(tombstoneKey(t.table, t.id), t);
  return [...map.values()].slice(-TOMBSTONE_LIMIT);
}

async function getTombstones(database: KovariDatabase): Promise<Tombstone[]> {
  const row = await database.meta.get(META_TOMBSTONES);
  return normalizeTombstoneList(row?.valeur);
}

async function putTombstones(database: KovariDatabase, list: Tombstone[]): Promise<void> {
  await database.meta.put({ cle: META_TOMBSTONES, valeur: list });
}

/** Where a write stands against what its writer expected. */
export type WriteResult =
  | {
      ok: true;
      /** The stored record after the write (an upsert), or undefined (a delete). */
      record: ModuleRecord | undefined;
      /** False when nothing was written: the same operation was applied before, or the record was already gone. */
      applied: boolean;
    }
  | {
      ok: false;
      /** The record as stored now; undefined when it is gone. */
      stored: ModuleRecord | undefined;
      /** The record is gone and its tombstone says it was deleted. */
      deleted: boolean;
    };

export interface WriteOptions {
  /** What the writer believes is stored; forced when absent. */
  expect?: Expectation;
  /** Training save: no journal entry, tombstones left alone. */
  formation?: boolean;
  /** The version written is at least this (a conflict resolution goes above both sides). */
  minVersion?: number;
  /**
   * The values replace the stored record instead of being laid over it (a
   * conflict resolution writes the chosen side as it is, `cree_le` included).
   */
  replace?: boolean;
  /** Journal action instead of "CREATION"/"MODIFICATION" ("SUPPRESSION_GROUPEE" for a delete). */
  action?: JournalAction;
  database?: KovariDatabase;
}

async function hasTombstone(database: KovariDatabase, table: string, id: string): Promise<boolean> {
  const key = tombstoneKey(table, id);
  return (await getTombstones(database)).some((t) => tombstoneKey(t.table, t.id) === key);
}

async function refusal(
  database: KovariDatabase,
  table: string,
  id: string,
  stored: ModuleRecord | undefined,
): Promise<WriteResult> {
  return { ok: false, stored, deleted: stored === undefined && (await hasTombstone(database, table, id)) };
}

/**
 * Writes one record of a module table: the one way every module record is
 * saved, whoever saves it (form, CSV import, LAN collection, conflict
 * resolution).
 * - `id` and `op_uuid` are taken from the values when non-empty, else new UUIDs.
 * - Same `op_uuid` as the stored record: nothing is written (a replayed operation).
 * - The stored record is not the one the writer expected: nothing is written,
 *   the result says what is stored now.
 * - Otherwise the values are laid over the stored record (no property is ever
 *   removed), the version goes to stored + 1 (1 for a new record, at least
 *   `minVersion`), `cree_le` is kept, `modifie_le` is now and `est_formation`
 *   is the training flag.
 * - Outside training: the record's tombstone is removed and the journal gets
 *   "CREATION" or "MODIFICATION" (or the given action) with "version={n}".
 */
export async function writeRecord(
  table: string,
  values: RecordValues,
  user: string,
  options: WriteOptions = {},
): Promise<WriteResult> {
  const {
    expect = FORCE,
    formation: training = false,
    minVersion = 0,
    replace = false,
    action,
    database = defaultDb,
  } = options;
  const store = database.moduleTable(table);
  const now = nowIso();
  const id = nonEmpty(values.id) ? String(values.id) : randomUuid();
  const op = nonEmpty(values.op_uuid) ? String(values.op_uuid) : randomUuid();

  return database.transaction('rw', [store, database.journal, database.meta], async (): Promise<WriteResult> => {
    const stored = await store.get(id);
    if (stored && stored.op_uuid === op) return { ok: true, record: stored, applied: false };
    if (!expectationHolds(stored, expect)) return refusal(database, table, id, stored);
    // A writer that saw no record, where one was deleted: the deletion is news to it.
    if (expect.kind === 'absent' && !expect.deleted && !training && (await hasTombstone(database, table, id))) {
      return refusal(database, table, id, stored);
    }

    const version = Math.max(versionOf(stored) + 1, minVersion);
    const created = replace && nonEmpty(values.cree_le) ? values.cree_le : stored?.cree_le;
    const record: ModuleRecord = {
      est_exemple: false,
      ...(replace ? {} : stored),
      ...values,
      id,
      op_uuid: op,
      version_enregistrement: version,
      cree_le: nonEmpty(created) ? String(created) : now,
      modifie_le: now,
      est_formation: training,
    };
    await store.put(record);

    if (!training) {
      const list = await getTombstones(database);
      const key = tombstoneKey(table, id);
      const kept = list.filter((t) => tombstoneKey(t.table, t.id) !== key);
      if (kept.length !== list.length) await putTombstones(database, kept);
      await appendJournal(
        user,
        action ?? (stored ? JOURNAL_ACTIONS.MODIFICATION : JOURNAL_ACTIONS.CREATION),
        `${table}:${id}`,
        `version=${version}`,
        database,
      );
    }
    return { ok: true, record, applied: true };
  });
}

/**
 * Saves one record whatever is stored (see {@link writeRecord}) and returns
 * the stored record. For callers that hold no earlier read of the record.
 */
export async function saveRecord(
  table: string,
  values: RecordValues,
  user: string,
  training = false,
  database: KovariDatabase = defaultDb,
): Promise<ModuleRecord> {
  const r = await writeRecord(table, values, user, { formation: training, database });
  // A forced write always holds.
  return (r as { record: ModuleRecord }).record;
}

/** Deletes ids inside a running transaction: tombstones and one journal entry. */
async function deleteInTransaction(
  database: KovariDatabase,
  table: string,
  ids: readonly string[],
  user: string,
  action: JournalAction,
): Promise<void> {
  const now = nowIso();
  await database.moduleTable(table).bulkDelete([...ids]);
  const fresh = ids.map((id) => ({
    table,
    id: String(id),
    deleted_at: now,
    deleted_by: asText(user),
  }));
  await putTombstones(database, mergeTombstoneLists(await getTombstones(database), fresh));
  await appendJournal(user, action, table, `nb=${ids.length}`, database);
}

/**
 * Deletes records of a module table, writes one tombstone per id given and one
 * "SUPPRESSION_GROUPEE" journal entry. Returns the number of ids given
 * (ids not in the table count too). An empty list writes nothing.
 */
export async function deleteRecords(
  table: string,
  ids: readonly string[],
  user: string,
  database: KovariDatabase = defaultDb,
): Promise<number> {
  if (ids.length === 0) return 0;
  const store = database.moduleTable(table);
  await database.transaction('rw', [store, database.journal, database.meta], () =>
    deleteInTransaction(database, table, ids, user, JOURNAL_ACTIONS.SUPPRESSION_GROUPEE),
  );
  return ids.length;
}

/** A grouped deletion: the records deleted, and those that moved on since they were seen. */
export interface GroupDeleteResult {
  deleted: string[];
  moved: { id: string; stored: ModuleRecord }[];
}

/**
 * Deletes records as the user saw them, with one grouped journal entry: a record
 * that moved on since (`expectFor` no longer holds) stays, and is returned with
 * its present state so that the user can choose.
 */
export async function deleteRecordsAsSeen(
  table: string,
  ids: readonly string[],
  user: string,
  expectFor: (id: string) => Expectation,
  database: KovariDatabase = defaultDb,
): Promise<GroupDeleteResult> {
  const store = database.moduleTable(table);
  return database.transaction('rw', [store, database.journal, database.meta], async () => {
    const out: GroupDeleteResult = { deleted: [], moved: [] };
    for (const id of ids) {
      const stored = await store.get(id);
      if (stored !== undefined && !expectationHolds(stored, expectFor(id))) out.moved.push({ id, stored });
      else out.deleted.push(id);
    }
    if (out.deleted.length > 0) {
      await deleteInTransaction(database, table, out.deleted, user, JOURNAL_ACTIONS.SUPPRESSION_GROUPEE);
    }
    return out;
  });
}

/**
 * Deletes one record when it is still the one the writer expected (see
 * {@link writeRecord}); a record already gone is a delete done before
 * (`applied` false, nothing written).
 */
export async function deleteRecord(
  table: string,
  id: string,
  user: string,
  options: Pick<WriteOptions, 'expect' | 'action' | 'database'> = {},
): Promise<WriteResult> {
  const { expect = FORCE, action = JOURNAL_ACTIONS.SUPPRESSION_GROUPEE, database = defaultDb } = options;
  const store = database.moduleTable(table);
  return database.transaction('rw', [store, database.journal, database.meta], async (): Promise<WriteResult> => {
    const stored = await store.get(id);
    if (stored === undefined && (await hasTombstone(database, table, id)))
      return { ok: true, record: undefined, applied: false };
    if (stored !== undefined && !expectationHolds(stored, expect)) return refusal(database, table, id, stored);
    await deleteInTransaction(database, table, [id], user, action);
    return { ok: true, record: undefined, applied: true };
  });
}

/**
 * Puts records exactly as received (envelope included: no version change, no
 * journal entry, no tombstone change), chosen by `pick` from the table as it is
 * inside the same transaction, so the choice cannot be overtaken by another write.
 */
export async function putReceivedRecords<T>(
  table: string,
  pick: (stored: ModuleRecord[]) => { put: readonly ModuleRecord[]; result: T },
  database: KovariDatabase = defaultDb,
): Promise<T> {
  const store = database.moduleTable(table);
  return database.transaction('rw', store, async () => {
    const { put, result } = pick(await store.toArray());
    if (put.length > 0) await store.bulkPut([...put]);
    return result;
  });
}

/** All records of a module table, as stored (envelope fields may be missing in old data). */
export async function readRecords(table: string, database: KovariDatabase = defaultDb): Promise<ModuleRecord[]> {
  return database.moduleTable(table).toArray();
}

// Module tables as last read for the lists on screen, kept and brought up to
// date: after a write, only the records it named are read again, so a change
// collected into a table of 20 000 records costs one record's read. Backups and
// packets read the database itself. The records are frozen, so that no caller
// can alter what the next one reads.
const listsRead = new WeakMap<KovariDatabase, Map<string, { writes: number; records: readonly ModuleRecord[] }>>();

/** Beyond this many records written since the last read, the whole table is read again. */
const PATCH_LIMIT = 2000;

/** The stored order of primary keys (IndexedDB compares strings by code unit, as `<` does). */
const byId = (a: ModuleRecord, b: ModuleRecord) => (a.id < b.id ? -1 : a.id > b.id ? 1 : 0);

/** `records` (in primary-key order) with the records of `keys` as now read: replaced, added or gone. */
function patchRecords(
  records: readonly ModuleRecord[],
  keys: ReadonlySet<string>,
  read: readonly (ModuleRecord | undefined)[],
): ModuleRecord[] {
  const now = new Map<string, ModuleRecord>();
  for (const r of read) if (r) now.set(r.id, Object.freeze(r));
  const out: ModuleRecord[] = [];
  for (const r of records) {
    if (!keys.has(r.id)) out.push(r);
    else {
      const n = now.get(r.id);
      if (n) out.push(n);
      now.delete(r.id);
    }
  }
  if (now.size === 0) return out;
  return [...out, ...now.values()].sort(byId);
}

/** The records of a module table for a list on screen: {@link readRecords}, frozen, kept between reads. */
export async function readRecordsForList(table: string, database: KovariDatabase = defaultDb): Promise<ModuleRecord[]> {
  let kept = listsRead.get(database);
  if (!kept) listsRead.set(database, (kept = new Map<string, { writes: number; records: readonly ModuleRecord[] }>()));
  const writes = tableWriteCount(database, table);
  const hit = kept.get(table);
  if (hit && hit.writes === writes) return hit.records.slice();
  const changed = hit ? keysWrittenSince(database, table, hit.writes) : null;
  let records: ModuleRecord[];
  if (hit && changed && changed.size <= PATCH_LIMIT) {
    const keys = [...changed];
    records = patchRecords(hit.records, changed, await database.moduleTable(table).bulkGet(keys));
  } else {
    records = await readRecords(table, database);
    for (const r of records) Object.freeze(r);
  }
  // Kept as of the count before the read: a write that ended meanwhile may or
  // may not be in it, and its records are read again next time.
  kept.set(table, { writes, records });
  return records.slice();
}

/**
 * Number of records of a module table whose `est_formation` is not true,
 * counted on the copy kept for the lists (booleans are not index keys, so the
 * store itself could only count them by reading every record).
 */
export async function countNonTrainingRecords(table: string, database: KovariDatabase = defaultDb): Promise<number> {
  let n = 0;
  for (const r of await readRecordsForList(table, database)) if (r.est_formation !== true) n++;
  return n;
}

/** The tombstone list (empty when absent or unreadable). */
export async function readTombstones(database: KovariDatabase = defaultDb): Promise<Tombstone[]> {
  return getTombstones(database);
}

/** Merges tombstones into the stored list (see {@link mergeTombstoneLists}); returns the new list. */
export async function mergeTombstones(
  incoming: readonly unknown[],
  database: KovariDatabase = defaultDb,
): Promise<Tombstone[]> {
  return database.transaction('rw', database.meta, async () => {
    const merged = mergeTombstoneLists(await getTombstones(database), normalizeTombstoneList(incoming));
    await putTombstones(database, merged);
    return merged;
  });
}

/**
 * Applies received tombstones: deletes the matching records of module tables
 * (a tombstone always wins), merges all of them into the list, and journals
 * "SYNC_TOMBSTONES" when at least one record was deleted. Returns that count.
 */
export async function applyTombstones(
  incoming: readonly unknown[],
  user: string,
  database: KovariDatabase = defaultDb,
): Promise<number> {
  if (!Array.isArray(incoming) || incoming.length === 0) return 0;
  const tombstones = normalizeTombstoneList(incoming);
  let count = 0;
  for (const t of tombstones) {
    if (!isModuleTable(t.table)) continue;
    const store = database.moduleTable(t.table);
    const deleted = await database.transaction('rw', store, async () => {
      if ((await store.get(t.id)) === undefined) return false;
      await store.delete(t.id);
      return true;
    });
    if (deleted) count++;
  }
  await mergeTombstones(tombstones, database);
  if (count > 0) {
    await appendJournal(user, JOURNAL_ACTIONS.SYNC_TOMBSTONES, 'sync_locale', `nb=${count}`, database);
  }
  return count;
}

/** Id of the n-th example (from 1) of a module: "ex-module1-1". */
export function exampleId(moduleId: string, n: number): string {
  return `ex-${moduleId}-${n}`;
}

/**
 * Writes the catalogue's example records that are not in their tables yet
 * (whatever the state of a record with the same id), with their computed
 * fields, and journals "GENERATION_EXEMPLES" (also for 0). Returns the count.
 */
export async function loadExampleRecords(user: string, database: KovariDatabase = defaultDb): Promise<number> {
  const now = nowIso();
  let count = 0;
  for (const module of MODULES) {
    const store = database.moduleTable(module.table);
    for (let n = 1; n <= module.exemples.length; n++) {
      const id = exampleId(module.id, n);
      if ((await store.get(id)) !== undefined) continue;
      const record: ModuleRecord = {
        ...computeFields(module, { ...module.exemples[n - 1] }),
        id,
        op_uuid: `op-${id}`,
        version_enregistrement: 1,
        cree_le: now,
        modifie_le: now,
        est_exemple: true,
        est_formation: false,
      };
      await store.put(record);
      count++;
    }
  }
  await appendJournal(user, JOURNAL_ACTIONS.GENERATION_EXEMPLES, 'tous_modules', `nb=${count}`, database);
  return count;
}

/**
 * Deletes every record whose `est_exemple` is true, without tombstones (other
 * devices keep theirs), and journals "EFFACEMENT_EXEMPLES". Returns the count.
 */
export async function eraseExampleRecords(user: string, database: KovariDatabase = defaultDb): Promise<number> {
  let count = 0;
  for (const module of MODULES) {
    const store = database.moduleTable(module.table);
    const ids = await store.filter((r) => r.est_exemple === true).primaryKeys();
    await store.bulkDelete(ids);
    count += ids.length;
  }
  await appendJournal(user, JOURNAL_ACTIONS.EFFACEMENT_EXEMPLES, 'tous_modules', `nb=${count}`, database);
  return count;
}

/** Result of a restore. */
export interface RestoreResult {
  /** Module tables replaced. */
  tablesRestored: number;
  /** Records written. */
  recordsRestored: number;
  /** The restored organisation profile, or null when the backup had none. */
  structure: Record<string, unknown> | null;
}

/**
 * Replaces, for each module table that the backup object holds as a list, the
 * table's content with the list's records exactly as they are; an absent or
 * non-list member leaves its table untouched. A `structure` object replaces the
 * organisation profile. Journals "RESTAURATION_SAUVEGARDE".
 *
 * The whole restore is one transaction: a record the store refuses (no `id`)
 * leaves every table, the profile and the journal as they were, instead of a
 * half-replaced database. Accounts, journal history, training results,
 * tombstones and invitations are not touched.
 */
export async function restoreTables(
  backup: unknown,
  user: string,
  database: KovariDatabase = defaultDb,
): Promise<RestoreResult> {
  if (!isObject(backup)) throw new TypeError('Objet de sauvegarde invalide');
  const stores = MODULES.map((m) => database.moduleTable(m.table));
  return database.transaction('rw', [...stores, database.parametres, database.journal], async () => {
    let tables = 0;
    let rows = 0;
    for (const module of MODULES) {
      const list = backup[module.table];
      if (!Array.isArray(list)) continue;
      const store = database.moduleTable(module.table);
      await store.clear();
      if (list.length > 0) await store.bulkPut(list as ModuleRecord[]);
      tables++;
      rows += list.length;
    }
    const structure = isObject(backup.structure) ? backup.structure : null;
    if (structure) await database.parametres.put({ cle: PARAM_STRUCTURE, valeur: structure });
    await appendJournal(
      user,
      JOURNAL_ACTIONS.RESTAURATION_SAUVEGARDE,
      'base_locale',
      `tables=${tables};lignes=${rows}`,
      database,
    );
    return { tablesRestored: tables, recordsRestored: rows, structure };
  });
}
