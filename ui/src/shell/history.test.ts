// A history checker for the shop's collaboration: the owner's window and three
// phones, driven by a seeded random schedule against the real host's LAN server
// (the native command harness, restarted now and then as a power cut would), with
// the real sharing, session, store and conflict logic. Every change a person is
// told is saved must end in the final records, or have been seen by whoever
// changed the record after, or have been shown in a conflict that someone settled.
//
// Each edit appends its own mark to the record's `trace`, so what an editor had
// seen travels with the record. `make test` runs a few seeds; a soak run takes
// more: `make soak SEEDS=1-2000` (or KOVARI_HISTORY_SEEDS=1-2000 npx vitest run src/shell/history.test.ts)
import { spawn, type ChildProcessWithoutNullStreams } from 'node:child_process';
import { pbkdf2Sync, randomBytes } from 'node:crypto';
import { existsSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import readline from 'node:readline';
import { afterAll, describe, expect, it } from 'vitest';
import type { ConflictItem } from '../data/conflictItem';
import { clearAllTables, db, type Account, type ModuleRecord } from '../data/db';
import { verifyJournal } from '../data/journal';
import { readRecords } from '../data/recordStore';
import { memoryStore } from '../data/storage';
import { queueConflicts, resolveConflictLocally } from '../exchange/conflicts';
import { lanClient } from '../lan/collaborator/client';
import { readQueue } from '../lan/collaborator/queue';
import { collaboratorSession, type CollaboratorSession } from '../lan/collaborator/session';
import { buildPacket, importPacketText } from '../exchange/packet';
import { forgetConflict, readCollectedConflicts } from '../lan/owner/pending';
import { OwnerSharing } from '../lan/owner/sharing';
import { defaultProfile } from '../data/profile';
import type { HttpResponse } from '../lan/protocol';
import { deleteThroughWorkspace, saveThroughWorkspace } from '../workspace/savePath';

const HARNESS = process.env.KOVARI_HARNESS ?? path.resolve(__dirname, '../../../build/tests/kovari-host-harness');
const T = 'fiches_reparations';
const PIN = '482915';

/** The seeds to play: "3" or "1-500" from the environment, else a few. */
function seeds(): number[] {
  const v = process.env.KOVARI_HISTORY_SEEDS;
  if (!v) return [1, 2, 3, 4, 5, 6];
  const [a, b] = v.split('-').map(Number);
  return Array.from({ length: (b ?? a) - a + 1 }, (_, i) => a + i);
}

/** A small seeded generator (mulberry32). */
function generator(graine: number) {
  let s = graine >>> 0;
  const suivant = () => {
    s = (s + 0x6d2b79f5) >>> 0;
    let t = s;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
  return {
    reel: suivant,
    entier: (n: number) => Math.floor(suivant() * n),
    un: <T>(liste: readonly T[]): T | undefined =>
      liste.length === 0 ? undefined : liste[Math.floor(suivant() * liste.length)],
    pile: (p: number) => suivant() < p,
  };
}

/** The host's command dispatcher in a process of its own, one JSON line per call. */
class HistoryHarness {
  private enfant: ChildProcessWithoutNullStreams;
  private attente: ((ligne: string) => void)[] = [];
  private chaine: Promise<unknown> = Promise.resolve();

  constructor(home: string) {
    this.enfant = spawn(HARNESS, [], {
      env: { PATH: process.env.PATH ?? '', HOME: home, XDG_DATA_HOME: path.join(home, 'data'), TMPDIR: home },
      stdio: ['pipe', 'pipe', 'pipe'],
    });
    readline.createInterface({ input: this.enfant.stdout }).on('line', (l) => this.attente.shift()?.(l));
    this.enfant.stderr.resume();
    // A harness that cannot start, or dies, answers every waiting call with an error instead of never.
    const fin = () => {
      for (const a of this.attente.splice(0)) a(JSON.stringify({ ok: false, error: 'hôte arrêté' }));
    };
    this.enfant.on('exit', fin).on('error', fin);
  }

  appeler(command: string, args: unknown): Promise<{ ok: boolean; result?: unknown; error?: string }> {
    const r = this.chaine.then(
      () =>
        new Promise<{ ok: boolean; result?: unknown; error?: string }>((ok, ko) => {
          if (this.enfant.exitCode !== null || this.enfant.killed) {
            ko(new Error('hôte arrêté'));
            return;
          }
          this.attente.push((l) => ok(JSON.parse(l)));
          this.enfant.stdin.write(JSON.stringify({ command, args }) + '\n');
        }),
    );
    this.chaine = r.catch(() => undefined);
    return r;
  }

  /** A power cut: the process dies at once. */
  async tuer(): Promise<void> {
    const fin = new Promise((ok) => this.enfant.once('exit', ok));
    this.enfant.kill('SIGKILL');
    await fin;
    for (const a of this.attente.splice(0)) a(JSON.stringify({ ok: false, error: 'hôte arrêté' }));
  }
}

let harness: HistoryHarness;
/** Where the bridge and the phones' requests are traced, for the report of a failing seed. */
let tracer: (t: string) => void = () => undefined;
/** A trace line's value: records as "id:trace@version/op", JSON texts opened, the rest left out. */
const short = (v: unknown): string => {
  const walk = (x: unknown, depth: number): unknown => {
    if (typeof x === 'string' && /^[[{]/.test(x)) {
      try {
        return walk(JSON.parse(x), depth);
      } catch {
        return x;
      }
    }
    if (Array.isArray(x)) return x.map((y) => walk(y, depth + 1));
    if (typeof x !== 'object' || x === null) return x;
    const r = x as Record<string, unknown>;
    if (typeof r.id === 'string' && ('trace' in r || 'version_enregistrement' in r))
      return `${r.id}:${String(r.trace)}@${String(r.version_enregistrement)}/${String(r.op_uuid).slice(0, 8)}`;
    const out: Record<string, unknown> = {};
    for (const [k, y] of Object.entries(r)) {
      if (['structure', 'comptes', 'invitations', 'sessions', 'compte', 'app_nom', 'app_version'].includes(k)) continue;
      if (['identifiant_paquet', 'cree_le', 'comptes_jeton', 'invitations_jeton', 'comptes_maj'].includes(k)) continue;
      if (['invitations_maj', 'baremes_electro', 'stocks_composants', 'clients_fournisseurs'].includes(k)) continue;
      if (k === 'caisse_electro') continue;
      out[k] = typeof y === 'string' && /^[0-9a-f]{8}-/.test(y) ? y.slice(0, 8) : walk(y, depth + 1);
    }
    return out;
  };
  return JSON.stringify(walk(v, 0));
};
function plugHost() {
  (globalThis as unknown as { webkit: unknown }).webkit = {
    messageHandlers: {
      kovari: {
        async postMessage(message: string) {
          const { command, argsJson } = JSON.parse(message) as { command: string; argsJson: string };
          const out = await harness.appeler(command, JSON.parse(argsJson));
          if (command !== 'etat_serveur_wifi')
            tracer(`  hôte ${command} ${short(argsJson)} → ${out.ok ? short(out.result) : `erreur ${out.error}`}`);
          if (!out.ok) throw new Error(out.error);
          return JSON.stringify(out.result ?? null);
        },
      },
    },
  };
}

const hash = (pin: string, sel: string) =>
  pbkdf2Sync(Buffer.from(pin, 'utf8'), Buffer.from(sel, 'hex'), 600000, 32, 'sha256').toString('hex');
const SALT = randomBytes(16).toString('hex');
const PIN_HASH = hash(PIN, SALT);

const compte = (n: number): Account => ({
  id: `c-${n}`,
  identifiant: `tel${n}`,
  nom_affiche: `Tél ${n}`,
  nom_complet: `Téléphone ${n}`,
  role: 'gestionnaire',
  sel_hex: SALT,
  pin_hash_hex: PIN_HASH,
  actif: true,
  premier_acces: false,
  cree_le: '2026-12-13T08:00:00.000Z',
});

const brands = (r: Record<string, unknown> | undefined): string[] =>
  typeof r?.trace === 'string' && r.trace ? r.trace.split(',') : [];

interface Phone {
  n: number;
  store: ReturnType<typeof memoryStore>;
  storeSession: ReturnType<typeof memoryStore>;
  session: CollaboratorSession;
  dialogue: ConflictItem[];
  hors: boolean;
}

async function play(graine: number): Promise<string[]> {
  const g = generator(graine);
  const home = mkdtempSync(path.join(tmpdir(), 'kovari-histoire-'));
  const fautes: string[] = [];
  const notes: string[] = [];
  // Always kept: printed when the seed fails (or with KOVARI_HISTORY_TRACE).
  const noter = (t: string) => void notes.push(t);
  tracer = noter;
  let base = '';
  let compteur = 0;
  const marque = (qui: string) => `${qui}-${++compteur}`;

  // What people were told is saved, what they saw when they deleted, and what conflicts showed.
  const dits: { marque: string; id: string; qui: string }[] = [];
  // `enConflit`: a deletion that met a newer record and waits on a choice, or that
  // waits in a phone's queue: it happened only if someone chose it, or the server took it.
  const suppressions: { id: string; vu: string[]; enConflit?: boolean; maitre?: boolean }[] = [];
  const regles = new Set<string>();
  const reglesSuppression = new Set<string>();
  const regler = (item: ConflictItem) => {
    for (const m of [...brands(item.local), ...brands(item.distant)]) regles.add(m);
    if (!item.supprime) return;
    reglesSuppression.add(item.id);
    // A deletion's side stands for what its author had seen of the record.
    for (const s of suppressions) if (s.id === item.id) for (const m of s.vu) regles.add(m);
  };

  await clearAllTables();
  await db.comptes.bulkPut([1, 2, 3].map(compte));
  harness = new HistoryHarness(home);
  plugHost();
  const dialogueMaitre: ConflictItem[] = [];
  const montrerMaitre = (items: ConflictItem[]) => {
    noter(
      `  maître reçoit ${items.length} conflit(s) : ${items.map((c) => `${c.source} ${c.id} local=${String(c.local.trace)} distant=${String(c.distant.trace)} ${c.supprime ?? ''}`).join(' ; ')}`,
    );
    dialogueMaitre.splice(0, dialogueMaitre.length, ...queueConflicts(dialogueMaitre, items));
  };
  const ouvrirFenetre = () =>
    new OwnerSharing({
      user: () => 'proprietaire',
      memory: () => ({ profil: defaultProfile(), invitations: [] }),
      statusChanged: () => undefined,
      accountsChanged: () => undefined,
      invitationsChanged: () => undefined,
      conflicts: montrerMaitre,
    });
  let partage = ouvrirFenetre();

  const start = async () => {
    await partage.readState();
    if (!partage.statut.actif) {
      const avis = await partage.toggle();
      if (!partage.statut.actif) throw new Error(avis);
    }
    base = `http://127.0.0.1:${partage.statut.port}`;
  };
  await start();

  const transport =
    (t: { hors: boolean }) =>
    async (chemin: string, r: { corps?: unknown; jeton?: string } = {}): Promise<HttpResponse | null> => {
      if (t.hors) return null;
      try {
        const rep = await fetch(base + chemin, {
          method: r.corps === undefined ? 'GET' : 'POST',
          headers: {
            Accept: 'application/json',
            ...(r.corps === undefined ? {} : { 'Content-Type': 'application/json' }),
            ...(r.jeton ? { Authorization: `Bearer ${r.jeton}` } : {}),
          },
          body: r.corps === undefined ? undefined : JSON.stringify(r.corps),
        });
        let corps: unknown;
        try {
          corps = JSON.parse(await rep.text());
        } catch {
          corps = undefined;
        }
        noter(`  t${(t as { n?: number }).n} ${chemin} ${short(r.corps ?? '')} → ${rep.status} ${short(corps)}`);
        return { status: rep.status, corps };
      } catch {
        return null;
      }
    };

  const open = (t: Omit<Phone, 'session'>): Phone => {
    const tel = t as Phone;
    tel.session = collaboratorSession({
      client: lanClient(transport(tel)),
      store: tel.store,
      storeSession: tel.storeSession,
      ajouterConflits: (items) => tel.dialogue.splice(0, tel.dialogue.length, ...queueConflicts(tel.dialogue, items)),
      viderConflits: () => tel.dialogue.splice(0),
      publier: () => undefined,
    });
    return tel;
  };

  /** Logs the phone in as its user does from the join screen. */
  const connecter = async (tel: Phone) => {
    const n = tel.n;
    const client = lanClient(transport(tel));
    const sel = await client.sel(`tel${n}`);
    const l = await client.connexion({
      identifiant: `tel${n}`,
      pin_hash_hex: hash(PIN, String((sel?.corps as { sel_hex?: string })?.sel_hex ?? '')),
      mot_de_passe_hash_hex: '',
      code_invite: '',
      device_label: `Banc ${n}`,
    });
    const corps = l?.corps as { token?: string; compte?: Record<string, unknown> } | undefined;
    if (!corps?.token || !corps.compte) throw new Error(`connexion tel${n} : ${JSON.stringify(l)}`);
    tel.storeSession.setItem('kovari-wifi-secondary-token', corps.token);
    tel.session.signedIn({ token: corps.token, compte: corps.compte });
    await tel.session.cycle();
  };
  const telephones: Phone[] = [];
  for (const n of [1, 2, 3]) {
    const tel = open({ n, store: memoryStore(), storeSession: memoryStore(), dialogue: [], hors: false });
    await connecter(tel);
    telephones.push(tel);
  }

  // Owner's forms left open for a while: the record as read, and the values typed.
  const formulaires: { lu: ModuleRecord; note: string }[] = [];

  const editerTelephone = async (tel: Phone) => {
    const vus = (tel.session.state().tables[T] ?? []) as ModuleRecord[];
    const lu = g.pile(0.25) ? undefined : g.un(vus);
    const m = marque(`t${tel.n}`);
    const record: Record<string, unknown> = lu
      ? { ...lu, trace: [...brands(lu), m].join(','), note: m }
      : { id: `r-${m}`, nom_client: `Client ${m}`, trace: m, note: m };
    const r = await tel.session.change({
      type: 'upsert',
      table: T,
      record,
      base_version: lu ? Number(lu.version_enregistrement) || 0 : 0,
      base_op_uuid: lu ? String(lu.op_uuid) : undefined,
    });
    if (r.ok) dits.push({ marque: m, id: String(record.id), qui: `t${tel.n}` });
    noter(
      `t${tel.n} ${m} sur ${String(record.id)} base v${String(lu?.version_enregistrement)} trace ${String(record.trace)} → ${JSON.stringify(r)}`,
    );
  };

  const supprimerTelephone = async (tel: Phone) => {
    const lu = g.un((tel.session.state().tables[T] ?? []) as ModuleRecord[]);
    if (!lu) return;
    // As the list sends it: the record as shown.
    const r = await tel.session.change({
      type: 'delete',
      table: T,
      id: String(lu.id),
      base_version: Number(lu.version_enregistrement) || 0,
      base_op_uuid: String(lu.op_uuid),
    });
    // A deletion left queued may yet meet a newer record (a conflict): only one the server took surely happened.
    if (r.ok) suppressions.push({ id: String(lu.id), vu: brands(lu), enConflit: r.horsLigne === true });
    noter(
      `t${tel.n} supprime ${String(lu.id)} vu ${String(lu.trace)} v${String(lu.version_enregistrement)} → ${JSON.stringify(r)}`,
    );
  };

  const reglerTelephone = async (tel: Phone) => {
    const item = tel.dialogue[0];
    if (!item) return;
    const choix = g.pile(0.5) ? 'local' : 'distant';
    noter(
      `t${tel.n} règle ${item.id} ${choix} local=${String(item.local.trace)} distant=${String(item.distant.trace)}`,
    );
    try {
      const present = await tel.session.resolve({ ...item, source: 'wifi' } as never, choix);
      const i = tel.dialogue.indexOf(item);
      if (present) {
        if (i >= 0) tel.dialogue[i] = present;
      } else {
        regler(item);
        if (i >= 0) tel.dialogue.splice(i, 1);
      }
    } catch {
      // Offline or no session: the conflict stays for later.
    }
  };

  const reglerMaitre = async () => {
    const item = dialogueMaitre[0];
    if (!item) return;
    const choix = g.pile(0.5) ? 'local' : 'distant';
    noter(
      `maître règle ${item.source} ${item.id} ${choix} local=${String(item.local.trace)} distant=${String(item.distant.trace)}`,
    );
    const r = await resolveConflictLocally(item, choix, 'proprietaire');
    const i = dialogueMaitre.indexOf(item);
    if (!r.done) {
      if (i >= 0) dialogueMaitre[i] = r.item;
      return;
    }
    regler(item);
    if (i >= 0) dialogueMaitre.splice(i, 1);
    if (item.source === 'wifi-collecte') await forgetConflict(item);
  };

  const ouvrirFormulaire = async () => {
    const lu = g.un(await readRecords(T));
    if (lu) formulaires.push({ lu, note: marque('p') });
  };

  const enregistrerFormulaire = async () => {
    const f = formulaires.splice(g.entier(formulaires.length), 1)[0];
    if (!f) return;
    const valeurs = { ...f.lu, trace: [...brands(f.lu), f.note].join(','), note: f.note, op_uuid: `op-${f.note}` };
    const r = await saveThroughWorkspace({ table: T, user: 'proprietaire', training: false }, valeurs, {
      version: Number(f.lu.version_enregistrement) || 0,
      op_uuid: String(f.lu.op_uuid),
    });
    noter(`maître ${f.note} sur ${String(f.lu.id)} lu ${String(f.lu.trace)} → ${r.ok ? 'ok' : 'conflit'}`);
    if (r.ok) dits.push({ marque: f.note, id: String(f.lu.id), qui: 'p' });
    else if (r.localConflict)
      dialogueMaitre.splice(0, dialogueMaitre.length, ...queueConflicts(dialogueMaitre, [r.localConflict]));
  };

  const creerMaitre = async () => {
    const m = marque('p');
    const r = await saveThroughWorkspace(
      { table: T, user: 'proprietaire', training: false },
      { id: `r-${m}`, nom_client: `Client ${m}`, trace: m, note: m },
      null,
    );
    if (r.ok) dits.push({ marque: m, id: `r-${m}`, qui: 'p' });
    noter(`maître crée ${m} → ${r.ok ? 'ok' : 'refus'}`);
  };

  const supprimerMaitre = async () => {
    const lu = g.un(await readRecords(T));
    if (!lu) return;
    // A deletion from the list takes the records as the owner sees them now.
    const r = await deleteThroughWorkspace(
      { table: T, user: 'proprietaire', training: false },
      [String(lu.id)],
      () => ({
        version: Number(lu.version_enregistrement) || 0,
        op_uuid: String(lu.op_uuid),
      }),
    );
    noter(
      `maître supprime ${String(lu.id)} vu ${String(lu.trace)} v${String(lu.version_enregistrement)} → ${JSON.stringify(r.deleted)} conflits ${r.conflicts?.length ?? 0}`,
    );
    if (r.deleted.length > 0) suppressions.push({ id: String(lu.id), vu: brands(lu) });
    if (r.conflicts) {
      // The owner chose to delete what the list showed: the deletion stands for what was seen.
      suppressions.push({ id: String(lu.id), vu: brands(lu), enConflit: true, maitre: true });
      dialogueMaitre.splice(0, dialogueMaitre.length, ...queueConflicts(dialogueMaitre, r.conflicts));
    }
  };

  // Another shop PC exchanging sync packets with the owner: it edits records of the
  // owner's last packet, each once, and sends them back.
  let posteB: ModuleRecord[] = [];
  const exporterVersB = async () => {
    posteB = structuredClone(await readRecords(T));
  };
  const importerDeB = async () => {
    const presents = new Set((await readRecords(T)).map((r) => String(r.id)));
    // Both PCs hold them: a record deleted here since comes back from a packet, as packets work.
    const choisis = posteB.filter((r) => presents.has(String(r.id)) && g.pile(0.5)).slice(0, 2);
    if (choisis.length === 0) return;
    posteB = posteB.filter((r) => !choisis.includes(r));
    const fiches = choisis.map((r) => {
      const m = marque('b');
      return {
        ...r,
        trace: [...brands(r), m].join(','),
        note: m,
        op_uuid: `op-${m}`,
        version_enregistrement: (Number(r.version_enregistrement) || 1) + 1,
      };
    });
    const r = await importPacketText(
      JSON.stringify(buildPacket({ [T]: fiches }, [], 'poste-b', new Date().toISOString())),
      'proprietaire',
    );
    noter(
      `maître importe ${fiches.map((f) => `${String(f.id)}:${f.trace}@${f.version_enregistrement}`).join(' ')} → ${JSON.stringify({ ...r, conflits: r.conflits.length })}`,
    );
    if (r.conflits.length > 0) montrerMaitre(r.conflits);
    // A record deleted here meanwhile (a collected deletion) comes back whole from
    // the packet: packets do not consult this PC's deletions.
    if (r.ajoutes > 0) for (const f of fiches) reglesSuppression.add(String(f.id));
  };

  /** "Reporter": the dialog empties; what was stored comes back with the next window. */
  const reporterMaitre = () => {
    for (const item of dialogueMaitre.splice(0)) {
      // A form's values are dropped: the owner saw both versions and let the form go.
      if (item.source === 'formulaire') for (const m of brands(item.local)) regles.add(m);
      // A deletion that met a newer record is let go: the record stays.
      if (item.source === 'formulaire' && item.supprime === 'local') {
        const i = suppressions.findIndex((x) => x.id === item.id && x.enConflit && x.maitre);
        if (i >= 0) suppressions.splice(i, 1);
      }
    }
    noter('maître reporte');
  };
  /** The owner's window is reloaded while its server runs on. */
  const rechargerMaitre = async () => {
    await partage.detach();
    reporterMaitre();
    partage = ouvrirFenetre();
    await partage.readState();
    montrerMaitre(await readCollectedConflicts());
  };

  const coupure = async () => {
    await harness.tuer();
    harness = new HistoryHarness(home);
    await start();
  };

  const redemarrerTelephone = async (i: number) => {
    const ancien = telephones[i];
    const tel = open({
      n: ancien.n,
      store: ancien.store,
      storeSession: ancien.storeSession,
      dialogue: [],
      hors: ancien.hors,
    });
    telephones[i] = tel;
    await tel.session.start();
    tel.session.showConflicts();
  };

  try {
    const journalPas = notes;
    const trace = noter;
    for (let pas = 0; pas < 70; pas++) {
      const i = g.entier(3);
      const tel = telephones[i];
      const x = g.reel();
      // A phone whose session ended (a reload while the Wi-Fi was down) logs in again once back.
      if (tel.session.state().account === null && !tel.hors) await connecter(tel);
      trace(
        `${pas} t${tel.n} x=${x.toFixed(2)} hors=${telephones.map((t) => t.hors).join('/')} file=${telephones.map((t) => readQueue(t.store).length).join('/')}`,
      );
      const actions: [number, string, () => Promise<unknown> | void][] = [
        [0.21, 'édite', () => editerTelephone(tel)],
        [0.26, 'supprime', () => supprimerTelephone(tel)],
        [0.32, 'réseau', () => void (tel.hors = !tel.hors)],
        [0.41, 'cycle', () => tel.session.cycle()],
        [0.44, 'redémarre', () => redemarrerTelephone(i)],
        [0.49, 'règle', () => reglerTelephone(tel)],
        [0.5, 'reporte', () => void tel.dialogue.splice(0)],
        [0.55, 'maître ouvre', ouvrirFormulaire],
        [0.61, 'maître enregistre', enregistrerFormulaire],
        [0.64, 'maître crée', creerMaitre],
        [0.66, 'maître supprime', supprimerMaitre],
        [0.8, 'maître échange', () => partage.exchange()],
        [0.87, 'maître règle', reglerMaitre],
        [0.88, 'maître reporte', reporterMaitre],
        [0.9, 'maître recharge', rechargerMaitre],
        [0.92, 'paquet vers B', exporterVersB],
        [0.94, 'paquet de B', importerDeB],
        [0.96, 'coupure', coupure],
      ];
      const action = actions.find(([seuil]) => x < seuil);
      if (action) {
        await action[2]();
        trace(
          `   ${action[1]} → dits=${dits
            .slice(-1)
            .map((d) => d.marque)
            .join(',')} suppr=${suppressions.length}`,
        );
      }
    }

    // Everyone back online; forms saved; every conflict settled; until nothing moves.
    for (const tel of telephones) {
      tel.hors = false;
      if (tel.session.state().account === null) await connecter(tel);
      // Postponed conflicts come back with the next page.
      tel.session.showConflicts();
    }
    montrerMaitre(await readCollectedConflicts());
    while (formulaires.length > 0) await enregistrerFormulaire();
    const idsMaitre = async () =>
      JSON.stringify((await readRecords(T)).map((r) => `${String(r.id)}@${String(r.op_uuid)}`).sort());
    const idsTelephone = (tel: Phone) =>
      JSON.stringify(
        ((tel.session.state().tables[T] ?? []) as ModuleRecord[])
          .map((r) => `${String(r.id)}@${String(r.op_uuid)}`)
          .sort(),
      );
    for (let tour = 0; tour < 40; tour++) {
      // The store announces its writes on the next turn of the event loop.
      await new Promise((ok) => setTimeout(ok, 5));
      for (const tel of telephones) {
        // A session the server no longer knows (made just before a power cut) means logging in again.
        if (tel.session.state().account === null) await connecter(tel);
        await tel.session.cycle();
        while (tel.dialogue.length > 0) await reglerTelephone(tel);
        await tel.session.cycle();
      }
      await partage.exchange();
      while (dialogueMaitre.length > 0) await reglerMaitre();
      await partage.exchange();
      const file = await harness.appeler('tirer_mutations_wifi', {});
      const enAttente = (JSON.parse(String(file.result)) as { mutations: unknown[] }).mutations.length;
      const maitre = await idsMaitre();
      const calme =
        enAttente === 0 &&
        dialogueMaitre.length === 0 &&
        telephones.every(
          (t) => readQueue(t.store).length === 0 && t.dialogue.length === 0 && idsTelephone(t) === maitre,
        );
      if (calme) break;
      if (tour === 39) fautes.push('le système ne se stabilise pas');
    }

    {
      journalPas.push(
        JSON.stringify(suppressions),
        JSON.stringify([...regles]),
        JSON.stringify((await readRecords(T)).map((r) => [r.id, r.trace, r.version_enregistrement])),
      );
      for (const tel of telephones)
        journalPas.push(
          `t${tel.n} voit ${JSON.stringify((tel.session.state().tables[T] ?? []).map((r) => [r.id, r.version_enregistrement]))} compte=${tel.session.state().account?.identifiant} msg=${tel.session.state().joinMessage}`,
        );
    }
    const finales = new Map((await readRecords(T)).map((r) => [String(r.id), r]));
    for (const d of dits) {
      const r = finales.get(d.id);
      if (r && brands(r).includes(d.marque)) continue;
      if (!r && suppressions.some((s) => s.id === d.id && s.vu.includes(d.marque))) continue;
      if (regles.has(d.marque)) continue;
      fautes.push(
        `${d.qui} : « ${d.marque} » sur ${d.id} dit enregistré puis perdu (fiche ${r ? `trace ${String(r.trace)}` : 'supprimée'})`,
      );
    }
    for (const [id, r] of finales) {
      const m = brands(r);
      if (new Set(m).size !== m.length) fautes.push(`${id} : marque en double ${m.join(',')}`);
      // A deletion that met a newer record did not happen unless the owner chose it.
      const supprimee = suppressions.filter((s) => s.id === id && !s.enConflit);
      if (supprimee.length > 0 && !reglesSuppression.has(id)) {
        fautes.push(`${id} : supprimée puis revenue sans conflit (trace ${m.join(',')})`);
      }
    }
    // The phones end with the owner's records.
    const maitre = await idsMaitre();
    for (const tel of telephones)
      if (idsTelephone(tel) !== maitre)
        fautes.push(`t${tel.n} ne voit pas les fiches du maître : ${idsTelephone(tel)} / ${maitre}`);
    if (!(await verifyJournal()).intact) fautes.push('journal non intègre');
    if (fautes.length > 0 || process.env.KOVARI_HISTORY_TRACE)
      console.log(`graine ${graine}\n${journalPas.join('\n')}\n${fautes.join('\n')}`);
  } finally {
    tracer = () => undefined;
    await partage.detach();
    await harness.tuer();
    rmSync(home, { recursive: true, force: true });
  }
  return fautes;
}

describe("history of the shop's devices", () => {
  afterAll(() => {
    delete (globalThis as { webkit?: unknown }).webkit;
  });

  it('has the host harness to play against', () => {
    expect(existsSync(HARNESS), `${HARNESS} (build the host first)`).toBe(true);
  });

  it.each(seeds())(
    'seed %i: no change told saved is lost',
    async (graine) => {
      const fautes = await play(graine);
      expect(fautes, `graine ${graine}`).toEqual([]);
    },
    120_000,
  );
});
