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
  attenteDe,
  comptesPersonnalises,
  invitationsMisesAJour,
  lireCollecte,
  utilisateurDe,
  type MutationCollectee,
} from './collect';
import { garderConflit, SOURCE_COLLECTE, type ConflitCollecte } from './pending';
import {
  changementsDepuis,
  construireSnapshot,
  lireDonneesSnapshot,
  snapshotEnvoye,
  type EnMemoire,
  type Snapshot,
  type SnapshotEnvoye,
} from './snapshot';
import {
  lireStatut,
  nomAppareil,
  PORT_LAN,
  statutParDefaut,
  TEXTES_LAN,
  type SessionLan,
  type StatutLan,
} from './status';
import { relayerImpressions } from './printRelay';

/** What the sharing tells the window, and asks of it. */
export interface RappelsPartage {
  /** The `identifiant` of the current account, for the journal. */
  utilisateur(): string;
  /** The profile and invitation list in memory, used where the store has none. */
  memoire(): EnMemoire;
  statutChange(statut: StatutLan): void;
  comptesChanges(): Promise<void> | void;
  invitationsChangees(liste: Record<string, unknown>[]): void;
  /** Collected changes met an owner's edit or deletion made since their author read the record. */
  conflits(items: ConflitCollecte[]): void;
}

/** Beyond this many records changed, the whole snapshot is pushed. */
const CHANGEMENTS_MAX = 500;

/** Tables whose writes change what the snapshot carries. */
const TABLES_PARTAGEES = new Set(['comptes', 'parametres', 'meta']);

const messageErreur = (e: unknown) => (e instanceof Error && e.message ? e.message : String(e));

/** What one collected change came to. */
type Issue = 'ecrit' | 'deja' | ConflitCollecte;

export class PartageMaitre {
  statut: StatutLan = statutParDefaut();
  /** What the server holds from this window, as last pushed; `null`: unknown, the next push sends it whole. */
  private envoye: SnapshotEnvoye | null = null;
  /** Records the server laid collected changes over since the last push ("{table}|{id}"). */
  private readonly touches = new Set<string>();
  /** The store was written since the last push. */
  private sale = true;
  private tache: Promise<void> | null = null;
  private encore = false;
  private ecoute: (() => void) | null = null;
  /** The window closed: no more listening, collecting or pushing. */
  private detache = false;
  private readonly rappels: RappelsPartage;
  private readonly database: KovariDatabase;

  constructor(rappels: RappelsPartage, database: KovariDatabase = defaultDb) {
    this.rappels = rappels;
    this.database = database;
  }

  private fixer(statut: StatutLan) {
    this.statut = statut;
    this.rappels.statutChange(statut);
    this.ecouter(statut.actif);
  }

  /** While the server runs, every write to the shared tables is pushed at once. */
  private ecouter(actif: boolean) {
    if (actif && !this.detache && !this.ecoute) {
      this.ecoute = onTablesWritten(this.database, (tables) => {
        if (![...tables].some((t) => isModuleTable(t) || TABLES_PARTAGEES.has(t))) return;
        this.sale = true;
        void this.echanger();
      });
    } else if (!actif && this.ecoute) {
      this.ecoute();
      this.ecoute = null;
    }
  }

  /** The window closes (or a test ends): stop listening to the store; resolves when the exchange under way ends. */
  async detacher(): Promise<void> {
    // For good: an exchange under way that sees the server running must not listen again.
    this.detache = true;
    this.ecoute?.();
    this.ecoute = null;
    await this.tache;
  }

  /** Start-up: the server's state as the host knows it (it may run already when the page is reloaded). */
  async lireEtat(): Promise<StatutLan> {
    if (!hasDesktopHost()) return this.statut;
    try {
      // What a server already running holds is not known here: the first push sends it whole.
      this.sale = true;
      this.envoye = null;
      this.fixer(lireStatut(await invoke('etat_serveur_wifi', {})));
    } catch {
      this.fixer(statutParDefaut());
    }
    return this.statut;
  }

  private async snapshot(): Promise<Snapshot> {
    return construireSnapshot(await lireDonneesSnapshot(this.database), this.rappels.memoire());
  }

  /** Start or stop, as the button asks; resolves with the notice to show. */
  async basculer(): Promise<string> {
    if (!hasDesktopHost()) return TEXTES_LAN.apercu;
    const utilisateur = this.rappels.utilisateur();
    try {
      if (this.statut.actif) {
        // Changes the server accepted up to now are stored before it stops:
        // a cycle under way ends first, then one more collects the rest.
        await this.echanger();
        await this.echanger();
        await invoke('arreter_serveur_wifi', {});
        this.envoye = null;
        this.fixer(statutParDefaut());
        await appendJournal(utilisateur, JOURNAL_ACTIONS.ARRET_WIFI_LOCAL, 'serveur_lan', 'arrete', this.database);
        return TEXTES_LAN.arrete;
      }
      this.sale = false;
      const s = await this.snapshot();
      const statut = lireStatut(
        await invoke('demarrer_serveur_wifi', { port: PORT_LAN, snapshotJson: JSON.stringify(s) }),
      );
      this.envoye = snapshotEnvoye(s);
      this.touches.clear();
      this.fixer(statut);
      await appendJournal(utilisateur, JOURNAL_ACTIONS.DEMARRAGE_WIFI_LOCAL, statut.url_base, 'actif', this.database);
      // Changes kept by the host from an earlier run are collected at once.
      void this.echanger();
      return TEXTES_LAN.actif(statut.url_base);
    } catch (e) {
      this.sale = true;
      return TEXTES_LAN.echec(messageErreur(e));
    }
  }

  /** Revokes one connected device; resolves with the notice to show. */
  async revoquer(session: SessionLan): Promise<string> {
    if (hasDesktopHost()) await invoke('revoquer_session_wifi', { token: session.token });
    const appareil = nomAppareil(session);
    await appendJournal(
      this.rappels.utilisateur(),
      JOURNAL_ACTIONS.REVOCATION_APPAREIL_WIFI,
      appareil,
      session.token.slice(0, 10),
      this.database,
    );
    this.fixer({ ...this.statut, sessions: this.statut.sessions.filter((s) => s.token !== session.token) });
    return TEXTES_LAN.revoque(appareil);
  }

  /** True while the timer and the data changes should exchange with the server. */
  get partageActif(): boolean {
    return this.statut.actif && !this.detache && hasDesktopHost();
  }

  /** Something the snapshot carries changed outside the store's tables (the profile or invitations in memory). */
  marquerChange(): void {
    this.sale = true;
  }

  /**
   * One exchange: collect, store, confirm, push. One runs at a time; asked
   * while one runs, it runs once more right after, so a change made meanwhile
   * is pushed without waiting for the timer. Resolves when the runs end.
   */
  echanger(): Promise<void> {
    if (!this.partageActif) return Promise.resolve();
    if (this.tache) {
      this.encore = true;
      return this.tache;
    }
    this.tache = (async () => {
      try {
        do {
          this.encore = false;
          await this.unEchange();
        } while (this.encore && this.partageActif);
      } finally {
        this.tache = null;
      }
    })();
    return this.tache;
  }

  /**
   * Pushes what changed in the store since the last push: the records written
   * and those the server laid collected changes over, or the whole snapshot
   * when the server's copy is unknown or the changes are many.
   */
  async pousser(): Promise<void> {
    if (!this.partageActif || !this.sale) return;
    // Cleared before the read: a write during the push marks it again.
    this.sale = false;
    let r: unknown;
    try {
      const s = await this.snapshot();
      const touches = [...this.touches];
      let args: { changementsJson: string } | { snapshotJson: string } | null = null;
      if (this.envoye) {
        const d = changementsDepuis(this.envoye, s, this.touches);
        if (d.nombre === 0 && d.entete === this.envoye.entete) return;
        if (d.nombre <= CHANGEMENTS_MAX) args = { changementsJson: JSON.stringify(d.changements) };
      }
      // The server's copy is unknown until the answer: a failure sends the whole snapshot next time.
      this.envoye = null;
      r = JSON.parse(await invoke('maj_snapshot_wifi', args ?? { snapshotJson: JSON.stringify(s) }));
      this.envoye = snapshotEnvoye(s);
      for (const k of touches) this.touches.delete(k);
    } catch (e) {
      // Not pushed (the host stopped, the store refused): the next cycle tries again.
      this.sale = true;
      throw e;
    }
    const revision = (r as { revision?: unknown } | null)?.revision;
    if (typeof revision === 'number' && revision !== this.statut.revision) this.fixer({ ...this.statut, revision });
  }

  private async unEchange(): Promise<void> {
    try {
      const collecte = lireCollecte(await invoke('tirer_mutations_wifi', {}));
      const confirmees: string[] = [];
      const conflits: ConflitCollecte[] = [];
      for (const m of collecte.mutations) {
        let issue: Issue | null;
        try {
          issue = await this.appliquer(m);
        } catch {
          // The store refused: this change and the later ones stay with the host, in order.
          break;
        }
        confirmees.push(m.op_uuid);
        if (issue !== null && typeof issue === 'object') conflits.push(issue);
      }
      // The server's copy holds the confirmed changes laid over the last push; a
      // fresh push puts the owner's records in their place (a change that became
      // a conflict, or that another change overtook, is not what the owner holds),
      // even when the owner's records are as last pushed.
      if (confirmees.length > 0) {
        this.sale = true;
        for (const m of collecte.mutations.slice(0, confirmees.length)) {
          const id = m.type === 'delete' ? m.id : m.record?.id;
          if (isModuleTable(m.table) && typeof id === 'string') this.touches.add(recordKey(m.table, id));
        }
      }
      const comptes = collecte.comptes_maj ? await this.prendreComptes(collecte.comptes_maj) : false;
      const invitations = collecte.invitations_maj ? await this.prendreInvitations(collecte.invitations_maj) : false;
      if (comptes || invitations) this.sale = true;
      if (confirmees.length > 0 || comptes || invitations) {
        await invoke('confirmer_mutations_wifi', {
          op_uuids: confirmees,
          comptes_jeton: comptes ? collecte.comptes_jeton : null,
          invitations_jeton: invitations ? collecte.invitations_jeton : null,
        });
      }
      if (conflits.length > 0) this.rappels.conflits(conflits);
      const sessions = collecte.sessions ?? this.statut.sessions;
      const revision = collecte.revision ?? this.statut.revision;
      if (revision !== this.statut.revision || JSON.stringify(sessions) !== JSON.stringify(this.statut.sessions)) {
        this.fixer({ ...this.statut, sessions, revision });
      }
      await this.pousser();
    } catch {
      // A failed cycle is silent; the next one comes 2 seconds later.
    }
    // Tickets sent by phones: their requests wait for the outcome.
    await relayerImpressions().catch(() => 0);
  }

  /**
   * Stores one collected change over the record its author read; a record the
   * owner changed or deleted since becomes a conflict, kept in the store until
   * the owner settles it. Throws when the store refuses.
   */
  private async appliquer(m: MutationCollectee): Promise<Issue | null> {
    if (!isModuleTable(m.table)) return null;
    const database = this.database;
    const utilisateur = utilisateurDe(m);
    const expect = attenteDe(m);
    if (m.type === 'delete') {
      const r = await deleteRecord(m.table, m.id!, utilisateur, { expect, database });
      if (r.ok) return r.applied ? 'ecrit' : 'deja';
      const item: ConflitCollecte = {
        table: m.table,
        id: m.id!,
        local: r.stored ?? {},
        distant: {},
        supprime: 'distant',
        source: SOURCE_COLLECTE,
        utilisateur,
      };
      await garderConflit(item, database);
      return item;
    }
    const recue = m.record!;
    const r = await writeRecord(m.table, recue, utilisateur, { expect, database });
    if (r.ok) return r.applied ? 'ecrit' : 'deja';
    const id = String(recue.id);
    const item: ConflitCollecte = {
      table: m.table,
      id,
      local: r.stored ?? {},
      distant: recue,
      source: SOURCE_COLLECTE,
      utilisateur,
      ...(r.stored ? {} : { supprime: 'local' as const }),
    };
    await garderConflit(item, database);
    return item;
  }

  /** Stores the accounts a collaborator's first access changed; false when the store refused. */
  private async prendreComptes(serveur: Record<string, unknown>[]): Promise<boolean> {
    const database = this.database;
    try {
      const maj = await database.transaction('rw', database.comptes, async () => {
        const a = comptesPersonnalises(await database.comptes.toArray(), serveur);
        if (a.length > 0) await database.comptes.bulkPut(a);
        return a;
      });
      if (maj.length > 0) await this.rappels.comptesChanges();
      return true;
    } catch {
      return false;
    }
  }

  /** Stores the invitations collaborators moved on; false when the store refused. */
  private async prendreInvitations(serveur: Record<string, unknown>[]): Promise<boolean> {
    const database = this.database;
    try {
      const r = await database.transaction('rw', database.meta, async () => {
        const stockee = (await database.meta.get(META_INVITATIONS))?.valeur;
        const liste = Array.isArray(stockee)
          ? (stockee as Record<string, unknown>[])
          : this.rappels.memoire().invitations;
        const m = invitationsMisesAJour([...liste], serveur);
        if (m.change) await database.meta.put({ cle: META_INVITATIONS, valeur: m.liste });
        return m;
      });
      if (r.change) this.rappels.invitationsChangees(r.liste);
      return true;
    } catch {
      return false;
    }
  }
}
