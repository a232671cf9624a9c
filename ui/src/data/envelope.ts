/**
 * The record envelope read one way: a record's key across tables, its
 * version, and what a writer expects the stored record to be. Pure.
 */

/** "{table}|{id}": the key of a record across tables (tombstones, conflicts, LAN pushes). */
export function recordKey(table: string, id: string): string {
  return `${table}|${id}`;
}

/** A record's version: its whole `version_enregistrement`, 0 when there is no record or no readable version. */
export function versionOf(record: { version_enregistrement?: unknown } | null | undefined): number {
  const n = Number(record?.version_enregistrement);
  return Number.isFinite(n) && n >= 1 ? Math.trunc(n) : 0;
}

/**
 * What a writer believes is stored. A write whose belief no longer holds does
 * not happen: it becomes a conflict for the caller to show.
 * - `force`: whatever is stored (restore, example load, a person's choice that
 *   was already checked against the present).
 * - `absent`: the writer saw no record (a new one); with `deleted`, it saw
 *   that the record was deleted (a person chose to recreate it).
 * - `over`: the record as the writer read it, named by its `op_uuid` (the
 *   identity of the write that produced it) and its version.
 */
export type Expectation =
  { kind: 'force' } | { kind: 'absent'; deleted?: boolean } | { kind: 'over'; version: number; op_uuid?: string };

export const FORCE: Expectation = { kind: 'force' };

/** The expectation of a writer that read `record` (or nothing). */
export function over(record: { version_enregistrement?: unknown; op_uuid?: unknown } | null | undefined): Expectation {
  if (!record) return { kind: 'absent' };
  const op = typeof record.op_uuid === 'string' && record.op_uuid !== '' ? record.op_uuid : undefined;
  return { kind: 'over', version: versionOf(record), op_uuid: op };
}

/** True when `stored` is the record the writer expected. */
export function expectationHolds(
  stored: { version_enregistrement?: unknown; op_uuid?: unknown } | undefined,
  expect: Expectation,
): boolean {
  if (expect.kind === 'force') return true;
  if (expect.kind === 'absent') return stored === undefined;
  if (stored === undefined) return false;
  if (expect.op_uuid && typeof stored.op_uuid === 'string' && stored.op_uuid !== '') {
    return stored.op_uuid === expect.op_uuid;
  }
  return versionOf(stored) === expect.version;
}
