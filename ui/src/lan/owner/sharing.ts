// The owner's side of the LAN sharing: start and stop the host's server, push
// the snapshot, collect the collaborators' changes and apply them through the
// record store, revoke a device. One object per window; the hook in
// useOwnerSharing.ts drives it from the screens and the 2-second timer.
import { isModuleTable } from '../../data/catalogue';
import { db as defaultDb, META_INVITATIONS, type KovariDatabase } from '../../data/db';
import { appendJournal, JOURNAL_ACTIONS } from '../../data/journal';
import { deleteRecords, saveRecord } from '../../data/recordStore';
import { hasDesktopHost, invoke } from '../../host/bridge';
import {
  comptesPersonnalises,
  deciderEcriture,
  deciderSuppression,
  invitationsMisesAJour,
  lireCollecte,
  utilisateurDe,
  type MutationCollectee,
} from './collect';
import { garderConflit, SOURCE_COLLECTE, type ConflitCollecte } from './pending';
import { cleFiche, construireSnapshot, lireDonneesSnapshot, versionDe, versionsDuSnapshot, type EnMemoire } from './snapshot';
import { lireStatut, nomAppareil, PORT_LAN, statutParDefaut, TEXTES_LAN, type SessionLan, type StatutLan } from './status';

/** What the sharing tells the window, and asks of it. */
export interface RappelsPartage {
  /** The `identifiant` of the current account, for the journal. */
  utilisateur(): string;
  /** The profile and invitation list in memory, used where the store has none. */
  memoire(): EnMemoire;
  statutChange(statut: StatutLan): void;
  /** Collected changes were stored: the counts and lists are read again. */
  donneesChangees(): Promise<void> | void;
  comptesChanges(): Promise<void> | void;
  invitationsChangees(liste: Record<string, unknown>[]): void;
  /** Collected changes met an owner's edit since the last push. */
  conflits(items: ConflitCollecte[]): void;
}

const messageErreur = (e: unknown) => (e instanceof Error && e.message ? e.message : String(e));

export class PartageMaitre {
  statut: StatutLan = statutParDefaut();
  /** Version of each record in the last snapshot pushed, by "{table}|{id}"; null before the first push. */
  private poussees: Map<string, number> | null = null;
  /** Changes collected but not yet stored (a store failure): tried again first at the next cycle. */
  private enRetard: MutationCollectee[] = [];
  private enCours = false;
  private encore = false;
  private readonly rappels: RappelsPartage;
  private readonly database: KovariDatabase;

  constructor(rappels: RappelsPartage, database: KovariDatabase = defaultDb) {
    this.rappels = rappels;
    this.database = database;
  }

  private fixer(statut: StatutLan) {
    this.statut = statut;
    this.rappels.statutChange(statut);
  }

  /** Start-up: the server's state as the host knows it (it may run already when the page is reloaded). */
  async lireEtat(): Promise<StatutLan> {
    if (!hasDesktopHost()) return this.statut;
    try {
      this.fixer(lireStatut(await invoke('etat_serveur_wifi', {})));
    } catch {
      this.fixer(statutParDefaut());
    }
    return this.statut;
  }

  private async snapshot() {
    const s = construireSnapshot(await lireDonneesSnapshot(this.database), this.rappels.memoire());
    return { texte: JSON.stringify(s), versions: versionsDuSnapshot(s) };
  }

  /** Start or stop, as the button asks; resolves with the notice to show. */
  async basculer(): Promise<string> {
    if (!hasDesktopHost()) return TEXTES_LAN.apercu;
    const utilisateur = this.rappels.utilisateur();
    try {
      if (this.statut.actif) {
        // Changes the server accepted up to now are stored before it stops.
        await this.echanger();
        await invoke('arreter_serveur_wifi', {});
        this.poussees = null;
        this.fixer(statutParDefaut());
        await appendJournal(utilisateur, JOURNAL_ACTIONS.ARRET_WIFI_LOCAL, 'serveur_lan', 'arrete', this.database);
        return TEXTES_LAN.arrete;
      }
      const { texte, versions } = await this.snapshot();
      const statut = lireStatut(await invoke('demarrer_serveur_wifi', { port: PORT_LAN, snapshotJson: texte }));
      this.poussees = versions;
      this.fixer(statut);
      await appendJournal(utilisateur, JOURNAL_ACTIONS.DEMARRAGE_WIFI_LOCAL, statut.url_base, 'actif', this.database);
      return TEXTES_LAN.actif(statut.url_base);
    } catch (e) {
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
    return this.statut.actif && hasDesktopHost();
  }

  /**
   * One exchange: collect, store, push. One runs at a time; asked while one
   * runs, it runs once more right after, so a change made meanwhile is pushed
   * without waiting for the timer.
   */
  async echanger(): Promise<void> {
    if (!this.partageActif) return;
    if (this.enCours) {
      this.encore = true;
      return;
    }
    this.enCours = true;
    try {
      do {
        this.encore = false;
        await this.unEchange();
      } while (this.encore && this.partageActif);
    } finally {
      this.enCours = false;
    }
  }

  /** Pushes a fresh snapshot (after an account or invitation was made, for instance). */
  async pousser(): Promise<void> {
    if (!this.partageActif) return;
    const { texte, versions } = await this.snapshot();
    const r: unknown = JSON.parse(await invoke('maj_snapshot_wifi', { snapshotJson: texte }));
    this.poussees = versions;
    const revision = (r as { revision?: unknown } | null)?.revision;
    if (typeof revision === 'number') this.fixer({ ...this.statut, revision });
  }

  private async unEchange(): Promise<void> {
    try {
      const collecte = lireCollecte(await invoke('tirer_mutations_wifi', {}));
      const aAppliquer = [...this.enRetard, ...collecte.mutations];
      this.enRetard = [];
      let ecrit = false;
      const conflits: ConflitCollecte[] = [];
      for (let i = 0; i < aAppliquer.length; i++) {
        try {
          const r = await this.appliquer(aAppliquer[i]);
          if (r === 'ecrit') ecrit = true;
          else if (r) conflits.push(r);
        } catch {
          // The store refused: this change and the later ones wait for the next cycle, in order.
          this.enRetard = aAppliquer.slice(i);
          break;
        }
      }
      if (collecte.comptes_maj && collecte.comptes_maj.length > 0) await this.prendreComptes(collecte.comptes_maj);
      if (collecte.invitations_maj) await this.prendreInvitations(collecte.invitations_maj);
      if (ecrit) await this.rappels.donneesChangees();
      if (conflits.length > 0) this.rappels.conflits(conflits);
      this.fixer({
        ...this.statut,
        sessions: collecte.sessions ?? this.statut.sessions,
        revision: collecte.revision ?? this.statut.revision,
      });
      await this.pousser();
    } catch {
      // A failed cycle is silent; the next one comes 2 seconds later.
    }
  }

  /** Stores one collected change; 'ecrit' when the store changed, a conflict, or nothing. */
  private async appliquer(m: MutationCollectee): Promise<'ecrit' | ConflitCollecte | null> {
    if (!isModuleTable(m.table)) return null;
    const database = this.database;
    const store = database.moduleTable(m.table);
    const id = m.type === 'upsert' ? String(m.record!.id) : m.id!;
    const cle = cleFiche(m.table, id);
    const suivi = this.poussees !== null;
    const poussee = this.poussees?.get(cle);
    const utilisateur = utilisateurDe(m);
    return database.transaction('rw', [store, database.journal, database.meta], async () => {
      const stockee = await store.get(id);
      if (m.type === 'delete') {
        if (deciderSuppression(stockee, poussee, suivi) === 'garder') return null;
        await deleteRecords(m.table, [id], utilisateur, database);
        this.poussees?.delete(cle);
        return 'ecrit';
      }
      const recue = m.record!;
      if (deciderEcriture(stockee, recue, poussee, suivi) === 'conflit') {
        const item: ConflitCollecte = { table: m.table, id, local: stockee!, distant: recue, source: SOURCE_COLLECTE, utilisateur };
        await garderConflit(item, database);
        return item;
      }
      const enregistree = await saveRecord(m.table, recue, utilisateur, false, database);
      // The record now matches what the server holds: a later change to it is no conflict.
      this.poussees?.set(cle, versionDe(enregistree));
      return 'ecrit';
    });
  }

  private async prendreComptes(serveur: Record<string, unknown>[]) {
    const database = this.database;
    const maj = await database.transaction('rw', database.comptes, async () => {
      const a = comptesPersonnalises(await database.comptes.toArray(), serveur);
      if (a.length > 0) await database.comptes.bulkPut(a);
      return a;
    });
    if (maj.length > 0) await this.rappels.comptesChanges();
  }

  private async prendreInvitations(serveur: Record<string, unknown>[]) {
    const database = this.database;
    const r = await database.transaction('rw', database.meta, async () => {
      const stockee = (await database.meta.get(META_INVITATIONS))?.valeur;
      const liste = Array.isArray(stockee) ? (stockee as Record<string, unknown>[]) : this.rappels.memoire().invitations;
      const m = invitationsMisesAJour([...liste], serveur);
      if (m.change) await database.meta.put({ cle: META_INVITATIONS, valeur: m.liste });
      return m;
    });
    if (r.change) this.rappels.invitationsChangees(r.liste);
  }
}
