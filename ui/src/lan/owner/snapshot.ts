// The copy of the shop's data that the owner's window hands to its LAN server:
// built by a pure function from what the store holds, read in one place.
import { MODULES } from '../../data/catalogue';
import {
  db as defaultDb,
  META_INVITATIONS,
  META_TOMBSTONES,
  PACKAGE_ID,
  PARAM_STRUCTURE,
  tableWriteCount,
  type Account,
  type KovariDatabase,
  type ModuleRecord,
} from '../../data/db';
import { recordKey } from '../../data/envelope';
import { PRODUCT_NAME, PUBLIC_VERSION } from '../../data/identity';
import { mergeProfile, type OrganisationProfile } from '../../data/profile';
import { normalizeTombstoneList, readRecordsForList, type Tombstone } from '../../data/recordStore';
import { isObject } from '../../data/values';

export interface Snapshot {
  app_nom: string;
  app_version: string;
  identifiant_paquet: string;
  structure: OrganisationProfile;
  comptes: Account[];
  invitations: Record<string, unknown>[];
  tables: Record<string, ModuleRecord[]>;
  tombstones: Tombstone[];
}

/** What the store holds, as read; `undefined` where nothing is stored under the key. */
export interface SnapshotData {
  structureStockee: unknown;
  comptes: readonly Account[];
  invitationsStockees: unknown;
  tables: Readonly<Record<string, readonly ModuleRecord[]>>;
  tombstones: unknown;
}

/** What the window holds in memory, used where the store has nothing. */
export interface InMemory {
  profil: OrganisationProfile;
  invitations: readonly Record<string, unknown>[];
}

/** An invitation with `expire_le_ms`: its own value, or the time read from `expire_le`. */
function withExpiryMs(invitation: Record<string, unknown>): Record<string, unknown> {
  if (invitation.expire_le_ms !== undefined && invitation.expire_le_ms !== null) return { ...invitation };
  const read = typeof invitation.expire_le === 'string' ? Date.parse(invitation.expire_le) : NaN;
  // The server reads 0 or nothing as "never expires"; an expiry that cannot be read
  // counts as passed, as it does on this device.
  return { ...invitation, expire_le_ms: Number.isFinite(read) ? read : 1 };
}

export function buildSnapshot(d: SnapshotData, memory: InMemory): Snapshot {
  const structure = d.structureStockee === undefined ? memory.profil : mergeProfile(d.structureStockee);
  const invitations = (Array.isArray(d.invitationsStockees) ? d.invitationsStockees : memory.invitations).filter(
    isObject,
  );
  const tables: Record<string, ModuleRecord[]> = {};
  for (const m of MODULES) tables[m.table] = (d.tables[m.table] ?? []).filter((r) => r.est_formation !== true);
  return {
    app_nom: PRODUCT_NAME,
    app_version: PUBLIC_VERSION,
    identifiant_paquet: PACKAGE_ID,
    structure,
    comptes: [...d.comptes],
    invitations: invitations.map(withExpiryMs),
    tables,
    tombstones: normalizeTombstoneList(d.tombstones),
  };
}

/** What the server was last sent: the records by id, per table, and the text of the other parts. */
export interface SentSnapshot {
  tables: ReadonlyMap<string, ReadonlyMap<string, ModuleRecord>>;
  entete: string;
}

/** What changed since the last snapshot sent: the other parts whole, and per table the records to put and the ids to remove. */
export type SnapshotChanges = Omit<Snapshot, 'tables'> & {
  tables: Record<string, { poser: ModuleRecord[]; retirer: string[] }>;
};

const headerOf = ({ tables: _tables, ...header }: Snapshot) => header;

export function sentSnapshot(s: Snapshot): SentSnapshot {
  const tables = new Map<string, Map<string, ModuleRecord>>();
  for (const [table, records] of Object.entries(s.tables)) tables.set(table, new Map(records.map((r) => [r.id, r])));
  return { tables, entete: JSON.stringify(headerOf(s)) };
}

/**
 * The changes that bring the server's copy from `envoye` to `s`, and how many
 * records they carry. The records named in `touches` ("{table}|{id}", see
 * `recordKey`) are sent as the owner holds them even when unchanged: the server
 * laid a collected change over them.
 */
export function changesSince(
  sent: SentSnapshot,
  s: Snapshot,
  touched: ReadonlySet<string>,
): { changements: SnapshotChanges; nombre: number; entete: string } {
  const tables: SnapshotChanges['tables'] = {};
  let count = 0;
  for (const [table, records] of Object.entries(s.tables)) {
    const before = sent.tables.get(table) ?? new Map<string, ModuleRecord>();
    const put: ModuleRecord[] = [];
    const presentOnes = new Set<string>();
    for (const r of records) {
      presentOnes.add(r.id);
      const a = before.get(r.id);
      // Records kept for the lists keep their identity while unchanged.
      if (a !== r && (a === undefined || JSON.stringify(a) !== JSON.stringify(r))) put.push(r);
      else if (touched.has(recordKey(table, r.id))) put.push(r);
    }
    const remove = [...before.keys()].filter((id) => !presentOnes.has(id));
    for (const key of touched) {
      const [t, id] = [key.slice(0, key.indexOf('|')), key.slice(key.indexOf('|') + 1)];
      if (t === table && !presentOnes.has(id) && !before.has(id)) remove.push(id);
    }
    if (put.length > 0 || remove.length > 0) {
      tables[table] = { poser: put, retirer: remove };
      count += put.length + remove.length;
    }
  }
  const header = headerOf(s);
  return { changements: { ...header, tables }, nombre: count, entete: JSON.stringify(header) };
}

/** Reads everything the snapshot needs in one read transaction, so it is one consistent state. */
async function readInOneTransaction(database: KovariDatabase): Promise<SnapshotData> {
  const stores = MODULES.map((m) => database.moduleTable(m.table));
  return database.transaction('r', [database.parametres, database.comptes, database.meta, ...stores], async () => {
    const tables: Record<string, ModuleRecord[]> = {};
    for (const m of MODULES) tables[m.table] = await database.moduleTable(m.table).toArray();
    return {
      structureStockee: (await database.parametres.get(PARAM_STRUCTURE))?.valeur,
      comptes: await database.comptes.toArray(),
      invitationsStockees: (await database.meta.get(META_INVITATIONS))?.valeur,
      tables,
      tombstones: (await database.meta.get(META_TOMBSTONES))?.valeur,
    };
  });
}

const READ_TABLES = ['parametres', 'comptes', 'meta', ...MODULES.map((m) => m.table)];

/**
 * Reads everything the snapshot needs, as one consistent state. The module
 * tables come from the copies kept for the lists, brought up to date with the
 * records written since: a change to one record of 20 000 costs one record's
 * read. When a write lands during the read, it is read again; when writes keep
 * landing, in one read transaction.
 */
export async function readSnapshotData(database: KovariDatabase = defaultDb): Promise<SnapshotData> {
  const account = () => READ_TABLES.map((t) => tableWriteCount(database, t)).join(',');
  for (let attempt = 0; attempt < 3; attempt++) {
    const before = account();
    const tables: Record<string, ModuleRecord[]> = {};
    for (const m of MODULES) tables[m.table] = await readRecordsForList(m.table, database);
    const [structure, accounts, invitations, tombstones] = await database.transaction(
      'r',
      [database.parametres, database.comptes, database.meta],
      () =>
        Promise.all([
          database.parametres.get(PARAM_STRUCTURE),
          database.comptes.toArray(),
          database.meta.get(META_INVITATIONS),
          database.meta.get(META_TOMBSTONES),
        ]),
    );
    if (account() === before) {
      return {
        structureStockee: structure?.valeur,
        comptes: accounts,
        invitationsStockees: invitations?.valeur,
        tables,
        tombstones: tombstones?.valeur,
      };
    }
  }
  return readInOneTransaction(database);
}
