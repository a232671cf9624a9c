/**
 * Sync packets: a plain JSON file that carries every operational record of the
 * five module tables and the deletions (tombstones) this device knows, so that
 * two devices without a network can exchange their data.
 *
 * A received packet is checked whole before anything is applied: a file whose
 * tables are not lists of records with an id, or whose tombstones are not well
 * formed, changes nothing, instead of being half applied and then reported.
 */
import { MODULES } from '../data/catalogue';
import { randomHex, utf8Bytes } from '../data/crypto';
import { nowIso } from '../data/dates';
import { db as defaultDb, type KovariDatabase, type ModuleRecord } from '../data/db';
import { applyTombstones, putReceivedRecords, readRecords, readTombstones, type Tombstone } from '../data/recordStore';
import type { ConflictItem } from './conflicts';
import { mergePacketTable } from './packetMerge';
import { isNonEmptyText, isObject } from '../data/values';

export const PACKET_FORMAT = 1;
export const PACKET_MEDIA_TYPE = 'application/json';
/** `meta` key of this device's identifier written into its packets. */
export const META_DEVICE_ID = 'appareil_sync';

export const NOTICE_INVALID_PACKET = 'Fichier de synchronisation invalide.';

export interface SyncPacket {
  version_format: number;
  appareil_emetteur: string;
  genere_le: string;
  tables: Record<string, ModuleRecord[]>;
  tombstones: Tombstone[];
}

/** A received packet after its shape check: only module tables, all well formed. */
export interface CheckedPacket {
  tables: Partial<Record<string, ModuleRecord[]>>;
  tombstones: Tombstone[];
}

export class PacketInvalidError extends Error {
  constructor(reason: string) {
    super(reason);
    this.name = 'PacketInvalidError';
  }
}

/** "sync-tlx-{ms}.json". */
export function packetFileName(epochMs: number): string {
  return `sync-tlx-${epochMs}.json`;
}

/** The packet object: training records stay home, example records travel. */
export function buildPacket(
  tables: Readonly<Record<string, readonly ModuleRecord[]>>,
  tombstones: readonly Tombstone[],
  deviceId: string,
  generatedAt: string,
): SyncPacket {
  const out: Record<string, ModuleRecord[]> = {};
  for (const module of MODULES) {
    out[module.table] = (tables[module.table] ?? []).filter((r) => r.est_formation !== true);
  }
  return {
    version_format: PACKET_FORMAT,
    appareil_emetteur: deviceId,
    genere_le: generatedAt,
    tables: out,
    tombstones: [...tombstones],
  };
}

/**
 * Checks a parsed packet whole and returns what an import applies. Refuses
 * what is not an object, or has neither `tables` nor `tombstones`; a present
 * `tables` must be an object whose module tables are lists of objects with a
 * non-empty text `id`; a present `tombstones` must be a list of objects with
 * non-empty `table` and `id` and text `deleted_at` and `deleted_by`.
 * Members under other table names are ignored (another version may carry more).
 */
export function checkPacket(value: unknown): CheckedPacket {
  if (!isObject(value)) throw new PacketInvalidError('pas un objet');
  if (value.tables === undefined && value.tombstones === undefined) {
    throw new PacketInvalidError('ni tables ni tombstones');
  }
  const tables: Partial<Record<string, ModuleRecord[]>> = {};
  if (value.tables !== undefined) {
    if (!isObject(value.tables)) throw new PacketInvalidError('tables n’est pas un objet');
    for (const module of MODULES) {
      const list = value.tables[module.table];
      if (list === undefined) continue;
      if (!Array.isArray(list)) throw new PacketInvalidError(`${module.table} n’est pas une liste`);
      list.forEach((r, i) => {
        if (!isObject(r) || !isNonEmptyText(r.id)) {
          throw new PacketInvalidError(`${module.table}[${i}] sans id`);
        }
      });
      tables[module.table] = list as ModuleRecord[];
    }
  }
  let tombstones: Tombstone[] = [];
  if (value.tombstones !== undefined) {
    if (!Array.isArray(value.tombstones)) throw new PacketInvalidError('tombstones n’est pas une liste');
    tombstones = value.tombstones.map((t, i) => {
      if (
        !isObject(t) ||
        !isNonEmptyText(t.table) ||
        !isNonEmptyText(t.id) ||
        typeof t.deleted_at !== 'string' ||
        typeof t.deleted_by !== 'string'
      ) {
        throw new PacketInvalidError(`tombstones[${i}] mal formé`);
      }
      return { table: t.table, id: t.id, deleted_at: t.deleted_at, deleted_by: t.deleted_by };
    });
  }
  return { tables, tombstones };
}

/** Parses and checks a packet file's text. */
export function parsePacketText(text: string): CheckedPacket {
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch {
    throw new PacketInvalidError('pas du JSON');
  }
  return checkPacket(value);
}

/** This device's short identifier for its packets, made once and kept in `meta`. */
export async function deviceIdentifier(database: KovariDatabase = defaultDb): Promise<string> {
  return database.transaction('rw', database.meta, async () => {
    const row = await database.meta.get(META_DEVICE_ID);
    if (isNonEmptyText(row?.valeur)) return row.valeur;
    const id = `tlx-${randomHex(4)}`;
    await database.meta.put({ cle: META_DEVICE_ID, valeur: id });
    return id;
  });
}

export interface PacketFile {
  nomFichier: string;
  typeMime: string;
  /** The file's bytes (UTF-8 text). */
  contenu: Uint8Array;
  /** Tombstones carried (for the notice). */
  suppressions: number;
  /** Size of the file in bytes. */
  taille: number;
}

/** Builds a packet file from the store. */
export async function createPacketFile(
  database: KovariDatabase = defaultDb,
  now: Date = new Date(),
): Promise<PacketFile> {
  const tables: Record<string, ModuleRecord[]> = {};
  for (const module of MODULES) tables[module.table] = await readRecords(module.table, database);
  const tombstones = await readTombstones(database);
  const packet = buildPacket(tables, tombstones, await deviceIdentifier(database), nowIso(now));
  const bytes = utf8Bytes(JSON.stringify(packet, null, 2));
  return {
    nomFichier: packetFileName(now.getTime()),
    typeMime: PACKET_MEDIA_TYPE,
    contenu: bytes,
    suppressions: tombstones.length,
    taille: bytes.length,
  };
}

/** "Paquet de synchronisation exporté (incluant {n} suppression(s)). " + the save message. */
export function exportNotice(suppressions: number, saved: boolean, saveMessage: string): string {
  return saved
    ? `Paquet de synchronisation exporté (incluant ${suppressions} suppression(s)). ${saveMessage}`
    : saveMessage;
}

export interface PacketImport {
  ajoutes: number;
  remplaces: number;
  supprimes: number;
  conflits: ConflictItem[];
}

export function importNotice(r: PacketImport): string {
  return `Synchronisation : ${r.ajoutes} ajouté(s), ${r.remplaces} mis à jour, ${r.supprimes} supprimé(s), ${r.conflits.length} conflit(s) à arbitrer.`;
}

/**
 * Applies a packet's text: checks it whole, applies its tombstones (a
 * tombstone removes the record whatever its version), then merges each module
 * table it carries and writes the added and replaced records as they are.
 * Conflicts are returned for the conflict queue; nothing is written for them.
 */
export async function importPacketText(
  text: string,
  utilisateur: string,
  database: KovariDatabase = defaultDb,
): Promise<PacketImport> {
  const packet = parsePacketText(text);
  const result: PacketImport = { ajoutes: 0, remplaces: 0, supprimes: 0, conflits: [] };
  if (packet.tombstones.length > 0) {
    result.supprimes = await applyTombstones(packet.tombstones, utilisateur, database);
  }
  for (const module of MODULES) {
    const incoming = packet.tables[module.table];
    if (!incoming) continue;
    const merge = await putReceivedRecords(
      module.table,
      (stored) => {
        const m = mergePacketTable(stored, incoming, module.table);
        return { put: [...m.ajoutes, ...m.remplaces], result: m };
      },
      database,
    );
    result.ajoutes += merge.ajoutes.length;
    result.remplaces += merge.remplaces.length;
    result.conflits.push(...merge.conflits);
  }
  return result;
}
