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
function generator(seed: number) {
  let s = seed >>> 0;
  const following = () => {
    s = (s + 0x6d2b79f5) >>> 0;
    let t = s;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
  return {
    reel: following,
    entier: (n: number) => Math.floor(following() * n),
    un: <T>(list: readonly T[]): T | undefined =>
      list.length === 0 ? undefined : list[Math.floor(following() * list.length)],
    pile: (p: number) => following() < p,
  };
}

/** The host's command dispatcher in a process of its own, one JSON line per call. */
class HistoryHarness {
  private enfant: ChildProcessWithoutNullStreams;
  private attente: ((line: string) => void)[] = [];
  private chaine: Promise<unknown> = Promise.resolve();

  constructor(home: string) {
    this.enfant = spawn(HARNESS, [], {
      env: { PATH: process.env.PATH ?? '', HOME: home, XDG_DATA_HOME: path.join(home, 'data'), TMPDIR: home },
      stdio: ['pipe', 'pipe', 'pipe'],
    });
    readline.createInterface({ input: this.enfant.stdout }).on('line', (l) => this.attente.shift()?.(l));
    this.enfant.stderr.resume();
    // A harness that cannot start, or dies, answers every waiting call with an error instead of never.
    const end = () => {
      for (const a of this.attente.splice(0)) a(JSON.stringify({ ok: false, error: 'hôte arrêté' }));
    };
    this.enfant.on('exit', end).on('error', end);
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
    const end = new Promise((ok) => this.enfant.once('exit', ok));
    this.enfant.kill('SIGKILL');
    await end;
    for (const a of this.attente.splice(0)) a(JSON.stringify({ ok: false, error: 'hôte arrêté' }));
  }
}

let harness: HistoryHarness;
/** Where the bridge and the phones' requests are traced, for the report of a failing seed. */
let trace: (t: string) => void = () => undefined;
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
            trace(`  hôte ${command} ${short(argsJson)} → ${out.ok ? short(out.result) : `erreur ${out.error}`}`);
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

const account = (n: number): Account => ({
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

async function play(seed: number): Promise<string[]> {
  const g = generator(seed);
  const home = mkdtempSync(path.join(tmpdir(), 'kovari-histoire-'));
  const faults: string[] = [];
  const notes: string[] = [];
  // Always kept: printed when the seed fails (or with KOVARI_HISTORY_TRACE).
  const note = (t: string) => void notes.push(t);
  trace = note;
  let base = '';
  let counter = 0;
  const marked = (who: string) => `${who}-${++counter}`;

  // What people were told is saved, what they saw when they deleted, and what conflicts showed.
  const told: { marque: string; id: string; qui: string }[] = [];
  // `enConflit`: a deletion that met a newer record and waits on a choice, or that
  // waits in a phone's queue: it happened only if someone chose it, or the server took it.
  const deletions: { id: string; vu: string[]; enConflit?: boolean; maitre?: boolean }[] = [];
  const rules = new Set<string>();
  const deletionRules = new Set<string>();
  const set = (item: ConflictItem) => {
    for (const m of [...brands(item.local), ...brands(item.distant)]) rules.add(m);
    if (!item.supprime) return;
    deletionRules.add(item.id);
    // A deletion's side stands for what its author had seen of the record.
    for (const s of deletions) if (s.id === item.id) for (const m of s.vu) rules.add(m);
  };

  await clearAllTables();
  await db.comptes.bulkPut([1, 2, 3].map(account));
  harness = new HistoryHarness(home);
  plugHost();
  const ownerDialog: ConflictItem[] = [];
  const showOwner = (items: ConflictItem[]) => {
    note(
      `  maître reçoit ${items.length} conflit(s) : ${items.map((c) => `${c.source} ${c.id} local=${String(c.local.trace)} distant=${String(c.distant.trace)} ${c.supprime ?? ''}`).join(' ; ')}`,
    );
    ownerDialog.splice(0, ownerDialog.length, ...queueConflicts(ownerDialog, items));
  };
  const openWindow = () =>
    new OwnerSharing({
      user: () => 'proprietaire',
      memory: () => ({ profil: defaultProfile(), invitations: [] }),
      statusChanged: () => undefined,
      accountsChanged: () => undefined,
      invitationsChanged: () => undefined,
      conflicts: showOwner,
    });
  let sharing = openWindow();

  const start = async () => {
    await sharing.readState();
    if (!sharing.statut.actif) {
      const notice = await sharing.toggle();
      if (!sharing.statut.actif) throw new Error(notice);
    }
    base = `http://127.0.0.1:${sharing.statut.port}`;
  };
  await start();

  const transport =
    (t: { hors: boolean }) =>
    async (chemin: string, r: { corps?: unknown; jeton?: string } = {}): Promise<HttpResponse | null> => {
      if (t.hors) return null;
      try {
        const reply = await fetch(base + chemin, {
          method: r.corps === undefined ? 'GET' : 'POST',
          headers: {
            Accept: 'application/json',
            ...(r.corps === undefined ? {} : { 'Content-Type': 'application/json' }),
            ...(r.jeton ? { Authorization: `Bearer ${r.jeton}` } : {}),
          },
          body: r.corps === undefined ? undefined : JSON.stringify(r.corps),
        });
        let body: unknown;
        try {
          body = JSON.parse(await reply.text());
        } catch {
          body = undefined;
        }
        note(`  t${(t as { n?: number }).n} ${chemin} ${short(r.corps ?? '')} → ${reply.status} ${short(body)}`);
        return { status: reply.status, corps: body };
      } catch {
        return null;
      }
    };

  const open = (t: Omit<Phone, 'session'>): Phone => {
    const phoneNumber = t as Phone;
    phoneNumber.session = collaboratorSession({
      client: lanClient(transport(phoneNumber)),
      store: phoneNumber.store,
      storeSession: phoneNumber.storeSession,
      ajouterConflits: (items) =>
        phoneNumber.dialogue.splice(0, phoneNumber.dialogue.length, ...queueConflicts(phoneNumber.dialogue, items)),
      viderConflits: () => phoneNumber.dialogue.splice(0),
      publier: () => undefined,
    });
    return phoneNumber;
  };

  /** Logs the phone in as its user does from the join screen. */
  const connect = async (phoneNumber: Phone) => {
    const n = phoneNumber.n;
    const client = lanClient(transport(phoneNumber));
    const sel = await client.sel(`tel${n}`);
    const l = await client.connexion({
      identifiant: `tel${n}`,
      pin_hash_hex: hash(PIN, String((sel?.corps as { sel_hex?: string })?.sel_hex ?? '')),
      mot_de_passe_hash_hex: '',
      code_invite: '',
      device_label: `Banc ${n}`,
    });
    const body = l?.corps as { token?: string; compte?: Record<string, unknown> } | undefined;
    if (!body?.token || !body.compte) throw new Error(`connexion tel${n} : ${JSON.stringify(l)}`);
    phoneNumber.storeSession.setItem('kovari-wifi-secondary-token', body.token);
    phoneNumber.session.signedIn({ token: body.token, compte: body.compte });
    await phoneNumber.session.cycle();
  };
  const phones: Phone[] = [];
  for (const n of [1, 2, 3]) {
    const phoneNumber = open({ n, store: memoryStore(), storeSession: memoryStore(), dialogue: [], hors: false });
    await connect(phoneNumber);
    phones.push(phoneNumber);
  }

  // Owner's forms left open for a while: the record as read, and the values typed.
  const forms: { lu: ModuleRecord; note: string }[] = [];

  const editOnPhone = async (phoneNumber: Phone) => {
    const seen = (phoneNumber.session.state().tables[T] ?? []) as ModuleRecord[];
    const lu = g.pile(0.25) ? undefined : g.un(seen);
    const m = marked(`t${phoneNumber.n}`);
    const record: Record<string, unknown> = lu
      ? { ...lu, trace: [...brands(lu), m].join(','), note: m }
      : { id: `r-${m}`, nom_client: `Client ${m}`, trace: m, note: m };
    const r = await phoneNumber.session.change({
      type: 'upsert',
      table: T,
      record,
      base_version: lu ? Number(lu.version_enregistrement) || 0 : 0,
      base_op_uuid: lu ? String(lu.op_uuid) : undefined,
    });
    if (r.ok) told.push({ marque: m, id: String(record.id), qui: `t${phoneNumber.n}` });
    note(
      `t${phoneNumber.n} ${m} sur ${String(record.id)} base v${String(lu?.version_enregistrement)} trace ${String(record.trace)} → ${JSON.stringify(r)}`,
    );
  };

  const deleteOnPhone = async (phoneNumber: Phone) => {
    const lu = g.un((phoneNumber.session.state().tables[T] ?? []) as ModuleRecord[]);
    if (!lu) return;
    // As the list sends it: the record as shown.
    const r = await phoneNumber.session.change({
      type: 'delete',
      table: T,
      id: String(lu.id),
      base_version: Number(lu.version_enregistrement) || 0,
      base_op_uuid: String(lu.op_uuid),
    });
    // A deletion left queued may yet meet a newer record (a conflict): only one the server took surely happened.
    if (r.ok) deletions.push({ id: String(lu.id), vu: brands(lu), enConflit: r.horsLigne === true });
    note(
      `t${phoneNumber.n} supprime ${String(lu.id)} vu ${String(lu.trace)} v${String(lu.version_enregistrement)} → ${JSON.stringify(r)}`,
    );
  };

  const setPhone = async (phoneNumber: Phone) => {
    const item = phoneNumber.dialogue[0];
    if (!item) return;
    const choice = g.pile(0.5) ? 'local' : 'distant';
    note(
      `t${phoneNumber.n} règle ${item.id} ${choice} local=${String(item.local.trace)} distant=${String(item.distant.trace)}`,
    );
    try {
      const present = await phoneNumber.session.resolve({ ...item, source: 'wifi' } as never, choice);
      const i = phoneNumber.dialogue.indexOf(item);
      if (present) {
        if (i >= 0) phoneNumber.dialogue[i] = present;
      } else {
        set(item);
        if (i >= 0) phoneNumber.dialogue.splice(i, 1);
      }
    } catch {
      // Offline or no session: the conflict stays for later.
    }
  };

  const setOwner = async () => {
    const item = ownerDialog[0];
    if (!item) return;
    const choice = g.pile(0.5) ? 'local' : 'distant';
    note(
      `maître règle ${item.source} ${item.id} ${choice} local=${String(item.local.trace)} distant=${String(item.distant.trace)}`,
    );
    const r = await resolveConflictLocally(item, choice, 'proprietaire');
    const i = ownerDialog.indexOf(item);
    if (!r.done) {
      if (i >= 0) ownerDialog[i] = r.item;
      return;
    }
    set(item);
    if (i >= 0) ownerDialog.splice(i, 1);
    if (item.source === 'wifi-collecte') await forgetConflict(item);
  };

  const openForm = async () => {
    const lu = g.un(await readRecords(T));
    if (lu) forms.push({ lu, note: marked('p') });
  };

  const saveForm = async () => {
    const f = forms.splice(g.entier(forms.length), 1)[0];
    if (!f) return;
    const values = { ...f.lu, trace: [...brands(f.lu), f.note].join(','), note: f.note, op_uuid: `op-${f.note}` };
    const r = await saveThroughWorkspace({ table: T, user: 'proprietaire', training: false }, values, {
      version: Number(f.lu.version_enregistrement) || 0,
      op_uuid: String(f.lu.op_uuid),
    });
    note(`maître ${f.note} sur ${String(f.lu.id)} lu ${String(f.lu.trace)} → ${r.ok ? 'ok' : 'conflit'}`);
    if (r.ok) told.push({ marque: f.note, id: String(f.lu.id), qui: 'p' });
    else if (r.localConflict)
      ownerDialog.splice(0, ownerDialog.length, ...queueConflicts(ownerDialog, [r.localConflict]));
  };

  const createOwner = async () => {
    const m = marked('p');
    const r = await saveThroughWorkspace(
      { table: T, user: 'proprietaire', training: false },
      { id: `r-${m}`, nom_client: `Client ${m}`, trace: m, note: m },
      null,
    );
    if (r.ok) told.push({ marque: m, id: `r-${m}`, qui: 'p' });
    note(`maître crée ${m} → ${r.ok ? 'ok' : 'refus'}`);
  };

  const deleteOnOwner = async () => {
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
    note(
      `maître supprime ${String(lu.id)} vu ${String(lu.trace)} v${String(lu.version_enregistrement)} → ${JSON.stringify(r.deleted)} conflits ${r.conflicts?.length ?? 0}`,
    );
    if (r.deleted.length > 0) deletions.push({ id: String(lu.id), vu: brands(lu) });
    if (r.conflicts) {
      // The owner chose to delete what the list showed: the deletion stands for what was seen.
      deletions.push({ id: String(lu.id), vu: brands(lu), enConflit: true, maitre: true });
      ownerDialog.splice(0, ownerDialog.length, ...queueConflicts(ownerDialog, r.conflicts));
    }
  };

  // Another shop PC exchanging sync packets with the owner: it edits records of the
  // owner's last packet, each once, and sends them back.
  let deviceB: ModuleRecord[] = [];
  const exportToB = async () => {
    deviceB = structuredClone(await readRecords(T));
  };
  const importFromB = async () => {
    const presentOnes = new Set((await readRecords(T)).map((r) => String(r.id)));
    // Both PCs hold them: a record deleted here since comes back from a packet, as packets work.
    const chosen = deviceB.filter((r) => presentOnes.has(String(r.id)) && g.pile(0.5)).slice(0, 2);
    if (chosen.length === 0) return;
    deviceB = deviceB.filter((r) => !chosen.includes(r));
    const records = chosen.map((r) => {
      const m = marked('b');
      return {
        ...r,
        trace: [...brands(r), m].join(','),
        note: m,
        op_uuid: `op-${m}`,
        version_enregistrement: (Number(r.version_enregistrement) || 1) + 1,
      };
    });
    const r = await importPacketText(
      JSON.stringify(buildPacket({ [T]: records }, [], 'poste-b', new Date().toISOString())),
      'proprietaire',
    );
    note(
      `maître importe ${records.map((f) => `${String(f.id)}:${f.trace}@${f.version_enregistrement}`).join(' ')} → ${JSON.stringify({ ...r, conflits: r.conflits.length })}`,
    );
    if (r.conflits.length > 0) showOwner(r.conflits);
    // A record deleted here meanwhile (a collected deletion) comes back whole from
    // the packet: packets do not consult this PC's deletions.
    if (r.ajoutes > 0) for (const f of records) deletionRules.add(String(f.id));
  };

  /** "Reporter": the dialog empties; what was stored comes back with the next window. */
  const reportOwner = () => {
    for (const item of ownerDialog.splice(0)) {
      // A form's values are dropped: the owner saw both versions and let the form go.
      if (item.source === 'formulaire') for (const m of brands(item.local)) rules.add(m);
      // A deletion that met a newer record is let go: the record stays.
      if (item.source === 'formulaire' && item.supprime === 'local') {
        const i = deletions.findIndex((x) => x.id === item.id && x.enConflit && x.maitre);
        if (i >= 0) deletions.splice(i, 1);
      }
    }
    note('maître reporte');
  };
  /** The owner's window is reloaded while its server runs on. */
  const reloadOwner = async () => {
    await sharing.detach();
    reportOwner();
    sharing = openWindow();
    await sharing.readState();
    showOwner(await readCollectedConflicts());
  };

  const cutoff = async () => {
    await harness.tuer();
    harness = new HistoryHarness(home);
    await start();
  };

  const restartPhone = async (i: number) => {
    const previous = phones[i];
    const phoneNumber = open({
      n: previous.n,
      store: previous.store,
      storeSession: previous.storeSession,
      dialogue: [],
      hors: previous.hors,
    });
    phones[i] = phoneNumber;
    await phoneNumber.session.start();
    phoneNumber.session.showConflicts();
  };

  try {
    const journalSteps = notes;
    const traceLog = note;
    for (let step = 0; step < 70; step++) {
      const i = g.entier(3);
      const phoneNumber = phones[i];
      const x = g.reel();
      // A phone whose session ended (a reload while the Wi-Fi was down) logs in again once back.
      if (phoneNumber.session.state().account === null && !phoneNumber.hors) await connect(phoneNumber);
      traceLog(
        `${step} t${phoneNumber.n} x=${x.toFixed(2)} hors=${phones.map((t) => t.hors).join('/')} file=${phones.map((t) => readQueue(t.store).length).join('/')}`,
      );
      const actions: [number, string, () => Promise<unknown> | void][] = [
        [0.21, 'édite', () => editOnPhone(phoneNumber)],
        [0.26, 'supprime', () => deleteOnPhone(phoneNumber)],
        [0.32, 'réseau', () => void (phoneNumber.hors = !phoneNumber.hors)],
        [0.41, 'cycle', () => phoneNumber.session.cycle()],
        [0.44, 'redémarre', () => restartPhone(i)],
        [0.49, 'règle', () => setPhone(phoneNumber)],
        [0.5, 'reporte', () => void phoneNumber.dialogue.splice(0)],
        [0.55, 'maître ouvre', openForm],
        [0.61, 'maître enregistre', saveForm],
        [0.64, 'maître crée', createOwner],
        [0.66, 'maître supprime', deleteOnOwner],
        [0.8, 'maître échange', () => sharing.exchange()],
        [0.87, 'maître règle', setOwner],
        [0.88, 'maître reporte', reportOwner],
        [0.9, 'maître recharge', reloadOwner],
        [0.92, 'paquet vers B', exportToB],
        [0.94, 'paquet de B', importFromB],
        [0.96, 'coupure', cutoff],
      ];
      const action = actions.find(([threshold]) => x < threshold);
      if (action) {
        await action[2]();
        traceLog(
          `   ${action[1]} → dits=${told
            .slice(-1)
            .map((d) => d.marque)
            .join(',')} suppr=${deletions.length}`,
        );
      }
    }

    // Everyone back online; forms saved; every conflict settled; until nothing moves.
    for (const phoneNumber of phones) {
      phoneNumber.hors = false;
      if (phoneNumber.session.state().account === null) await connect(phoneNumber);
      // Postponed conflicts come back with the next page.
      phoneNumber.session.showConflicts();
    }
    showOwner(await readCollectedConflicts());
    while (forms.length > 0) await saveForm();
    const ownerIds = async () =>
      JSON.stringify((await readRecords(T)).map((r) => `${String(r.id)}@${String(r.op_uuid)}`).sort());
    const phoneIds = (phoneNumber: Phone) =>
      JSON.stringify(
        ((phoneNumber.session.state().tables[T] ?? []) as ModuleRecord[])
          .map((r) => `${String(r.id)}@${String(r.op_uuid)}`)
          .sort(),
      );
    for (let round = 0; round < 40; round++) {
      // The store announces its writes on the next turn of the event loop.
      await new Promise((ok) => setTimeout(ok, 5));
      for (const phoneNumber of phones) {
        // A session the server no longer knows (made just before a power cut) means logging in again.
        if (phoneNumber.session.state().account === null) await connect(phoneNumber);
        await phoneNumber.session.cycle();
        while (phoneNumber.dialogue.length > 0) await setPhone(phoneNumber);
        await phoneNumber.session.cycle();
      }
      await sharing.exchange();
      while (ownerDialog.length > 0) await setOwner();
      await sharing.exchange();
      const file = await harness.appeler('tirer_mutations_wifi', {});
      const pending = (JSON.parse(String(file.result)) as { mutations: unknown[] }).mutations.length;
      const owner = await ownerIds();
      const quiet =
        pending === 0 &&
        ownerDialog.length === 0 &&
        phones.every((t) => readQueue(t.store).length === 0 && t.dialogue.length === 0 && phoneIds(t) === owner);
      if (quiet) break;
      if (round === 39) faults.push('le système ne se stabilise pas');
    }

    {
      journalSteps.push(
        JSON.stringify(deletions),
        JSON.stringify([...rules]),
        JSON.stringify((await readRecords(T)).map((r) => [r.id, r.trace, r.version_enregistrement])),
      );
      for (const phoneNumber of phones)
        journalSteps.push(
          `t${phoneNumber.n} voit ${JSON.stringify((phoneNumber.session.state().tables[T] ?? []).map((r) => [r.id, r.version_enregistrement]))} compte=${phoneNumber.session.state().account?.identifiant} msg=${phoneNumber.session.state().joinMessage}`,
        );
    }
    const finals = new Map((await readRecords(T)).map((r) => [String(r.id), r]));
    for (const d of told) {
      const r = finals.get(d.id);
      if (r && brands(r).includes(d.marque)) continue;
      if (!r && deletions.some((s) => s.id === d.id && s.vu.includes(d.marque))) continue;
      if (rules.has(d.marque)) continue;
      faults.push(
        `${d.qui} : « ${d.marque} » sur ${d.id} dit enregistré puis perdu (fiche ${r ? `trace ${String(r.trace)}` : 'supprimée'})`,
      );
    }
    for (const [id, r] of finals) {
      const m = brands(r);
      if (new Set(m).size !== m.length) faults.push(`${id} : marque en double ${m.join(',')}`);
      // A deletion that met a newer record did not happen unless the owner chose it.
      const deleted = deletions.filter((s) => s.id === id && !s.enConflit);
      if (deleted.length > 0 && !deletionRules.has(id)) {
        faults.push(`${id} : supprimée puis revenue sans conflit (trace ${m.join(',')})`);
      }
    }
    // The phones end with the owner's records.
    const owner = await ownerIds();
    for (const phoneNumber of phones)
      if (phoneIds(phoneNumber) !== owner)
        faults.push(`t${phoneNumber.n} ne voit pas les fiches du maître : ${phoneIds(phoneNumber)} / ${owner}`);
    if (!(await verifyJournal()).intact) faults.push('journal non intègre');
    if (faults.length > 0 || process.env.KOVARI_HISTORY_TRACE)
      console.log(`graine ${seed}\n${journalSteps.join('\n')}\n${faults.join('\n')}`);
  } finally {
    trace = () => undefined;
    await sharing.detach();
    await harness.tuer();
    rmSync(home, { recursive: true, force: true });
  }
  return faults;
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
    async (seed) => {
      const faults = await play(seed);
      expect(faults, `graine ${seed}`).toEqual([]);
    },
    120_000,
  );
});
