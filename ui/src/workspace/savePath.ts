/**
 * The workspace's one way to write records: the record store on the owner's
 * device (and always in training mode), or the external mutation sink that the
 * shell hands down on a collaborator's device.
 */
import type { RemoteChange, RemoteResult } from '../contracts/remoteChange';
import type { RecordValues } from '../data/catalogue';
import type { ConflictItem } from '../data/conflictItem';
import { randomUuid } from '../data/crypto';
import { nowIso } from '../data/dates';
import { FORCE, over, type Expectation } from '../data/envelope';
import { deleteRecordsAsSeen, writeRecord } from '../data/recordStore';

/** Sends one change to the owner's device (supplied by the LAN client). */
export type ExternalMutationSink = (change: RemoteChange) => Promise<RemoteResult>;

export interface SaveContext {
  table: string;
  /** `identifiant` of the signed-in account. */
  user: string;
  training: boolean;
  sink?: ExternalMutationSink;
}

export interface SaveOutcome {
  ok: boolean;
  record?: RecordValues;
  message?: string;
  conflict?: boolean;
  /** On this device: the record moved on since the form read it; the conflict to show. */
  localConflict?: ConflictItem;
  waiting?: boolean;
}

/** The record as the form read it: its version and the operation that wrote it. */
export interface OpenedVersion {
  version: number;
  op_uuid?: string;
}

export const LOCAL_CONFLICT_MESSAGE =
  'Cette fiche a été modifiée pendant votre saisie : choisissez la version à conserver dans la fenêtre de résolution.';
export const SHEET_DELETED_MESSAGE =
  "Cette fiche a été supprimée pendant votre saisie : choisissez de la recréer ou d'abandonner vos modifications.";

/** What the store must still hold for a save over `opened` to apply; forced when nothing was read. */
function expectationFor(opened: OpenedVersion | null | undefined): Expectation {
  if (opened === undefined) return FORCE;
  if (opened === null) return over(null);
  return { kind: 'over', version: opened.version, op_uuid: opened.op_uuid };
}

const nonEmpty = (v: unknown) => v !== undefined && v !== null && String(v) !== '';

/** True when saves go to the owner's device rather than the local store. */
export function usesSink(ctx: SaveContext): ctx is SaveContext & { sink: ExternalMutationSink } {
  return Boolean(ctx.sink) && !ctx.training;
}

/**
 * Saves one record. `opened` is the record as the form read it (null for a
 * new record; undefined for a caller that read none, such as a CSV import,
 * whose rows simply overwrite). On this device the save applies only over
 * that version: when the record moved on meanwhile (a collaborator's change,
 * a packet, another tab) or was deleted, nothing is written and the outcome
 * carries the conflict to show. The store's errors propagate; the sink's
 * refusals come back as `ok` false with the message to show.
 */
export async function saveThroughWorkspace(
  ctx: SaveContext,
  values: RecordValues,
  opened?: OpenedVersion | null,
): Promise<SaveOutcome> {
  if (!usesSink(ctx)) {
    const r = await writeRecord(ctx.table, values, ctx.user, {
      formation: ctx.training,
      expect: expectationFor(opened),
    });
    if (r.ok) return { ok: true, record: r.record };
    const id = String(values.id);
    const localConflict: ConflictItem = {
      table: ctx.table,
      id,
      local: { ...values, version_enregistrement: (opened?.version ?? 0) + 1 },
      distant: r.stored ?? {},
      source: 'formulaire',
      ...(r.stored ? {} : { supprime: 'distant' as const }),
    };
    return {
      ok: false,
      conflict: true,
      localConflict,
      message: r.stored ? LOCAL_CONFLICT_MESSAGE : SHEET_DELETED_MESSAGE,
    };
  }
  const baseVersion = opened?.version ?? 0;
  const now = nowIso();
  const record: RecordValues = {
    ...values,
    id: nonEmpty(values.id) ? String(values.id) : randomUuid(),
    op_uuid: nonEmpty(values.op_uuid) ? String(values.op_uuid) : randomUuid(),
    version_enregistrement: baseVersion + 1,
    cree_le: nonEmpty(values.cree_le) ? String(values.cree_le) : now,
    modifie_le: now,
    est_formation: false,
  };
  const r = await ctx.sink({
    type: 'upsert',
    table: ctx.table,
    record,
    base_version: baseVersion,
    base_op_uuid: opened?.op_uuid,
  });
  if (r.conflit) {
    return {
      ok: false,
      conflict: true,
      message: r.message || 'Conflit détecté : choisissez la version dans la fenêtre de résolution.',
    };
  }
  if (r.ok && r.horsLigne) {
    return {
      ok: true,
      waiting: true,
      record: r.record ?? record,
      message: r.message || 'Hors ligne : fiche enregistrée en brouillon et mise en attente de synchronisation.',
    };
  }
  if (r.ok) return { ok: true, record: r.record ?? record, message: r.message };
  return { ok: false, message: r.message || "Enregistrement refusé par l'appareil maître." };
}

export interface DeleteOutcome {
  /** Ids deleted (or queued) before any refusal, in order. */
  deleted: string[];
  /** How many of those only wait in the offline queue. */
  waiting: number;
  /** Set when the owner's device refused one: its message. */
  refusal?: string;
  /** The notice to show. */
  message: string;
  /** On this device: records that moved on since the list showed them, kept; the conflicts to show. */
  conflicts?: ConflictItem[];
}

export const DELETE_CONFLICT_MESSAGE =
  'Fiche modifiée depuis son affichage : elle est gardée, choisissez dans la fenêtre de résolution.';

/**
 * Deletes records. Through the sink, one change per id in order, stopping at
 * the first refusal; deletes that only entered the offline queue are said to
 * be waiting, never "deleted for good". `seen` gives each record as the list
 * showed it: a deletion goes with that state, so that one made on a copy
 * someone changed since meets the newer record instead of erasing it.
 */
export async function deleteThroughWorkspace(
  ctx: SaveContext,
  ids: readonly string[],
  seen: (id: string) => OpenedVersion | undefined = () => undefined,
): Promise<DeleteOutcome> {
  if (!usesSink(ctx)) {
    const r = await deleteRecordsAsSeen(ctx.table, ids, ctx.user, (id) => expectationFor(seen(id)));
    const conflicts: ConflictItem[] = r.moved.map(({ id, stored }) => ({
      table: ctx.table,
      id,
      local: {},
      distant: stored,
      supprime: 'local',
      source: 'formulaire',
    }));
    const message = `${r.deleted.length} élément(s) supprimé(s) définitivement.`;
    return {
      deleted: r.deleted,
      waiting: 0,
      message: conflicts.length > 0 ? `${message} ${DELETE_CONFLICT_MESSAGE}` : message,
      ...(conflicts.length > 0 ? { conflicts } : {}),
    };
  }
  const deleted: string[] = [];
  let waiting = 0;
  for (const id of ids) {
    const seenOnce = seen(id);
    const r = await ctx.sink({
      type: 'delete',
      table: ctx.table,
      id,
      ...(seenOnce
        ? { base_version: seenOnce.version, ...(seenOnce.op_uuid ? { base_op_uuid: seenOnce.op_uuid } : {}) }
        : {}),
    });
    if (!r.ok || r.conflit) {
      const refusal = r.message || "Suppression refusée par l'appareil maître.";
      return { deleted, waiting, refusal, message: refusal };
    }
    deleted.push(id);
    if (r.horsLigne) waiting++;
  }
  return { deleted, waiting, message: deleteMessage(deleted.length - waiting, waiting) };
}

/** Notice after deletes of which some only wait for the network. */
export function deleteMessage(applied: number, waiting: number): string {
  const parts: string[] = [];
  if (applied > 0 || waiting === 0) parts.push(`${applied} élément(s) supprimé(s) définitivement.`);
  if (waiting > 0) {
    parts.push(`Hors ligne : ${waiting} suppression(s) mise(s) en attente de synchronisation.`);
  }
  return parts.join(' ');
}
