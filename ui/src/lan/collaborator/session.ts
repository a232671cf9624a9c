// The collaborator's session with the owner's server, apart from any view:
// the token, the account, the owner's tables with the waiting changes laid
// over them, the online flag, the offline queue, the refused changes and the
// conflicts. The shell reads its state through `useCollaborator`.
import type { RemoteChange, RemoteResult } from '../../contracts/remoteChange';
import { MODULES, MODULE_TABLES, type RecordValues } from '../../data/catalogue';
import { randomUuid } from '../../data/crypto';
import { versionOf } from '../../data/envelope';
import { nowIso } from '../../data/dates';
import type { Account } from '../../data/db';
import { mergeProfile, defaultProfile, type OrganisationProfile } from '../../data/profile';
import { localStore, type KeyValueStore } from '../../data/storage';
import type { LanConflict, Mutation, SendResult } from '../protocol';
import { lanClient, readToken, forgetToken, type LanClient } from './client';
import {
  addRefusal,
  applyQueue,
  sendBase,
  chain,
  conflictOf,
  writeQueue,
  clearRefusals,
  accountQueue,
  keepConflict,
  keepInQueue,
  outcomeOf,
  readConflicts,
  readQueue,
  readRefusals,
  forgetConflict,
  rebase,
  removeDone,
  serverVersions,
  type QueueItem,
  type Refusal,
  type Tables,
} from './queue';
import { isObject } from '../../data/values';

export const IDLE_SESSION_MESSAGE = 'Session Wi-Fi non active.';
export const REVOKED_ON_REFRESH_MESSAGE = 'Votre session a été révoquée ou a expiré.';
export const REVOKED_ON_SEND_MESSAGE = 'Session révoquée ou expirée par le Propriétaire.';
export const OFFLINE_MESSAGE =
  'Hors ligne : opération mise en brouillon local et sera synchronisée au retour du Wi-Fi.';
export const CONFLICT_MESSAGE = 'Conflit de version détecté (HTTP 409) : choisissez la version à conserver.';
export const REFUSAL_MESSAGE = "Action refusée par l'appareil maître.";
export const SIGNED_OUT_MESSAGE = "Vous avez été déconnecté de l'équipe.";
export const RESOLVE_WITHOUT_SESSION_MESSAGE =
  "Session Wi-Fi non active : reconnectez-vous à l'équipe pour résoudre ce conflit.";
export const QUEUE_UNAVAILABLE_MESSAGE =
  "Modification non enregistrée : le stockage de ce navigateur est plein ou indisponible (navigation privée ?). Libérez de l'espace, puis enregistrez de nouveau.";
export const CONFLICT_UPDATED_MESSAGE =
  "La fiche a encore changé sur l'appareil maître : comparez les versions à jour, puis choisissez.";

export interface CollaboratorState {
  ready: boolean;
  account: Account | null;
  profile: OrganisationProfile;
  tables: Tables;
  counts: Record<string, number>;
  online: boolean;
  /** Changes of the account waiting in the offline queue. */
  waiting: number;
  /** Queued changes of the account that the server refused, until dismissed. */
  refusals: Refusal[];
  /** The message of the join screen (why the last session ended). */
  joinMessage: string;
}

/** The state before anything is known of the session; `pret` says whether there is nothing to wait for. */
export function emptyCollaboratorState(ready: boolean): CollaboratorState {
  return {
    ready,
    account: null,
    profile: defaultProfile(),
    tables: {},
    counts: {},
    online: true,
    waiting: 0,
    refusals: [],
    joinMessage: '',
  };
}

export interface Environment {
  client?: LanClient;
  /** Where the queue, the refusals and the conflicts are kept. */
  store?: KeyValueStore;
  /** The token's store (the tab's session store). */
  storeSession?: KeyValueStore;
  /** Conflicts go to the shell's dialog. */
  ajouterConflits: (items: readonly LanConflict[]) => void;
  viderConflits: () => void;
  /** Every change of the state. */
  publier: (state: CollaboratorState) => void;
}

/** Equal members of the state: the tables by identity (they are large), the rest by value. */
function sameValue(key: keyof CollaboratorState, a: unknown, b: unknown): boolean {
  if (a === b) return true;
  if (key === 'tables' || typeof a !== 'object' || typeof b !== 'object' || a === null || b === null) return false;
  return JSON.stringify(a) === JSON.stringify(b);
}

/** The account as the shell holds it, from the server's public view. */
export function accountFromView(view: Record<string, unknown>): Account {
  const t = (v: unknown) => (typeof v === 'string' ? v : '');
  return {
    ...view,
    id: t(view.id),
    identifiant: t(view.identifiant),
    nom_affiche: t(view.nom_affiche) || t(view.nom_complet),
    nom_complet: t(view.nom_complet) || t(view.identifiant),
    role: t(view.role) || 'lecteur',
    actif: view.actif === true,
    sel_hex: '',
    pin_hash_hex: '',
    cree_le: t(view.cree_le),
  };
}

export function count(tables: Tables): Record<string, number> {
  const out: Record<string, number> = {};
  for (const m of MODULES) out[m.id] = (tables[m.table] ?? []).filter((r) => r.est_formation !== true).length;
  return out;
}

/**
 * One collaborator session machine per page. Every operation reads the stored
 * queue afresh and writes back only what it changed, so the 4-second cycle,
 * the banner's button and the workspace's saves may overlap.
 */
export function collaboratorSession(env: Environment) {
  const client = env.client ?? lanClient();
  const store = env.store ?? localStore;
  let token = readToken(env.storeSession);
  let state = emptyCollaboratorState(false);
  let server: Record<string, unknown> = {};
  let versions = new Map<string, number>();
  let replayRunning: Promise<void> | null = null;
  /** The server's revision of the copy in `serveur`; -1 when unknown (the tables are then always rebuilt). */
  let revision = -1;
  let lastSignature = '';
  let reads = 0;
  let lastRead = 0;

  /**
   * Publishes what changed. A read that brings nothing new (the same account,
   * profile, counts, the tables kept as they are) publishes nothing, so the
   * screens do not render again every 4 s.
   */
  const publish = (partial: Partial<CollaboratorState>) => {
    const keys = Object.keys(partial) as (keyof CollaboratorState)[];
    if (keys.every((k) => sameValue(k, state[k], partial[k]))) return;
    state = { ...state, ...partial };
    env.publier(state);
  };
  const accountId = () => state.account?.id ?? '';
  /** The operation of the server's copy of a record, as last read; undefined when it holds none or names none. */
  const serverOp = (table: string, id: string): string | undefined => {
    const list = Array.isArray(server[table]) ? (server[table] as unknown[]) : [];
    const r = list.find((x): x is RecordValues => isObject(x) && x.id === id);
    return typeof r?.op_uuid === 'string' && r.op_uuid !== '' ? r.op_uuid : undefined;
  };
  const inSession = () => token !== '' && state.account !== null;
  /** This account's change `op` when it is still waiting to be sent. */
  const waitingChange = (op: string | undefined) =>
    op ? accountQueue(readQueue(store), accountId()).find((e) => e.op_uuid === op) : undefined;
  /**
   * What a change says it was made on. Made on a change still waiting here, it
   * shares that change's base: sent after it, it is chained onto it once that
   * one is stored, and meets the same conflict if that one is refused. Else the
   * record as the user saw it, never above the server's version as last read.
   */
  const baseOf = (table: string, id: string, editedBase: number, editedOp: string | undefined) => {
    const before = waitingChange(editedOp);
    if (before) return { base_version: before.base_version, base_op_uuid: before.base_op_uuid };
    return { base_version: sendBase(versions, table, id, editedBase), base_op_uuid: editedOp };
  };

  /** The remote tables again, from the server's copy and the account's waiting changes. */
  const recompute = (extra: Partial<CollaboratorState> = {}) => {
    const queue = accountQueue(readQueue(store), accountId());
    const refusal = readRefusals(store).filter((r) => r.compte_id === accountId());
    // The same server copy under the same waiting changes gives the same tables:
    // keep the lists as they are, so that the screens do not reload every 4 s.
    const signature = `${accountId()}|${revision}|${queue.map((e) => e.op_uuid).join(',')}`;
    if (signature === lastSignature && revision >= 0) {
      publish({ ...extra, waiting: queue.length, refusals: refusal });
      return;
    }
    lastSignature = signature;
    const tables = applyQueue(MODULE_TABLES, server, queue);
    publish({ ...extra, tables, counts: count(tables), waiting: queue.length, refusals: refusal });
  };

  const close = (message: string) => {
    token = '';
    forgetToken(env.storeSession);
    server = {};
    versions = new Map();
    revision = -1;
    lastSignature = '';
    env.viderConflits();
    publish({
      account: null,
      tables: {},
      counts: {},
      waiting: 0,
      refusals: [],
      joinMessage: message,
      profile: defaultProfile(),
    });
  };

  const takeSnapshot = (r: {
    structure?: Record<string, unknown>;
    compte?: Record<string, unknown>;
    tables?: Record<string, unknown>;
    revision?: number;
  }) => {
    const extra: Partial<CollaboratorState> = { online: true };
    if (r.structure) extra.profile = mergeProfile(r.structure);
    if (r.compte) extra.account = accountFromView(r.compte);
    if (r.compte) state = { ...state, account: extra.account ?? null };
    if (r.tables) {
      server = r.tables;
      revision = typeof r.revision === 'number' ? r.revision : -1;
      const copy: Record<string, readonly RecordValues[]> = {};
      for (const t of MODULE_TABLES)
        copy[t] = Array.isArray(server[t]) ? (server[t] as unknown[]).filter(isObject) : [];
      versions = serverVersions(copy);
      recompute(extra);
    } else publish(extra);
  };

  /**
   * An accepted change is in the server's copy from now on: take it into ours
   * at once, so that the lists show it even if the next read fails.
   */
  const takeAccepted = (m: Mutation, r: SendResult) => {
    const list = Array.isArray(server[m.table]) ? (server[m.table] as RecordValues[]) : [];
    if (m.type === 'upsert' && r.record) {
      const stored = r.record;
      const i = list.findIndex((x) => x.id === stored.id);
      server = { ...server, [m.table]: i >= 0 ? list.map((x, k) => (k === i ? stored : x)) : [...list, stored] };
      versions.set(`${m.table}|${String(stored.id)}`, Number(stored.version_enregistrement) || 1);
    } else if (m.type === 'delete') {
      server = { ...server, [m.table]: list.filter((x) => x.id !== m.id) };
    } else return;
    // The copy is the server's at the answered revision only when this change
    // was the server's only one since the copy was read; otherwise others came
    // between (the owner's push) and the copy stands at no known revision.
    revision = typeof r.revision === 'number' && revision >= 0 && r.revision === revision + 1 ? r.revision : -1;
    lastSignature = '';
    // Reads sent before this change may not hold it.
    lastRead = reads + 1;
  };

  /** The stored conflicts of the account, shown again in the dialog. */
  const showConflicts = () => {
    const id = accountId();
    env.viderConflits();
    env.ajouterConflits(
      readConflicts(store)
        .filter((c) => c.compte_id === id)
        .map((c) => c.conflit),
    );
  };

  async function refresh(): Promise<void> {
    const j = token;
    if (!j) return;
    // Reads overlap (the 4-second cycle, a save): an answer older than one
    // already taken would bring back the tables as they were before it.
    const n = ++reads;
    const r = await client.lireSnapshot(j);
    if (j !== token || n < lastRead) return;
    lastRead = n;
    if (r.revoque) {
      close(r.erreur || REVOKED_ON_REFRESH_MESSAGE);
      return;
    }
    if (!r.ok) {
      publish({ online: false });
      return;
    }
    takeSnapshot(r);
  }

  async function replayOnce(): Promise<void> {
    const j = token;
    const id = accountId();
    let remaining: QueueItem[] = accountQueue(readQueue(store), id);
    if (!j || remaining.length === 0) return;
    const done = new Set<string>();
    const chains: [QueueItem, number][] = [];
    const conflicts: LanConflict[] = [];
    let network = true;
    let revoked = '';
    for (let i = 0; i < remaining.length; i++) {
      const e = remaining[i];
      const r = await client.envoyer(j, toMutation(e));
      const outcome = outcomeOf(r);
      if (outcome === 'revoque') {
        revoked = r.erreur || REVOKED_ON_REFRESH_MESSAGE;
        break;
      }
      if (outcome === 'horsLigne') {
        network = false;
        break;
      }
      done.add(e.op_uuid);
      if (outcome === 'accepte') {
        takeAccepted(e, r);
        const v = Number(r.record?.version_enregistrement);
        if (Number.isInteger(v) && v > 0) {
          chains.push([e, v]);
          remaining = chain(remaining, e, v);
        }
      } else if (outcome === 'conflit' && conflictOf(e, r)) {
        const c = conflictOf(e, r) as LanConflict;
        keepConflict({ compte_id: id, conflit: c }, store);
        conflicts.push(c);
      } else {
        addRefusal({ compte_id: id, mutation: toMutation(e), erreur: r.erreur || REFUSAL_MESSAGE }, store);
      }
    }
    // Changes queued while this replay ran are in the fresh read and stay.
    let queue = removeDone(readQueue(store), done);
    for (const [e, v] of chains) queue = chain(queue, e, v);
    writeQueue(queue, store);
    if (revoked) {
      close(revoked);
      return;
    }
    if (conflicts.length > 0) env.ajouterConflits(conflicts);
    if (j !== token) return;
    if (network) await refresh();
    else recompute({ online: false });
  }

  /** Sends the account's waiting changes, oldest first; one replay at a time. */
  function replay(): Promise<void> {
    if (!replayRunning) {
      replayRunning = replayOnce().finally(() => {
        replayRunning = null;
      });
    }
    return replayRunning;
  }

  /** The periodic work and the banner's "Synchroniser": send the queue, else read the owner's data. */
  function cycle(): Promise<void> {
    if (!inSession()) return Promise.resolve();
    return accountQueue(readQueue(store), accountId()).length > 0 ? replay() : refresh();
  }

  /** Queues a change; false when the browser's storage did not keep it. */
  function enqueue(m: Mutation): boolean {
    return keepInQueue({ ...m, compte_id: accountId() }, store);
  }

  /** The workspace's external mutation sink. */
  async function change(c: RemoteChange): Promise<RemoteResult> {
    if (!inSession()) return { ok: false, message: IDLE_SESSION_MESSAGE };
    const op = randomUuid();
    const m: Mutation =
      c.type === 'upsert'
        ? {
            op_uuid: op,
            type: 'upsert',
            table: c.table,
            record: { ...c.record, op_uuid: op },
            // A stale copy's operation is sent as read, so that the server answers
            // with the newer record instead of taking this one over it.
            ...baseOf(c.table, String(c.record.id), c.base_version ?? 0, c.base_op_uuid),
            cree_le: nowIso(),
          }
        : {
            op_uuid: op,
            type: 'delete',
            table: c.table,
            id: c.id,
            // The state the list showed, when the caller names it; else the server's copy as last read.
            ...(c.base_version !== undefined || c.base_op_uuid
              ? baseOf(c.table, c.id, c.base_version ?? 0, c.base_op_uuid)
              : { base_version: versions.get(`${c.table}|${c.id}`), base_op_uuid: serverOp(c.table, c.id) }),
            cree_le: nowIso(),
          };
    // A deletion goes with the state the user saw, so that one made on a stale copy meets the newer one.
    if (m.base_version === undefined) delete m.base_version;
    if (m.base_op_uuid === undefined) delete m.base_op_uuid;

    // Changes already waiting go first, in order: this one joins them.
    if (accountQueue(readQueue(store), accountId()).length > 0) {
      if (!enqueue(m)) return { ok: false, message: QUEUE_UNAVAILABLE_MESSAGE };
      recompute();
      await replay();
      // A replay already under way had read the queue before this change joined it.
      if (inSession() && state.online && readQueue(store).some((e) => e.op_uuid === op)) await replay();
      if (readQueue(store).some((e) => e.op_uuid === op))
        return { ok: true, horsLigne: true, record: m.record, message: OFFLINE_MESSAGE };
      if (readRefusals(store).some((x) => x.mutation.op_uuid === op))
        return { ok: false, message: readRefusals(store).find((x) => x.mutation.op_uuid === op)?.erreur };
      return { ok: true, record: m.record };
    }

    const r = await client.envoyer(token, { ...m, force: false });
    return answer(m, r);
  }

  function answer(m: Mutation, r: SendResult): RemoteResult {
    const outcome = outcomeOf(r);
    if (outcome === 'revoque') {
      const message = r.erreur || REVOKED_ON_SEND_MESSAGE;
      close(message);
      return { ok: false, message };
    }
    if (outcome === 'horsLigne') {
      if (!enqueue(m)) {
        publish({ online: false });
        return { ok: false, message: QUEUE_UNAVAILABLE_MESSAGE };
      }
      recompute({ online: false });
      return { ok: true, horsLigne: true, record: m.record, message: OFFLINE_MESSAGE };
    }
    if (outcome === 'conflit') {
      const c = conflictOf(m, r);
      if (!c) return { ok: false, message: r.erreur || REFUSAL_MESSAGE };
      keepConflict({ compte_id: accountId(), conflit: c }, store);
      env.ajouterConflits([c]);
      return { ok: false, conflit: true, message: CONFLICT_MESSAGE };
    }
    if (outcome === 'accepte') {
      takeAccepted(m, r);
      recompute({ online: true });
      void refresh();
      return { ok: true, record: r.record ?? m.record };
    }
    return { ok: false, message: r.erreur || REFUSAL_MESSAGE };
  }

  /** The server's copy of a record, as last read. */
  const serverCopy = (table: string, id: string): RecordValues | undefined => {
    const list = Array.isArray(server[table]) ? (server[table] as unknown[]) : [];
    return list.find((r): r is RecordValues => isObject(r) && r.id === id);
  };

  /**
   * Settles a conflict of the LAN against the server's copy as it is now: when
   * the record moved on since the conflict was raised, nothing is sent and the
   * conflict comes back with the server's present version. Keeping the local
   * version sends it as an ordinary change based on the version the user saw
   * (queued like any change when the server cannot take it now), so a record
   * that moves again meanwhile gives a new conflict rather than an overwrite.
   * The account's later waiting changes of the record stay queued behind it
   * (the kept version then goes first, and they build on what the server
   * stores). Without a session the conflict stays for the next one.
   */
  async function resolve(item: LanConflict, choice: 'local' | 'distant'): Promise<LanConflict | void> {
    if (!inSession()) throw new Error(RESOLVE_WITHOUT_SESSION_MESSAGE);
    const id = accountId();
    await refresh();
    if (!inSession()) throw new Error(RESOLVE_WITHOUT_SESSION_MESSAGE);
    const seen = item.distant;
    if (state.online) {
      const present = serverCopy(item.table, item.id);
      const moved = present
        ? versionOf(present) !== versionOf(seen) || (Boolean(present.op_uuid) && present.op_uuid !== seen.op_uuid)
        : Object.keys(seen).length > 0;
      if (moved) {
        const upToDate: LanConflict = { ...item, distant: present ?? {} };
        forgetConflict(id, item, store);
        keepConflict({ compte_id: id, conflit: upToDate }, store);
        return upToDate;
      }
    }
    if (choice === 'local') {
      const op = randomUuid();
      const m: Mutation =
        item.supprime === 'local'
          ? { op_uuid: op, type: 'delete', table: item.table, id: item.id, cree_le: nowIso() }
          : {
              op_uuid: op,
              type: 'upsert',
              table: item.table,
              record: { ...item.local, op_uuid: op },
              cree_le: nowIso(),
            };
      if (Object.keys(seen).length > 0) {
        m.base_version = versionOf(seen);
        if (typeof seen.op_uuid === 'string' && seen.op_uuid !== '') m.base_op_uuid = seen.op_uuid;
      }
      const pending = accountQueue(readQueue(store), id).some(
        (e) => e.table === item.table && (e.record?.id ?? e.id) === item.id,
      );
      const r = pending ? { ok: false, horsLigne: true } : await client.envoyer(token, { ...m, force: false });
      const outcome = outcomeOf(r);
      if (outcome === 'revoque') {
        close(r.erreur || REVOKED_ON_SEND_MESSAGE);
        throw new Error(r.erreur || REVOKED_ON_SEND_MESSAGE);
      }
      if (outcome === 'horsLigne') {
        // Later changes of the record wait behind it, on the same base: once the
        // server takes it, the replay chains them on the version it stored.
        let queue = readQueue(store);
        if (m.base_version !== undefined)
          queue = rebase(queue, id, item.table, item.id, m.base_version, m.base_op_uuid);
        const e = { ...m, compte_id: id };
        const i = queue.findIndex((x) => x.compte_id === id && x.table === item.table && x.record?.id === item.id);
        writeQueue(i < 0 ? [...queue, e] : [...queue.slice(0, i), e, ...queue.slice(i)], store);
        if (!readQueue(store).some((x) => x.op_uuid === op)) throw new Error(QUEUE_UNAVAILABLE_MESSAGE);
      } else if (outcome === 'conflit') {
        const c = conflictOf(m, r);
        if (c) {
          forgetConflict(id, item, store);
          keepConflict({ compte_id: id, conflit: c }, store);
          env.ajouterConflits([c]);
          return;
        }
      } else if (outcome === 'accepte') {
        takeAccepted(m, r);
      } else {
        addRefusal({ compte_id: id, mutation: m, erreur: r.erreur || REFUSAL_MESSAGE }, store);
      }
    }
    forgetConflict(id, item, store);
    recompute();
    await refresh();
  }

  /** Start: a token kept by this tab is checked with the server once. */
  async function start(): Promise<void> {
    if (token) {
      const r = await client.lireSnapshot(token);
      if (r.ok && r.compte) {
        takeSnapshot(r);
        showConflicts();
      } else {
        close(r.erreur || REVOKED_ON_REFRESH_MESSAGE);
      }
    }
    publish({ ready: true });
  }

  /** The join screen logged in (it stored the token). */
  function signedIn(c: { token: string; compte: Record<string, unknown>; structure?: Record<string, unknown> }) {
    token = c.token;
    state = { ...state, account: accountFromView(c.compte) };
    publish({ account: state.account, profile: mergeProfile(c.structure ?? {}), joinMessage: '', online: true });
    recompute();
    showConflicts();
    void cycle();
  }

  /** Closes the session with the server, then forgets it; `message` is shown on the join screen. */
  function signOut(message = SIGNED_OUT_MESSAGE) {
    const j = token;
    close(message);
    if (j) void client.deconnexion(j).catch(() => undefined);
  }

  function closeRefusal() {
    clearRefusals(accountId(), store);
    publish({ refusals: [] });
  }

  return {
    state: () => state,
    start,
    signedIn,
    signOut,
    cycle,
    refresh,
    replay,
    change,
    resolve,
    closeRefusal,
    /** Shows the stored conflicts of the account again (after "Reporter"). */
    showConflicts,
  };
}

export type CollaboratorSession = ReturnType<typeof collaboratorSession>;

/** The mutation as sent: without the queue's own account tag. */
function toMutation(e: QueueItem): Mutation {
  const { compte_id: _account, ...m } = e;
  return { ...m, force: m.force === true };
}
