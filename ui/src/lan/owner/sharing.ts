// The owner's side of the LAN sharing: start and stop the host's server, push
// the snapshot, collect the collaborators' changes and apply them through the
// record store, revoke a device. One object per window; the hook in
// useOwnerSharing.ts drives it from the screens and the 2-second timer.
//
// The host keeps every accepted change in its state file until this window
// confirms it stored it: a store failure, a closed window or a power cut
// between the two hands the same changes over again, and the store's
// idempotence on `op_uuid` applies each once.
import { isModuleTable } from '../../data/catalogue';
import { db as defaultDb, META_INVITATIONS, onTablesWritten, type KovariDatabase } from '../../data/db';
import { recordKey } from '../../data/envelope';
import { appendJournal, JOURNAL_ACTIONS } from '../../data/journal';
import { deleteRecord, writeRecord } from '../../data/recordStore';
import { hasDesktopHost, invoke } from '../../host/bridge';
import {
  waitOf,
  customisedAccounts,
  updatedInvitations,
  readCollection,
  userOf,
  type CollectedMutation,
} from './collect';
import { keepConflict, COLLECTION_SOURCE, type CollectedConflict } from './pending';
import {
  changesSince,
  buildSnapshot,
  readSnapshotData,
  sentSnapshot,
  type InMemory,
  type Snapshot,
  type SentSnapshot,
} from './snapshot';
import { readStatus, deviceName, LAN_PORT, defaultStatus, LAN_TEXTS, type LanSession, type LanStatus } from './status';
import { relayPrints } from './printRelay';
import { errorMessage } from '../../data/values';

/** What the sharing tells the window, and asks of it. */
export interface SharingCallbacks {
  /** The `identifiant` of the current account, for the journal. */
  user(): string;
  /** The profile and invitation list in memory, used where the store has none. */
  memory(): InMemory;
  statusChanged(status: LanStatus): void;
  accountsChanged(): Promise<void> | void;
  invitationsChanged(list: Record<string, unknown>[]): void;
  /** Collected changes met an owner's edit or deletion made since their author read the record. */
  conflicts(items: CollectedConflict[]): void;
}

/** Beyond this many records changed, the whole snapshot is pushed. */
const MAX_CHANGES = 500;

/** Tables whose writes change what the snapshot carries. */
const SHARED_TABLES = new Set(['comptes', 'parametres', 'meta']);

/** What one collected change came to. */
type Outcome = 'ecrit' | 'deja' | CollectedConflict;

export class OwnerSharing {
  statut: LanStatus = defaultStatus();
  /** What the server holds from this window, as last pushed; `null`: unknown, the next push sends it whole. */
  private sent: SentSnapshot | null = null;
  /** Records the server laid collected changes over since the last push ("{table}|{id}"). */
  private readonly touched = new Set<string>();
  /** The store was written since the last push. */
  private dirty = true;
  private task: Promise<void> | null = null;
  private again = false;
  private listening: (() => void) | null = null;
  /** The window closed: no more listening, collecting or pushing. */
  private detached = false;
  private readonly callbacks: SharingCallbacks;
  private readonly database: KovariDatabase;

  constructor(callbacks: SharingCallbacks, database: KovariDatabase = defaultDb) {
    this.callbacks = callbacks;
    this.database = database;
  }

  private setStatus(status: LanStatus) {
    this.statut = status;
    this.callbacks.statusChanged(status);
    this.listen(status.actif);
  }

  /** While the server runs, every write to the shared tables is pushed at once. */
  private listen(active: boolean) {
    if (active && !this.detached && !this.listening) {
      this.listening = onTablesWritten(this.database, (tables) => {
        if (![...tables].some((t) => isModuleTable(t) || SHARED_TABLES.has(t))) return;
        this.dirty = true;
        void this.exchange();
      });
    } else if (!active && this.listening) {
      this.listening();
      this.listening = null;
    }
  }

  /** The window closes (or a test ends): stop listening to the store; resolves when the exchange under way ends. */
  async detach(): Promise<void> {
    // For good: an exchange under way that sees the server running must not listen again.
    this.detached = true;
    this.listening?.();
    this.listening = null;
    await this.task;
  }

  /** Start-up: the server's state as the host knows it (it may run already when the page is reloaded). */
  async readState(): Promise<LanStatus> {
    if (!hasDesktopHost()) return this.statut;
    try {
      // What a server already running holds is not known here: the first push sends it whole.
      this.dirty = true;
      this.sent = null;
      this.setStatus(readStatus(await invoke('etat_serveur_wifi', {})));
    } catch {
      this.setStatus(defaultStatus());
    }
    return this.statut;
  }

  private async snapshot(): Promise<Snapshot> {
    return buildSnapshot(await readSnapshotData(this.database), this.callbacks.memory());
  }

  /** Start or stop, as the button asks; resolves with the notice to show. */
  async toggle(): Promise<string> {
    if (!hasDesktopHost()) return LAN_TEXTS.apercu;
    const user = this.callbacks.user();
    try {
      if (this.statut.actif) {
        // Changes the server accepted up to now are stored before it stops:
        // a cycle under way ends first, then one more collects the rest.
        await this.exchange();
        await this.exchange();
        await invoke('arreter_serveur_wifi', {});
        this.sent = null;
        this.setStatus(defaultStatus());
        await appendJournal(user, JOURNAL_ACTIONS.ARRET_WIFI_LOCAL, 'serveur_lan', 'arrete', this.database);
        return LAN_TEXTS.arrete;
      }
      this.dirty = false;
      const s = await this.snapshot();
      const status = readStatus(
        await invoke('demarrer_serveur_wifi', { port: LAN_PORT, snapshotJson: JSON.stringify(s) }),
      );
      this.sent = sentSnapshot(s);
      this.touched.clear();
      this.setStatus(status);
      await appendJournal(user, JOURNAL_ACTIONS.DEMARRAGE_WIFI_LOCAL, status.url_base, 'actif', this.database);
      // Changes kept by the host from an earlier run are collected at once.
      void this.exchange();
      return LAN_TEXTS.actif(status.url_base);
    } catch (e) {
      this.dirty = true;
      return LAN_TEXTS.echec(errorMessage(e));
    }
  }

  /** Revokes one connected device; resolves with the notice to show. */
  async revoke(session: LanSession): Promise<string> {
    if (hasDesktopHost()) await invoke('revoquer_session_wifi', { token: session.token });
    const device = deviceName(session);
    await appendJournal(
      this.callbacks.user(),
      JOURNAL_ACTIONS.REVOCATION_APPAREIL_WIFI,
      device,
      session.token.slice(0, 10),
      this.database,
    );
    this.setStatus({ ...this.statut, sessions: this.statut.sessions.filter((s) => s.token !== session.token) });
    return LAN_TEXTS.revoque(device);
  }

  /** True while the timer and the data changes should exchange with the server. */
  get sharingActive(): boolean {
    return this.statut.actif && !this.detached && hasDesktopHost();
  }

  /** Something the snapshot carries changed outside the store's tables (the profile or invitations in memory). */
  markChanged(): void {
    this.dirty = true;
  }

  /**
   * One exchange: collect, store, confirm, push. One runs at a time; asked
   * while one runs, it runs once more right after, so a change made meanwhile
   * is pushed without waiting for the timer. Resolves when the runs end.
   */
  exchange(): Promise<void> {
    if (!this.sharingActive) return Promise.resolve();
    if (this.task) {
      this.again = true;
      return this.task;
    }
    this.task = (async () => {
      try {
        do {
          this.again = false;
          await this.exchangeOnce();
        } while (this.again && this.sharingActive);
      } finally {
        this.task = null;
      }
    })();
    return this.task;
  }

  /**
   * Pushes what changed in the store since the last push: the records written
   * and those the server laid collected changes over, or the whole snapshot
   * when the server's copy is unknown or the changes are many.
   */
  async push(): Promise<void> {
    if (!this.sharingActive || !this.dirty) return;
    // Cleared before the read: a write during the push marks it again.
    this.dirty = false;
    let r: unknown;
    try {
      const s = await this.snapshot();
      const touched = [...this.touched];
      let args: { changementsJson: string } | { snapshotJson: string } | null = null;
      if (this.sent) {
        const d = changesSince(this.sent, s, this.touched);
        if (d.nombre === 0 && d.entete === this.sent.entete) return;
        if (d.nombre <= MAX_CHANGES) args = { changementsJson: JSON.stringify(d.changements) };
      }
      // The server's copy is unknown until the answer: a failure sends the whole snapshot next time.
      this.sent = null;
      r = JSON.parse(await invoke('maj_snapshot_wifi', args ?? { snapshotJson: JSON.stringify(s) }));
      this.sent = sentSnapshot(s);
      for (const k of touched) this.touched.delete(k);
    } catch (e) {
      // Not pushed (the host stopped, the store refused): the next cycle tries again.
      this.dirty = true;
      throw e;
    }
    const revision = (r as { revision?: unknown } | null)?.revision;
    if (typeof revision === 'number' && revision !== this.statut.revision) this.setStatus({ ...this.statut, revision });
  }

  private async exchangeOnce(): Promise<void> {
    try {
      const collection = readCollection(await invoke('tirer_mutations_wifi', {}));
      const confirmed: string[] = [];
      const conflicts: CollectedConflict[] = [];
      for (const m of collection.mutations) {
        let outcome: Outcome | null;
        try {
          outcome = await this.apply(m);
        } catch {
          // The store refused: this change and the later ones stay with the host, in order.
          break;
        }
        confirmed.push(m.op_uuid);
        if (outcome !== null && typeof outcome === 'object') conflicts.push(outcome);
      }
      // The server's copy holds the confirmed changes laid over the last push; a
      // fresh push puts the owner's records in their place (a change that became
      // a conflict, or that another change overtook, is not what the owner holds),
      // even when the owner's records are as last pushed.
      if (confirmed.length > 0) {
        this.dirty = true;
        for (const m of collection.mutations.slice(0, confirmed.length)) {
          const id = m.type === 'delete' ? m.id : m.record?.id;
          if (isModuleTable(m.table) && typeof id === 'string') this.touched.add(recordKey(m.table, id));
        }
      }
      const accounts = collection.comptes_maj ? await this.takeAccounts(collection.comptes_maj) : false;
      const invitations = collection.invitations_maj ? await this.takeInvitations(collection.invitations_maj) : false;
      if (accounts || invitations) this.dirty = true;
      if (confirmed.length > 0 || accounts || invitations) {
        await invoke('confirmer_mutations_wifi', {
          op_uuids: confirmed,
          comptes_jeton: accounts ? collection.comptes_jeton : null,
          invitations_jeton: invitations ? collection.invitations_jeton : null,
        });
      }
      if (conflicts.length > 0) this.callbacks.conflicts(conflicts);
      const sessions = collection.sessions ?? this.statut.sessions;
      const revision = collection.revision ?? this.statut.revision;
      if (revision !== this.statut.revision || JSON.stringify(sessions) !== JSON.stringify(this.statut.sessions)) {
        this.setStatus({ ...this.statut, sessions, revision });
      }
      await this.push();
    } catch {
      // A failed cycle is silent; the next one comes 2 seconds later.
    }
    // Tickets sent by phones: their requests wait for the outcome.
    await relayPrints().catch(() => 0);
  }

  /**
   * Stores one collected change over the record its author read; a record the
   * owner changed or deleted since becomes a conflict, kept in the store until
   * the owner settles it. Throws when the store refuses.
   */
  private async apply(m: CollectedMutation): Promise<Outcome | null> {
    if (!isModuleTable(m.table)) return null;
    const database = this.database;
    const user = userOf(m);
    const expect = waitOf(m);
    if (m.type === 'delete') {
      const r = await deleteRecord(m.table, m.id!, user, { expect, database });
      if (r.ok) return r.applied ? 'ecrit' : 'deja';
      const item: CollectedConflict = {
        table: m.table,
        id: m.id!,
        local: r.stored ?? {},
        distant: {},
        supprime: 'distant',
        source: COLLECTION_SOURCE,
        utilisateur: user,
      };
      await keepConflict(item, database);
      return item;
    }
    const received = m.record!;
    const r = await writeRecord(m.table, received, user, { expect, database });
    if (r.ok) return r.applied ? 'ecrit' : 'deja';
    const id = String(received.id);
    const item: CollectedConflict = {
      table: m.table,
      id,
      local: r.stored ?? {},
      distant: received,
      source: COLLECTION_SOURCE,
      utilisateur: user,
      ...(r.stored ? {} : { supprime: 'local' as const }),
    };
    await keepConflict(item, database);
    return item;
  }

  /** Stores the accounts a collaborator's first access changed; false when the store refused. */
  private async takeAccounts(server: Record<string, unknown>[]): Promise<boolean> {
    const database = this.database;
    try {
      const updates = await database.transaction('rw', database.comptes, async () => {
        const a = customisedAccounts(await database.comptes.toArray(), server);
        if (a.length > 0) await database.comptes.bulkPut(a);
        return a;
      });
      if (updates.length > 0) await this.callbacks.accountsChanged();
      return true;
    } catch {
      return false;
    }
  }

  /** Stores the invitations collaborators moved on; false when the store refused. */
  private async takeInvitations(server: Record<string, unknown>[]): Promise<boolean> {
    const database = this.database;
    try {
      const r = await database.transaction('rw', database.meta, async () => {
        const stored = (await database.meta.get(META_INVITATIONS))?.valeur;
        const list = Array.isArray(stored)
          ? (stored as Record<string, unknown>[])
          : this.callbacks.memory().invitations;
        const m = updatedInvitations([...list], server);
        if (m.change) await database.meta.put({ cle: META_INVITATIONS, valeur: m.liste });
        return m;
      });
      if (r.change) this.callbacks.invitationsChanged(r.liste);
      return true;
    } catch {
      return false;
    }
  }
}
