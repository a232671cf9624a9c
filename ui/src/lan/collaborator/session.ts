// The collaborator's session with the owner's server, apart from any view:
// the token, the account, the owner's tables with the waiting changes laid
// over them, the online flag, the offline queue, the refused changes and the
// conflicts. The shell reads its state through `useCollaborateur`.
import { MODULES, MODULE_TABLES, type RecordValues } from '../../data/catalogue';
import { randomUuid } from '../../data/crypto';
import { versionOf } from '../../data/envelope';
import { nowIso } from '../../data/dates';
import type { Account } from '../../data/db';
import { mergeProfile, defaultProfile, type OrganisationProfile } from '../../data/profile';
import { localStore, type KeyValueStore } from '../../data/storage';
import type { ConflitLan, Mutation, ResultatEnvoi } from '../protocol';
import { clientLan, lireJeton, oublierJeton, type ClientLan } from './client';
import {
  ajouterRefus,
  appliquerFile,
  baseEnvoi,
  chainer,
  conflitDe,
  ecrireFile,
  effacerRefus,
  fileDuCompte,
  garderConflit,
  garderDansLaFile,
  issueDe,
  lireConflits,
  lireFile,
  lireRefus,
  oublierConflit,
  rebaser,
  retirerTraites,
  versionsServeur,
  type ElementFile,
  type Refus,
  type Tables,
} from './queue';

export const MSG_SESSION_INACTIVE = 'Session Wi-Fi non active.';
export const MSG_REVOQUE_RAFRAICHIR = 'Votre session a été révoquée ou a expiré.';
export const MSG_REVOQUE_ENVOI = 'Session révoquée ou expirée par le Propriétaire.';
export const MSG_HORS_LIGNE = 'Hors ligne : opération mise en brouillon local et sera synchronisée au retour du Wi-Fi.';
export const MSG_CONFLIT = 'Conflit de version détecté (HTTP 409) : choisissez la version à conserver.';
export const MSG_REFUS = "Action refusée par l'appareil maître.";
export const MSG_DECONNECTE = "Vous avez été déconnecté de l'équipe.";
export const MSG_RESOLUTION_SANS_SESSION =
  "Session Wi-Fi non active : reconnectez-vous à l'équipe pour résoudre ce conflit.";
export const MSG_FILE_INDISPONIBLE =
  "Modification non enregistrée : le stockage de ce navigateur est plein ou indisponible (navigation privée ?). Libérez de l'espace, puis enregistrez de nouveau.";
export const MSG_CONFLIT_A_JOUR =
  "La fiche a encore changé sur l'appareil maître : comparez les versions à jour, puis choisissez.";

/** A change the workspace asks for (same shape as its external mutation sink's). */
export type ChangementDistant =
  | { type: 'upsert'; table: string; record: RecordValues; base_version?: number; base_op_uuid?: string }
  | { type: 'delete'; table: string; id: string; base_version?: number; base_op_uuid?: string };

export interface ResultatChangement {
  ok: boolean;
  horsLigne?: boolean;
  conflit?: boolean;
  record?: RecordValues;
  message?: string;
}

export interface EtatCollaborateur {
  pret: boolean;
  compte: Account | null;
  profil: OrganisationProfile;
  tables: Tables;
  comptages: Record<string, number>;
  enLigne: boolean;
  /** Changes of the account waiting in the offline queue. */
  attente: number;
  /** Queued changes of the account that the server refused, until dismissed. */
  refus: Refus[];
  /** The message of the join screen (why the last session ended). */
  messageRejoindre: string;
}

/** The state before anything is known of the session; `pret` says whether there is nothing to wait for. */
export function etatCollaborateurVide(pret: boolean): EtatCollaborateur {
  return {
    pret,
    compte: null,
    profil: defaultProfile(),
    tables: {},
    comptages: {},
    enLigne: true,
    attente: 0,
    refus: [],
    messageRejoindre: '',
  };
}

export interface Environnement {
  client?: ClientLan;
  /** Where the queue, the refusals and the conflicts are kept. */
  store?: KeyValueStore;
  /** The token's store (the tab's session store). */
  storeSession?: KeyValueStore;
  /** Conflicts go to the shell's dialog. */
  ajouterConflits: (items: readonly ConflitLan[]) => void;
  viderConflits: () => void;
  /** Every change of the state. */
  publier: (etat: EtatCollaborateur) => void;
}

const estObjet = (v: unknown): v is Record<string, unknown> => typeof v === 'object' && v !== null && !Array.isArray(v);

/** Equal members of the state: the tables by identity (they are large), the rest by value. */
function memeValeur(cle: keyof EtatCollaborateur, a: unknown, b: unknown): boolean {
  if (a === b) return true;
  if (cle === 'tables' || typeof a !== 'object' || typeof b !== 'object' || a === null || b === null) return false;
  return JSON.stringify(a) === JSON.stringify(b);
}

/** The account as the shell holds it, from the server's public view. */
export function compteDepuisVue(vue: Record<string, unknown>): Account {
  const t = (v: unknown) => (typeof v === 'string' ? v : '');
  return {
    ...vue,
    id: t(vue.id),
    identifiant: t(vue.identifiant),
    nom_affiche: t(vue.nom_affiche) || t(vue.nom_complet),
    nom_complet: t(vue.nom_complet) || t(vue.identifiant),
    role: t(vue.role) || 'lecteur',
    actif: vue.actif === true,
    sel_hex: '',
    pin_hash_hex: '',
    cree_le: t(vue.cree_le),
  };
}

export function compter(tables: Tables): Record<string, number> {
  const out: Record<string, number> = {};
  for (const m of MODULES) out[m.id] = (tables[m.table] ?? []).filter((r) => r.est_formation !== true).length;
  return out;
}

/**
 * One collaborator session machine per page. Every operation reads the stored
 * queue afresh and writes back only what it changed, so the 4-second cycle,
 * the banner's button and the workspace's saves may overlap.
 */
export function sessionCollaborateur(env: Environnement) {
  const client = env.client ?? clientLan();
  const store = env.store ?? localStore;
  let jeton = lireJeton(env.storeSession);
  let etat = etatCollaborateurVide(false);
  let serveur: Record<string, unknown> = {};
  let versions = new Map<string, number>();
  let rejeuEnCours: Promise<void> | null = null;
  /** The server's revision of the copy in `serveur`; -1 when unknown (the tables are then always rebuilt). */
  let revision = -1;
  let derniereSignature = '';
  let lectures = 0;
  let derniereLecture = 0;

  /**
   * Publishes what changed. A read that brings nothing new (the same account,
   * profile, counts, the tables kept as they are) publishes nothing, so the
   * screens do not render again every 4 s.
   */
  const publier = (partiel: Partial<EtatCollaborateur>) => {
    const cles = Object.keys(partiel) as (keyof EtatCollaborateur)[];
    if (cles.every((k) => memeValeur(k, etat[k], partiel[k]))) return;
    etat = { ...etat, ...partiel };
    env.publier(etat);
  };
  const compteId = () => etat.compte?.id ?? '';
  /** The operation of the server's copy of a record, as last read; undefined when it holds none or names none. */
  const opServeur = (table: string, id: string): string | undefined => {
    const liste = Array.isArray(serveur[table]) ? (serveur[table] as unknown[]) : [];
    const r = liste.find((x): x is RecordValues => estObjet(x) && x.id === id);
    return typeof r?.op_uuid === 'string' && r.op_uuid !== '' ? r.op_uuid : undefined;
  };
  const enSession = () => jeton !== '' && etat.compte !== null;
  /** This account's change `op` when it is still waiting to be sent. */
  const enAttente = (op: string | undefined) =>
    op ? fileDuCompte(lireFile(store), compteId()).find((e) => e.op_uuid === op) : undefined;
  /**
   * What a change says it was made on. Made on a change still waiting here, it
   * shares that change's base: sent after it, it is chained onto it once that
   * one is stored, and meets the same conflict if that one is refused. Else the
   * record as the user saw it, never above the server's version as last read.
   */
  const baseDe = (table: string, id: string, baseVersion: number, baseOp: string | undefined) => {
    const attente = enAttente(baseOp);
    if (attente) return { base_version: attente.base_version, base_op_uuid: attente.base_op_uuid };
    return { base_version: baseEnvoi(versions, table, id, baseVersion), base_op_uuid: baseOp };
  };

  /** The remote tables again, from the server's copy and the account's waiting changes. */
  const recalculer = (extra: Partial<EtatCollaborateur> = {}) => {
    const file = fileDuCompte(lireFile(store), compteId());
    const refus = lireRefus(store).filter((r) => r.compte_id === compteId());
    // The same server copy under the same waiting changes gives the same tables:
    // keep the lists as they are, so that the screens do not reload every 4 s.
    const signature = `${compteId()}|${revision}|${file.map((e) => e.op_uuid).join(',')}`;
    if (signature === derniereSignature && revision >= 0) {
      publier({ ...extra, attente: file.length, refus });
      return;
    }
    derniereSignature = signature;
    const tables = appliquerFile(MODULE_TABLES, serveur, file);
    publier({ ...extra, tables, comptages: compter(tables), attente: file.length, refus });
  };

  const fermer = (message: string) => {
    jeton = '';
    oublierJeton(env.storeSession);
    serveur = {};
    versions = new Map();
    revision = -1;
    derniereSignature = '';
    env.viderConflits();
    publier({
      compte: null,
      tables: {},
      comptages: {},
      attente: 0,
      refus: [],
      messageRejoindre: message,
      profil: defaultProfile(),
    });
  };

  const prendreSnapshot = (r: {
    structure?: Record<string, unknown>;
    compte?: Record<string, unknown>;
    tables?: Record<string, unknown>;
    revision?: number;
  }) => {
    const extra: Partial<EtatCollaborateur> = { enLigne: true };
    if (r.structure) extra.profil = mergeProfile(r.structure);
    if (r.compte) extra.compte = compteDepuisVue(r.compte);
    if (r.compte) etat = { ...etat, compte: extra.compte ?? null };
    if (r.tables) {
      serveur = r.tables;
      revision = typeof r.revision === 'number' ? r.revision : -1;
      const copie: Record<string, readonly RecordValues[]> = {};
      for (const t of MODULE_TABLES)
        copie[t] = Array.isArray(serveur[t]) ? (serveur[t] as unknown[]).filter(estObjet) : [];
      versions = versionsServeur(copie);
      recalculer(extra);
    } else publier(extra);
  };

  /**
   * An accepted change is in the server's copy from now on: take it into ours
   * at once, so that the lists show it even if the next read fails.
   */
  const prendreAccepte = (m: Mutation, r: ResultatEnvoi) => {
    const liste = Array.isArray(serveur[m.table]) ? (serveur[m.table] as RecordValues[]) : [];
    if (m.type === 'upsert' && r.record) {
      const stocke = r.record;
      const i = liste.findIndex((x) => x.id === stocke.id);
      serveur = { ...serveur, [m.table]: i >= 0 ? liste.map((x, k) => (k === i ? stocke : x)) : [...liste, stocke] };
      versions.set(`${m.table}|${String(stocke.id)}`, Number(stocke.version_enregistrement) || 1);
    } else if (m.type === 'delete') {
      serveur = { ...serveur, [m.table]: liste.filter((x) => x.id !== m.id) };
    } else return;
    // The copy is the server's at the answered revision only when this change
    // was the server's only one since the copy was read; otherwise others came
    // between (the owner's push) and the copy stands at no known revision.
    revision = typeof r.revision === 'number' && revision >= 0 && r.revision === revision + 1 ? r.revision : -1;
    derniereSignature = '';
    // Reads sent before this change may not hold it.
    derniereLecture = lectures + 1;
  };

  /** The stored conflicts of the account, shown again in the dialog. */
  const montrerConflits = () => {
    const id = compteId();
    env.viderConflits();
    env.ajouterConflits(
      lireConflits(store)
        .filter((c) => c.compte_id === id)
        .map((c) => c.conflit),
    );
  };

  async function rafraichir(): Promise<void> {
    const j = jeton;
    if (!j) return;
    // Reads overlap (the 4-second cycle, a save): an answer older than one
    // already taken would bring back the tables as they were before it.
    const n = ++lectures;
    const r = await client.lireSnapshot(j);
    if (j !== jeton || n < derniereLecture) return;
    derniereLecture = n;
    if (r.revoque) {
      fermer(r.erreur || MSG_REVOQUE_RAFRAICHIR);
      return;
    }
    if (!r.ok) {
      publier({ enLigne: false });
      return;
    }
    prendreSnapshot(r);
  }

  async function rejouerUneFois(): Promise<void> {
    const j = jeton;
    const id = compteId();
    let restants: ElementFile[] = fileDuCompte(lireFile(store), id);
    if (!j || restants.length === 0) return;
    const traites = new Set<string>();
    const chaines: [ElementFile, number][] = [];
    const conflits: ConflitLan[] = [];
    let reseau = true;
    let revoque = '';
    for (let i = 0; i < restants.length; i++) {
      const e = restants[i];
      const r = await client.envoyer(j, versMutation(e));
      const issue = issueDe(r);
      if (issue === 'revoque') {
        revoque = r.erreur || MSG_REVOQUE_RAFRAICHIR;
        break;
      }
      if (issue === 'horsLigne') {
        reseau = false;
        break;
      }
      traites.add(e.op_uuid);
      if (issue === 'accepte') {
        prendreAccepte(e, r);
        const v = Number(r.record?.version_enregistrement);
        if (Number.isInteger(v) && v > 0) {
          chaines.push([e, v]);
          restants = chainer(restants, e, v);
        }
      } else if (issue === 'conflit' && conflitDe(e, r)) {
        const c = conflitDe(e, r) as ConflitLan;
        garderConflit({ compte_id: id, conflit: c }, store);
        conflits.push(c);
      } else {
        ajouterRefus({ compte_id: id, mutation: versMutation(e), erreur: r.erreur || MSG_REFUS }, store);
      }
    }
    // Changes queued while this replay ran are in the fresh read and stay.
    let file = retirerTraites(lireFile(store), traites);
    for (const [e, v] of chaines) file = chainer(file, e, v);
    ecrireFile(file, store);
    if (revoque) {
      fermer(revoque);
      return;
    }
    if (conflits.length > 0) env.ajouterConflits(conflits);
    if (j !== jeton) return;
    if (reseau) await rafraichir();
    else recalculer({ enLigne: false });
  }

  /** Sends the account's waiting changes, oldest first; one replay at a time. */
  function rejouer(): Promise<void> {
    if (!rejeuEnCours) {
      rejeuEnCours = rejouerUneFois().finally(() => {
        rejeuEnCours = null;
      });
    }
    return rejeuEnCours;
  }

  /** The periodic work and the banner's "Synchroniser": send the queue, else read the owner's data. */
  function cycle(): Promise<void> {
    if (!enSession()) return Promise.resolve();
    return fileDuCompte(lireFile(store), compteId()).length > 0 ? rejouer() : rafraichir();
  }

  /** Queues a change; false when the browser's storage did not keep it. */
  function mettreEnFile(m: Mutation): boolean {
    return garderDansLaFile({ ...m, compte_id: compteId() }, store);
  }

  /** The workspace's external mutation sink. */
  async function changer(c: ChangementDistant): Promise<ResultatChangement> {
    if (!enSession()) return { ok: false, message: MSG_SESSION_INACTIVE };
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
            ...baseDe(c.table, String(c.record.id), c.base_version ?? 0, c.base_op_uuid),
            cree_le: nowIso(),
          }
        : {
            op_uuid: op,
            type: 'delete',
            table: c.table,
            id: c.id,
            // The state the list showed, when the caller names it; else the server's copy as last read.
            ...(c.base_version !== undefined || c.base_op_uuid
              ? baseDe(c.table, c.id, c.base_version ?? 0, c.base_op_uuid)
              : { base_version: versions.get(`${c.table}|${c.id}`), base_op_uuid: opServeur(c.table, c.id) }),
            cree_le: nowIso(),
          };
    // A deletion goes with the state the user saw, so that one made on a stale copy meets the newer one.
    if (m.base_version === undefined) delete m.base_version;
    if (m.base_op_uuid === undefined) delete m.base_op_uuid;

    // Changes already waiting go first, in order: this one joins them.
    if (fileDuCompte(lireFile(store), compteId()).length > 0) {
      if (!mettreEnFile(m)) return { ok: false, message: MSG_FILE_INDISPONIBLE };
      recalculer();
      await rejouer();
      // A replay already under way had read the queue before this change joined it.
      if (enSession() && etat.enLigne && lireFile(store).some((e) => e.op_uuid === op)) await rejouer();
      if (lireFile(store).some((e) => e.op_uuid === op))
        return { ok: true, horsLigne: true, record: m.record, message: MSG_HORS_LIGNE };
      if (lireRefus(store).some((x) => x.mutation.op_uuid === op))
        return { ok: false, message: lireRefus(store).find((x) => x.mutation.op_uuid === op)?.erreur };
      return { ok: true, record: m.record };
    }

    const r = await client.envoyer(jeton, { ...m, force: false });
    return repondre(m, r);
  }

  function repondre(m: Mutation, r: ResultatEnvoi): ResultatChangement {
    const issue = issueDe(r);
    if (issue === 'revoque') {
      const message = r.erreur || MSG_REVOQUE_ENVOI;
      fermer(message);
      return { ok: false, message };
    }
    if (issue === 'horsLigne') {
      if (!mettreEnFile(m)) {
        publier({ enLigne: false });
        return { ok: false, message: MSG_FILE_INDISPONIBLE };
      }
      recalculer({ enLigne: false });
      return { ok: true, horsLigne: true, record: m.record, message: MSG_HORS_LIGNE };
    }
    if (issue === 'conflit') {
      const c = conflitDe(m, r);
      if (!c) return { ok: false, message: r.erreur || MSG_REFUS };
      garderConflit({ compte_id: compteId(), conflit: c }, store);
      env.ajouterConflits([c]);
      return { ok: false, conflit: true, message: MSG_CONFLIT };
    }
    if (issue === 'accepte') {
      prendreAccepte(m, r);
      recalculer({ enLigne: true });
      void rafraichir();
      return { ok: true, record: r.record ?? m.record };
    }
    return { ok: false, message: r.erreur || MSG_REFUS };
  }

  /** The server's copy of a record, as last read. */
  const copieServeur = (table: string, id: string): RecordValues | undefined => {
    const liste = Array.isArray(serveur[table]) ? (serveur[table] as unknown[]) : [];
    return liste.find((r): r is RecordValues => estObjet(r) && r.id === id);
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
  async function resoudre(item: ConflitLan, choix: 'local' | 'distant'): Promise<ConflitLan | void> {
    if (!enSession()) throw new Error(MSG_RESOLUTION_SANS_SESSION);
    const id = compteId();
    await rafraichir();
    if (!enSession()) throw new Error(MSG_RESOLUTION_SANS_SESSION);
    const vu = item.distant;
    if (etat.enLigne) {
      const present = copieServeur(item.table, item.id);
      const bouge = present
        ? versionOf(present) !== versionOf(vu) || (Boolean(present.op_uuid) && present.op_uuid !== vu.op_uuid)
        : Object.keys(vu).length > 0;
      if (bouge) {
        const aJour: ConflitLan = { ...item, distant: present ?? {} };
        oublierConflit(id, item, store);
        garderConflit({ compte_id: id, conflit: aJour }, store);
        return aJour;
      }
    }
    if (choix === 'local') {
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
      if (Object.keys(vu).length > 0) {
        m.base_version = versionOf(vu);
        if (typeof vu.op_uuid === 'string' && vu.op_uuid !== '') m.base_op_uuid = vu.op_uuid;
      }
      const queuedBefore = fileDuCompte(lireFile(store), id).some(
        (e) => e.table === item.table && (e.record?.id ?? e.id) === item.id,
      );
      const r = queuedBefore ? { ok: false, horsLigne: true } : await client.envoyer(jeton, { ...m, force: false });
      const issue = issueDe(r);
      if (issue === 'revoque') {
        fermer(r.erreur || MSG_REVOQUE_ENVOI);
        throw new Error(r.erreur || MSG_REVOQUE_ENVOI);
      }
      if (issue === 'horsLigne') {
        // Later changes of the record wait behind it, on the same base: once the
        // server takes it, the replay chains them on the version it stored.
        let file = lireFile(store);
        if (m.base_version !== undefined) file = rebaser(file, id, item.table, item.id, m.base_version, m.base_op_uuid);
        const e = { ...m, compte_id: id };
        const i = file.findIndex((x) => x.compte_id === id && x.table === item.table && x.record?.id === item.id);
        ecrireFile(i < 0 ? [...file, e] : [...file.slice(0, i), e, ...file.slice(i)], store);
        if (!lireFile(store).some((x) => x.op_uuid === op)) throw new Error(MSG_FILE_INDISPONIBLE);
      } else if (issue === 'conflit') {
        const c = conflitDe(m, r);
        if (c) {
          oublierConflit(id, item, store);
          garderConflit({ compte_id: id, conflit: c }, store);
          env.ajouterConflits([c]);
          return;
        }
      } else if (issue === 'accepte') {
        prendreAccepte(m, r);
      } else {
        ajouterRefus({ compte_id: id, mutation: m, erreur: r.erreur || MSG_REFUS }, store);
      }
    }
    oublierConflit(id, item, store);
    recalculer();
    await rafraichir();
  }

  /** Start: a token kept by this tab is checked with the server once. */
  async function demarrer(): Promise<void> {
    if (jeton) {
      const r = await client.lireSnapshot(jeton);
      if (r.ok && r.compte) {
        prendreSnapshot(r);
        montrerConflits();
      } else {
        fermer(r.erreur || MSG_REVOQUE_RAFRAICHIR);
      }
    }
    publier({ pret: true });
  }

  /** The join screen logged in (it stored the token). */
  function connecte(c: { token: string; compte: Record<string, unknown>; structure?: Record<string, unknown> }) {
    jeton = c.token;
    etat = { ...etat, compte: compteDepuisVue(c.compte) };
    publier({ compte: etat.compte, profil: mergeProfile(c.structure ?? {}), messageRejoindre: '', enLigne: true });
    recalculer();
    montrerConflits();
    void cycle();
  }

  /** Closes the session with the server, then forgets it; `message` is shown on the join screen. */
  function deconnecter(message = MSG_DECONNECTE) {
    const j = jeton;
    fermer(message);
    if (j) void client.deconnexion(j).catch(() => undefined);
  }

  function fermerRefus() {
    effacerRefus(compteId(), store);
    publier({ refus: [] });
  }

  return {
    etat: () => etat,
    demarrer,
    connecte,
    deconnecter,
    cycle,
    rafraichir,
    rejouer,
    changer,
    resoudre,
    fermerRefus,
    /** Shows the stored conflicts of the account again (after "Reporter"). */
    montrerConflits,
  };
}

export type SessionCollaborateur = ReturnType<typeof sessionCollaborateur>;

/** The mutation as sent: without the queue's own account tag. */
function versMutation(e: ElementFile): Mutation {
  const { compte_id: _compte, ...m } = e;
  return { ...m, force: m.force === true };
}
