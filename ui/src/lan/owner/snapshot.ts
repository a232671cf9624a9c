// The copy of the shop's data that the owner's window hands to its LAN server:
// built by a pure function from what the store holds, read in one place.
import { MODULES } from '../../data/catalogue';
import {
  db as defaultDb,
  META_INVITATIONS,
  META_TOMBSTONES,
  PACKAGE_ID,
  PARAM_STRUCTURE,
  type Compte,
  type KovariDatabase,
  type ModuleRecord,
} from '../../data/db';
import { NOM_PRODUIT, VERSION_PUBLIQUE } from '../../data/identity';
import { fusionnerProfil, type ProfilOrganisme } from '../../data/profile';
import { normalizeTombstoneList, type Tombstone } from '../../data/recordStore';

export interface Snapshot {
  app_nom: string;
  app_version: string;
  identifiant_paquet: string;
  structure: ProfilOrganisme;
  comptes: Compte[];
  invitations: Record<string, unknown>[];
  tables: Record<string, ModuleRecord[]>;
  tombstones: Tombstone[];
}

/** What the store holds, as read; `undefined` where nothing is stored under the key. */
export interface DonneesSnapshot {
  structureStockee: unknown;
  comptes: readonly Compte[];
  invitationsStockees: unknown;
  tables: Readonly<Record<string, readonly ModuleRecord[]>>;
  tombstones: unknown;
}

/** What the window holds in memory, used where the store has nothing. */
export interface EnMemoire {
  profil: ProfilOrganisme;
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
  const structure = d.structureStockee === undefined ? memoire.profil : fusionnerProfil(d.structureStockee);
  const invitations = (Array.isArray(d.invitationsStockees) ? d.invitationsStockees : memoire.invitations).filter(
    estObjet,
  );
  const tables: Record<string, ModuleRecord[]> = {};
  for (const m of MODULES) tables[m.table] = (d.tables[m.table] ?? []).filter((r) => r.est_formation !== true);
  return {
    app_nom: NOM_PRODUIT,
    app_version: VERSION_PUBLIQUE,
    identifiant_paquet: PACKAGE_ID,
    structure,
    comptes: [...d.comptes],
    invitations: invitations.map(avecExpirationMs),
    tables,
    tombstones: normalizeTombstoneList(d.tombstones),
  };
}

/** Reads everything the snapshot needs in one read transaction, so it is one consistent state. */
export async function lireDonneesSnapshot(database: KovariDatabase = defaultDb): Promise<DonneesSnapshot> {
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
