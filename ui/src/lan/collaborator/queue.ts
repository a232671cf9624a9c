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
import type { ConflitLan, Mutation, ResultatEnvoi } from '../protocol';

export const CLE_FILE = 'kovari-wifi-offline-queue';
export const CLE_REFUS = 'kovari-wifi-refus';
export const CLE_CONFLITS = 'kovari-wifi-conflits';

/** A queued change: the mutation and the `id` of the account that made it. */
export interface ElementFile extends Mutation {
  compte_id: string;
}

/** A queued change the server refused (role, incomplete change): kept until the user dismisses it. */
export interface Refus {
  compte_id: string;
  mutation: Mutation;
  erreur: string;
}

/** A conflict the server reported, kept until it is resolved. */
export interface ConflitGarde {
  compte_id: string;
  conflit: ConflitLan;
}

export type Tables = Record<string, RecordValues[]>;

const estObjet = (v: unknown): v is Record<string, unknown> => typeof v === 'object' && v !== null && !Array.isArray(v);
const texteNonVide = (v: unknown): v is string => typeof v === 'string' && v !== '';

function estMutation(v: unknown): v is Mutation {
  return (
    estObjet(v) && texteNonVide(v.op_uuid) && texteNonVide(v.table) && (v.type === 'upsert' || v.type === 'delete')
  );
}

function lireListe<T>(store: KeyValueStore, cle: string, valide: (v: unknown) => v is T): T[] {
  const brut = readJson(store, cle);
  return Array.isArray(brut) ? brut.filter(valide) : [];
}

// ------------------------------------------------------------------ the queue

export function lireFile(store: KeyValueStore = localStore): ElementFile[] {
  return lireListe(
    store,
    CLE_FILE,
    (v): v is ElementFile => estMutation(v) && typeof (v as ElementFile).compte_id === 'string',
  );
}

export function ecrireFile(file: readonly ElementFile[], store: KeyValueStore = localStore): void {
  writeJson(store, CLE_FILE, file);
}

/**
 * Adds a change to the stored queue and reads the queue back: true only when
 * the change is really kept (a full or refused storage keeps nothing, and the
 * user must not be told it is saved).
 */
export function garderDansLaFile(e: ElementFile, store: KeyValueStore = localStore): boolean {
  try {
    ecrireFile(ajouterALaFile(lireFile(store), e), store);
  } catch {
    // Refused: the read below tells.
  }
  return lireFile(store).some((x) => x.op_uuid === e.op_uuid);
}

/**
 * After a conflict on a record was settled by keeping this device's version,
 * stored by the server at `version`: the account's waiting changes of that
 * record were made on top of it, and now build on that version.
 */
export function rebaser(
  file: readonly ElementFile[],
  compteId: string,
  table: string,
  id: string,
  version: number,
  op?: string,
): ElementFile[] {
  return file.map((e) => {
    if (!(e.compte_id === compteId && e.type === 'upsert' && e.table === table && e.record?.id === id)) return e;
    const { base_op_uuid: _ancienne, ...reste } = e;
    return op ? { ...reste, base_version: version, base_op_uuid: op } : { ...reste, base_version: version };
  });
}

/** Appends a change at the end, after removing any element with the same `op_uuid`. */
export function ajouterALaFile(file: readonly ElementFile[], e: ElementFile): ElementFile[] {
  return [...file.filter((x) => x.op_uuid !== e.op_uuid), e];
}

/** The changes of one account, oldest first. */
export function fileDuCompte(file: readonly ElementFile[], compteId: string): ElementFile[] {
  return file.filter((e) => e.compte_id === compteId);
}

/** The queue without the changes that were handled (by `op_uuid`). */
export function retirerTraites(file: readonly ElementFile[], traites: ReadonlySet<string>): ElementFile[] {
  return file.filter((e) => !traites.has(e.op_uuid));
}

/** The account's waiting upserts of one record removed (a conflict on it was settled). */
export function retirerEnregistrement(
  file: readonly ElementFile[],
  compteId: string,
  table: string,
  id: string,
): ElementFile[] {
  return file.filter((e) => !(e.compte_id === compteId && e.table === table && e.record?.id === id));
}

/**
 * After the server stored a change at `version`, the account's later changes
 * of the same record (edits and a deletion) that were made on the same base now
 * build on it: they were made on this device after it, not against someone
 * else's edit.
 */
export function chainer(file: readonly ElementFile[], fait: ElementFile, version: number): ElementFile[] {
  if (fait.type !== 'upsert' || !fait.record) return [...file];
  const id = fait.record.id;
  return file.map((e) =>
    e.compte_id === fait.compte_id &&
    e.table === fait.table &&
    (e.type === 'upsert' ? e.record?.id === id : e.id === id) &&
    e.base_version === fait.base_version &&
    e.op_uuid !== fait.op_uuid
      ? { ...e, base_version: version, base_op_uuid: fait.op_uuid }
      : e,
  );
}

/** Versions of the records as the server holds them, by "table|id". */
export function versionsServeur(tables: Readonly<Record<string, readonly RecordValues[]>>): Map<string, number> {
  const versions = new Map<string, number>();
  for (const [table, liste] of Object.entries(tables)) {
    for (const r of liste) {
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
export function baseEnvoi(
  versions: ReadonlyMap<string, number>,
  table: string,
  id: string,
  baseEditee: number,
): number | undefined {
  const serveur = versions.get(`${table}|${id}`);
  if (serveur === undefined) return Number.isInteger(baseEditee) && baseEditee > 0 ? baseEditee : undefined;
  return Math.min(serveur, Number.isFinite(baseEditee) ? baseEditee : serveur);
}

/**
 * The remote tables as the collaborator sees them: a copy of the server's
 * tables with the waiting changes replayed on it, oldest first. An upsert
 * replaces the record of the same `id` or is inserted at the beginning; a
 * delete removes the records of its `id`.
 */
export function appliquerFile(
  tables: readonly string[],
  serveur: Readonly<Record<string, unknown>>,
  file: readonly Mutation[],
): Tables {
  const out: Tables = {};
  for (const t of tables) {
    const liste = serveur[t];
    out[t] = Array.isArray(liste) ? liste.filter(estObjet).map((r) => r as RecordValues) : [];
  }
  for (const m of file) {
    const liste = out[m.table];
    if (!liste) continue;
    if (m.type === 'upsert' && m.record) {
      const i = liste.findIndex((r) => r.id === m.record?.id);
      if (i >= 0) liste[i] = m.record;
      else liste.unshift(m.record);
    } else if (m.type === 'delete') {
      out[m.table] = liste.filter((r) => r.id !== m.id);
    }
  }
  return out;
}

/** What the replay does with one answer. */
export type Issue = 'revoque' | 'horsLigne' | 'conflit' | 'accepte' | 'refuse';

export function issueDe(r: ResultatEnvoi): Issue {
  if (r.revoque) return 'revoque';
  if (r.horsLigne) return 'horsLigne';
  if (r.conflit) return 'conflit';
  return r.ok ? 'accepte' : 'refuse';
}

/** The conflict item of a refused upsert, when the server sent its version. */
export function conflitDe(m: Mutation, r: ResultatEnvoi): ConflitLan | null {
  if (!r.current) return null;
  if (m.type === 'delete' && m.id)
    return { table: m.table, id: m.id, local: {}, distant: r.current, source: 'wifi', supprime: 'local' };
  if (!m.record) return null;
  return { table: m.table, id: String(m.record.id), local: m.record, distant: r.current, source: 'wifi' };
}

// ------------------------------------------------------------ refused changes

export function lireRefus(store: KeyValueStore = localStore): Refus[] {
  return lireListe(
    store,
    CLE_REFUS,
    (v): v is Refus => estObjet(v) && typeof v.compte_id === 'string' && estMutation(v.mutation),
  );
}

export function ajouterRefus(refus: Refus, store: KeyValueStore = localStore): void {
  const liste = lireRefus(store).filter((r) => r.mutation.op_uuid !== refus.mutation.op_uuid);
  writeJson(store, CLE_REFUS, [...liste, refus]);
}

/** The user read the account's refusals: they go. */
export function effacerRefus(compteId: string, store: KeyValueStore = localStore): void {
  writeJson(
    store,
    CLE_REFUS,
    lireRefus(store).filter((r) => r.compte_id !== compteId),
  );
}

// ------------------------------------------------------------------ conflicts

export function lireConflits(store: KeyValueStore = localStore): ConflitGarde[] {
  return lireListe(
    store,
    CLE_CONFLITS,
    (v): v is ConflitGarde =>
      estObjet(v) && typeof v.compte_id === 'string' && estObjet(v.conflit) && texteNonVide(v.conflit.table),
  );
}

const memeConflit = (a: ConflitGarde, compteId: string, c: ConflitLan) =>
  a.compte_id === compteId && sameConflict(a.conflit, c);

/**
 * Keeps a conflict until it is settled; the same conflict raised again (one
 * record, one other side) replaces the older. Two edits of one record that met
 * different versions are each kept: settling one does not settle the other.
 */
export function garderConflit(c: ConflitGarde, store: KeyValueStore = localStore): void {
  const liste = lireConflits(store).filter((x) => !memeConflit(x, c.compte_id, c.conflit));
  writeJson(store, CLE_CONFLITS, [...liste, c]);
}

/** The account settled this conflict; other conflicts of the same record stay. */
export function oublierConflit(compteId: string, c: ConflitLan, store: KeyValueStore = localStore): void {
  writeJson(
    store,
    CLE_CONFLITS,
    lireConflits(store).filter((x) => !memeConflit(x, compteId, c)),
  );
}
