/**
 * Conflicts between two versions of one record, and their resolution on this
 * device. Pure functions over plain data: the queue, the rows the dialog
 * compares, the record that a resolution writes. The store write is in
 * {@link resolveConflictLocally}.
 */
import { fieldByKey, moduleByTable } from '../data/catalogue';
import {
  sameConflict,
  storedSide,
  type ConflictChoice,
  type ConflictItem,
  type ConflictSource,
} from '../data/conflictItem';
import { randomUuid } from '../data/crypto';
import { over, recordKey, versionOf, type Expectation } from '../data/envelope';
import { JOURNAL_ACTIONS } from '../data/journal';
import { db as defaultDb, type KovariDatabase, type ModuleRecord } from '../data/db';
import { deleteRecord, writeRecord } from '../data/recordStore';

export type { ConflictChoice, ConflictItem, ConflictSource };

/** Envelope fields, never compared on screen. */
export const HIDDEN_FIELDS: readonly string[] = [
  'id',
  'op_uuid',
  'cree_le',
  'modifie_le',
  'version_enregistrement',
  'est_exemple',
  'est_formation',
];

/** Shown for a side that lacks the field or holds nothing. */
export const ABSENT = '—';

/** A side's version as the dialog shows it: 1 when absent (a record exists at least once). */
export function recordVersion(record: Record<string, unknown> | undefined): number {
  return Math.max(1, versionOf(record));
}

/**
 * New items join the end of the queue; the dialog always works on the first.
 * The same conflict raised again (see {@link sameConflict}) takes the older
 * one's place, so one choice settles it.
 */
export function queueConflicts(queue: readonly ConflictItem[], items: readonly ConflictItem[]): ConflictItem[] {
  const out = [...queue];
  for (const item of items) {
    const i = out.findIndex((q) => sameConflict(q, item));
    if (i >= 0) out[i] = item;
    else out.push(item);
  }
  return out;
}

/** "Conflit de synchronisation (2 restants)". */
export function conflictTitle(remaining: number): string {
  return `Conflit de synchronisation (${remaining} restant${remaining > 1 ? 's' : ''})`;
}

export function sourceLabel(source: ConflictSource): string {
  if (source === 'wifi') return 'Conflit Wi-Fi (HTTP 409)';
  if (source === 'wifi-collecte') return "Conflit Wi-Fi (modification d'un collaborateur)";
  if (source === 'formulaire') return 'Fiche modifiée pendant votre saisie';
  return 'Conflit paquet local (.json)';
}

/** The module's name, or the table name when no module has that table. */
export function moduleLabel(table: string): string {
  return moduleByTable(table)?.nom ?? table;
}

/** A value as the dialog shows it: "—" for absent, null or empty text. */
export function displayValue(value: unknown): string {
  if (value === undefined || value === null || value === '') return ABSENT;
  if (typeof value === 'object') return JSON.stringify(value);
  return String(value);
}

export interface ConflictRow {
  champ: string;
  libelle: string;
  local: string;
  distant: string;
  differe: boolean;
}

/**
 * The compared rows: the local record's fields in their order, then the remote
 * record's fields not yet listed, without the envelope fields; a row whose two
 * texts differ is marked.
 */
export function conflictRows(item: Pick<ConflictItem, 'table' | 'local' | 'distant' | 'supprime'>): ConflictRow[] {
  const module = moduleByTable(item.table);
  const names: string[] = [];
  for (const key of [...Object.keys(item.local), ...Object.keys(item.distant)]) {
    if (!HIDDEN_FIELDS.includes(key) && !names.includes(key)) names.push(key);
  }
  return names.map((champ) => {
    const local = Object.hasOwn(item.local, champ) ? displayValue(item.local[champ]) : ABSENT;
    const distant = Object.hasOwn(item.distant, champ) ? displayValue(item.distant[champ]) : ABSENT;
    return {
      champ,
      libelle: (module && fieldByKey(module, champ)?.libelle) || champ,
      local,
      distant,
      differe: local !== distant,
    };
  });
}

/**
 * The record a resolution writes: the chosen side with a version above both
 * that met, a new `op_uuid` and `modifie_le` now; everything else, `cree_le`
 * included, as the chosen side has it. Because its version is above both,
 * the next packet from this device settles the other device too.
 */
export function resolvedRecord(
  item: Pick<ConflictItem, 'local' | 'distant'>,
  choice: ConflictChoice,
  now: string,
  opUuid: string,
): ModuleRecord {
  const version = Math.max(recordVersion(item.local), recordVersion(item.distant)) + 1;
  const chosen = choice === 'local' ? item.local : item.distant;
  return { ...chosen, version_enregistrement: version, op_uuid: opUuid, modifie_le: now } as ModuleRecord;
}

/** "Conflit résolu sur {id10} ({issue})." */
export function resolutionNotice(id: string, choice: ConflictChoice): string {
  const issue = choice === 'local' ? 'version locale conservée' : 'version distante appliquée';
  return `Conflit résolu sur ${id.slice(0, 10)} (${issue}).`;
}

/** The key of a conflict's record. */
export const conflictKey = (item: Pick<ConflictItem, 'table' | 'id'>) => recordKey(item.table, item.id);

/** What a resolution did: settled, or found the stored record moved on and shows the sides as they are now. */
export type Resolution = { done: true; avis: string } | { done: false; item: ConflictItem; avis: string };

export const NOTICE_CONFLICT_UP_TO_DATE =
  'La fiche a encore changé entre-temps : comparez les versions à jour, puis choisissez.';

/**
 * Resolves a conflict on this device, against the record as stored now: when
 * it is still the version the dialog showed, the chosen side is written over it
 * (or, for a side that is a deletion, the record is deleted), with a version
 * above every version that met, and journalled "CONFLIT_RESOLU_LOCAL" or
 * "CONFLIT_RESOLU_DISTANT", in one transaction. When the stored record moved on
 * since the conflict was raised (a later save, a collected change), nothing is
 * written: the result carries the conflict with its present sides.
 */
export async function resolveConflictLocally(
  item: ConflictItem,
  choice: ConflictChoice,
  utilisateur: string,
  database: KovariDatabase = defaultDb,
): Promise<Resolution> {
  const stockee = storedSide(item) ?? 'local';
  const seen = item.supprime === stockee ? null : stockee === 'local' ? item.local : item.distant;
  const expect: Expectation = seen ? over(seen) : { kind: 'absent', deleted: true };
  const action = choice === 'local' ? JOURNAL_ACTIONS.CONFLIT_RESOLU_LOCAL : JOURNAL_ACTIONS.CONFLIT_RESOLU_DISTANT;
  const r =
    item.supprime === choice
      ? await deleteRecord(item.table, item.id, utilisateur, { expect, action, database })
      : await writeRecord(
          item.table,
          // The stored record is keyed by the item's id, whatever the chosen side carries.
          { ...(choice === 'local' ? item.local : item.distant), id: item.id, op_uuid: randomUuid() },
          utilisateur,
          {
            expect,
            replace: true,
            minVersion: Math.max(recordVersion(item.local), recordVersion(item.distant)) + 1,
            action,
            database,
          },
        );
  if (r.ok) return { done: true, avis: resolutionNotice(item.id, choice) };
  const present: Record<string, unknown> = r.stored ?? {};
  const moved: ConflictItem = { ...item, [stockee]: present };
  if (r.stored) {
    if (moved.supprime === stockee) delete moved.supprime;
  } else moved.supprime = stockee;
  return { done: false, item: moved, avis: NOTICE_CONFLICT_UP_TO_DATE };
}
