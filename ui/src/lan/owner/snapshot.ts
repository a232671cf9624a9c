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
export interface DonneesSnapshot {
  structureStockee: unknown;
  comptes: readonly Account[];
  invitationsStockees: unknown;
  tables: Readonly<Record<string, readonly ModuleRecord[]>>;
  tombstones: unknown;
}

/** What the window holds in memory, used where the store has nothing. */
export interface EnMemoire {
  profil: OrganisationProfile;
  invitations: readonly Record<string, unknown>[];
}

const estObjet = (v: unknown): v is Record<string, unknown> => typeof v === 'object' && v !== null && !Array.isArray(v);

/** An invitation with `expire_le_ms`: its own value, or the time read from `expire_le`. */
function avecExpirationMs(inv: Record<string, unknown>): Record<string, unknown> {
  if (inv.expire_le_ms !== undefined && inv.expire_le_ms !== null) return { ...inv };
  const lu = typeof inv.expire_le === 'string' ? Date.parse(inv.expire_le) : NaN;
  // The server reads 0 or nothing as "never expires"; an expiry that cannot be read
  // counts as passed, as it does on this device.
  return { ...inv, expire_le_ms: Number.isFinite(lu) ? lu : 1 };
}

export function construireSnapshot(d: DonneesSnapshot, memoire: EnMemoire): Snapshot {
  const structure = d.structureStockee === undefined ? memoire.profil : mergeProfile(d.structureStockee);
  const invitations = (Array.isArray(d.invitationsStockees) ? d.invitationsStockees : memoire.invitations).filter(
    estObjet,
  );
  const tables: Record<string, ModuleRecord[]> = {};
  for (const m of MODULES) tables[m.table] = (d.tables[m.table] ?? []).filter((r) => r.est_formation !== true);
  return {
    app_nom: PRODUCT_NAME,
    app_version: PUBLIC_VERSION,
    identifiant_paquet: PACKAGE_ID,
    structure,
    comptes: [...d.comptes],
    invitations: invitations.map(avecExpirationMs),
    tables,
    tombstones: normalizeTombstoneList(d.tombstones),
  };
}

/** What the server was last sent: the records by id, per table, and the text of the other parts. */
export interface SnapshotEnvoye {
  tables: ReadonlyMap<string, ReadonlyMap<string, ModuleRecord>>;
  entete: string;
}

/** What changed since the last snapshot sent: the other parts whole, and per table the records to put and the ids to remove. */
export type ChangementsSnapshot = Omit<Snapshot, 'tables'> & {
  tables: Record<string, { poser: ModuleRecord[]; retirer: string[] }>;
};

const enteteDe = ({ tables: _tables, ...entete }: Snapshot) => entete;

export function snapshotEnvoye(s: Snapshot): SnapshotEnvoye {
  const tables = new Map<string, Map<string, ModuleRecord>>();
  for (const [table, records] of Object.entries(s.tables)) tables.set(table, new Map(records.map((r) => [r.id, r])));
  return { tables, entete: JSON.stringify(enteteDe(s)) };
}

/**
 * The changes that bring the server's copy from `envoye` to `s`, and how many
 * records they carry. The records named in `touches` ("{table}|{id}", see
 * `recordKey`) are sent as the owner holds them even when unchanged: the server
 * laid a collected change over them.
 */
export function changementsDepuis(
  envoye: SnapshotEnvoye,
  s: Snapshot,
  touches: ReadonlySet<string>,
): { changements: ChangementsSnapshot; nombre: number; entete: string } {
  const tables: ChangementsSnapshot['tables'] = {};
  let nombre = 0;
  for (const [table, records] of Object.entries(s.tables)) {
    const avant = envoye.tables.get(table) ?? new Map<string, ModuleRecord>();
    const poser: ModuleRecord[] = [];
    const presents = new Set<string>();
    for (const r of records) {
      presents.add(r.id);
      const a = avant.get(r.id);
      // Records kept for the lists keep their identity while unchanged.
      if (a !== r && (a === undefined || JSON.stringify(a) !== JSON.stringify(r))) poser.push(r);
      else if (touches.has(recordKey(table, r.id))) poser.push(r);
    }
    const retirer = [...avant.keys()].filter((id) => !presents.has(id));
    for (const cle of touches) {
      const [t, id] = [cle.slice(0, cle.indexOf('|')), cle.slice(cle.indexOf('|') + 1)];
      if (t === table && !presents.has(id) && !avant.has(id)) retirer.push(id);
    }
    if (poser.length > 0 || retirer.length > 0) {
      tables[table] = { poser, retirer };
      nombre += poser.length + retirer.length;
    }
  }
  const entete = enteteDe(s);
  return { changements: { ...entete, tables }, nombre, entete: JSON.stringify(entete) };
}

/** Reads everything the snapshot needs in one read transaction, so it is one consistent state. */
async function lireEnUneTransaction(database: KovariDatabase): Promise<DonneesSnapshot> {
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

const TABLES_LUES = ['parametres', 'comptes', 'meta', ...MODULES.map((m) => m.table)];

/**
 * Reads everything the snapshot needs, as one consistent state. The module
 * tables come from the copies kept for the lists, brought up to date with the
 * records written since: a change to one record of 20 000 costs one record's
 * read. When a write lands during the read, it is read again; when writes keep
 * landing, in one read transaction.
 */
export async function lireDonneesSnapshot(database: KovariDatabase = defaultDb): Promise<DonneesSnapshot> {
  const compte = () => TABLES_LUES.map((t) => tableWriteCount(database, t)).join(',');
  for (let essai = 0; essai < 3; essai++) {
    const avant = compte();
    const tables: Record<string, ModuleRecord[]> = {};
    for (const m of MODULES) tables[m.table] = await readRecordsForList(m.table, database);
    const [structure, comptes, invitations, tombstones] = await database.transaction(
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
    if (compte() === avant) {
      return {
        structureStockee: structure?.valeur,
        comptes,
        invitationsStockees: invitations?.valeur,
        tables,
        tombstones: tombstones?.valeur,
      };
    }
  }
  return lireEnUneTransaction(database);
}
