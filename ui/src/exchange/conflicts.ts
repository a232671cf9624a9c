/**
 * Conflicts between two versions of one record, and their resolution on this
 * device. Pure functions over plain data: the queue, the rows the dialog
 * compares, the record that a resolution writes. The store write is in
 * {@link resolveConflictLocally}.
 */
import { appendJournal, JOURNAL_ACTIONS } from '../data/journal';
import { fieldByKey, moduleByTable } from '../data/catalogue';
import { randomUuid } from '../data/crypto';
import { nowIso } from '../data/dates';
import { db as defaultDb, type KovariDatabase, type ModuleRecord } from '../data/db';

/**
 * "wifi-collecte": on the owner's device, a collaborator's change collected from
 * the LAN server met an edit the owner made since the last push.
 */
export type ConflictSource = 'paquet' | 'wifi' | 'wifi-collecte';

/** One record met in two versions that neither simply replaces. */
export interface ConflictItem {
  table: string;
  id: string;
  /** This device's version: the stored record (packet), or the one it tried to send (LAN). */
  local: Record<string, unknown>;
  /** The other version: the packet's record, or the server's current one. */
  distant: Record<string, unknown>;
  source: ConflictSource;
}

export type ConflictChoice = 'local' | 'distant';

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

/** A record's version; 1 when absent or unreadable (a record exists at least once). */
export function recordVersion(record: Record<string, unknown> | undefined): number {
  const n = Number(record?.version_enregistrement);
  return Number.isFinite(n) && n >= 1 ? Math.trunc(n) : 1;
}

/** New items join the end of the queue; the dialog always works on the first. */
export function queueConflicts(queue: readonly ConflictItem[], items: readonly ConflictItem[]): ConflictItem[] {
  return [...queue, ...items];
}

/** "Conflit de synchronisation (2 restants)". */
export function conflictTitle(remaining: number): string {
  return `Conflit de synchronisation (${remaining} restant${remaining > 1 ? 's' : ''})`;
}

export function sourceLabel(source: ConflictSource): string {
  if (source === 'wifi') return 'Conflit Wi-Fi (HTTP 409)';
  if (source === 'wifi-collecte') return 'Conflit Wi-Fi (modification d\'un collaborateur)';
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
export function conflictRows(item: Pick<ConflictItem, 'table' | 'local' | 'distant'>): ConflictRow[] {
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

/**
 * Resolves a conflict on this device: writes the chosen version directly into
 * the module table (not through a save, so tombstones stay as they are) and
 * journals "CONFLIT_RESOLU_LOCAL" or "CONFLIT_RESOLU_DISTANT", both in one
 * transaction, so a failure leaves neither. Returns the record and the notice.
 */
export async function resolveConflictLocally(
  item: ConflictItem,
  choice: ConflictChoice,
  utilisateur: string,
  database: KovariDatabase = defaultDb,
): Promise<{ record: ModuleRecord; avis: string }> {
  const store = database.moduleTable(item.table);
  const record = resolvedRecord(item, choice, nowIso(), randomUuid());
  // The stored record is keyed by the item's id, whatever the chosen side carries.
  record.id = item.id;
  await database.transaction('rw', [store, database.journal], async () => {
    await store.put(record);
    await appendJournal(
      utilisateur,
      choice === 'local' ? JOURNAL_ACTIONS.CONFLIT_RESOLU_LOCAL : JOURNAL_ACTIONS.CONFLIT_RESOLU_DISTANT,
      `${item.table}:${item.id}`,
      `version=${record.version_enregistrement}`,
      database,
    );
  });
  return { record, avis: resolutionNotice(item.id, choice) };
}
