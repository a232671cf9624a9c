import { describe, expect, it } from 'vitest';
import type { RecordValues } from '../../data/catalogue';
import { memoryStore } from '../../data/storage';
import type { LanConflict, Mutation, SendResult, SnapshotResult } from '../protocol';
import type { LanClient } from './client';
import { readConflicts, readQueue, readRefusals } from './queue';
import { collaboratorSession, type CollaboratorState } from './session';

const T = 'fiches_reparations';
const ACCOUNT_A = { id: 'c-a', identifiant: 'aline', nom_complet: 'Aline K.', role: 'operateur', actif: true };
const ACCOUNT_B = { id: 'c-b', identifiant: 'bruno', nom_complet: 'Bruno T.', role: 'gestionnaire', actif: true };

/** A small owner's server with the version rules of the change route. */
function server() {
  const s = {
    tables: { [T]: [{ id: 'r1', appareil: 'TV', version_enregistrement: 3 }] } as Record<string, RecordValues[]>,
    revision: 1,
    hors: false,
    revoque: false,
    lecteur: false,
    recus: [] as Mutation[],
    appliques: new Set<string>(),
    /** When set, the next change waits for it before being handled. */
    attente: null as Promise<void> | null,
    compte: ACCOUNT_A as Record<string, unknown>,
    edit(id: string, values: RecordValues) {
      const t = s.tables[T];
      const i = t.findIndex((r) => r.id === id);
      t[i] = { ...t[i], ...values, version_enregistrement: Number(t[i].version_enregistrement) + 1 };
      s.revision++;
    },
  };
  const client: LanClient = {
    sel: async () => null,
    rejoindre: async () => null,
    connexion: async () => null,
    deconnexion: async () => undefined,
    lireSnapshot: async (): Promise<SnapshotResult> => {
      if (s.hors) return { ok: false, erreur: 'Réseau Wi-Fi temporairement inaccessible.' };
      if (s.revoque) return { ok: false, revoque: true, erreur: 'Session révoquée par le Propriétaire.' };
      return {
        ok: true,
        compte: s.compte,
        structure: { nomOrganisme: 'Atelier' },
        tables: structuredClone(s.tables),
        revision: s.revision,
      };
    },
    envoyer: async (_j, m): Promise<SendResult> => {
      if (s.attente) {
        const a = s.attente;
        s.attente = null;
        await a;
      }
      if (s.hors) return { ok: false, horsLigne: true };
      s.recus.push(structuredClone(m));
      if (s.revoque) return { ok: false, revoque: true, erreur: 'Session révoquée par le Propriétaire.' };
      if (s.lecteur) return { ok: false, erreur: 'Rôle Lecteur : accès strictement en lecture seule.' };
      if (s.appliques.has(m.op_uuid)) return { ok: true, idempotent: true };
      const t = s.tables[m.table];
      if (m.type === 'delete') {
        const heldOne = t.find((r) => r.id === m.id);
        const newest = m.base_version !== undefined && m.base_version < Number(heldOne?.version_enregistrement);
        const otherOperation = m.base_op_uuid !== undefined && m.base_op_uuid !== heldOne?.op_uuid;
        if (heldOne && m.force !== true && (newest || otherOperation)) {
          return { ok: false, conflit: true, current: heldOne };
        }
        s.tables[m.table] = t.filter((r) => r.id !== m.id);
        s.appliques.add(m.op_uuid);
        s.revision++;
        return { ok: true, revision: s.revision };
      }
      const i = t.findIndex((r) => r.id === m.record?.id);
      const held = i >= 0 ? Number(t[i].version_enregistrement) : 0;
      const elsewhere = m.base_version !== undefined && m.base_version < held;
      const otherOperation = m.base_op_uuid !== undefined && m.base_op_uuid !== t[i]?.op_uuid;
      if (i >= 0 && m.force !== true && (elsewhere || otherOperation))
        return { ok: false, conflit: true, current: t[i] };
      const stored = {
        ...m.record,
        version_enregistrement: i >= 0 ? Math.max(held, m.base_version ?? 0) + 1 : 1,
        op_uuid: m.op_uuid,
      } as RecordValues;
      if (i >= 0) t[i] = stored;
      else t.push(stored);
      s.appliques.add(m.op_uuid);
      s.revision++;
      return { ok: true, record: stored, revision: s.revision };
    },
  };
  return { s, client };
}

function device(client: LanClient, store = memoryStore(), storeSession = memoryStore()) {
  const conflicts: LanConflict[] = [];
  let state: CollaboratorState | null = null;
  let publications = 0;
  const session = collaboratorSession({
    client,
    store,
    storeSession,
    ajouterConflits: (items) => conflicts.push(...items),
    viderConflits: () => conflicts.splice(0),
    publier: (e) => {
      state = e;
      publications++;
    },
  });
  const connect = async (account: Record<string, unknown> = ACCOUNT_A) => {
    storeSession.setItem('kovari-wifi-secondary-token', `jeton-${String(account.id)}`);
    session.signedIn({ token: `jeton-${String(account.id)}`, compte: account });
    await session.cycle();
  };
  return {
    session,
    store,
    storeSession,
    conflits: conflicts,
    connecter: connect,
    etat: () => state as unknown as CollaboratorState,
    publications: () => publications,
  };
}

/** Runs `faire` while the owner's server cannot be reached, then makes it reachable again. */
async function offline(s: { hors: boolean }, make: () => Promise<unknown>) {
  s.hors = true;
  await make();
  s.hors = false;
}

const sheet = (id: string, values: RecordValues = {}, version = 3): RecordValues => ({
  id,
  appareil: 'TV',
  op_uuid: 'op-de-la-fiche',
  version_enregistrement: version + 1,
  ...values,
});

describe('collaborator session', () => {
  it('reads the owner data, then sends a change with a fresh op_uuid each time', async () => {
    const { s, client } = server();
    const d = device(client);
    await d.connecter();
    expect(d.etat().tables[T].map((r) => r.id)).toEqual(['r1']);
    expect(d.etat().account?.nom_complet).toBe('Aline K.');
    const r1 = await d.session.change({
      type: 'upsert',
      table: T,
      record: sheet('r1', { appareil: 'TV 43' }),
      base_version: 3,
    });
    const r2 = await d.session.change({
      type: 'upsert',
      table: T,
      record: sheet('r1', { appareil: 'TV 55' }, 4),
      base_version: 4,
    });
    expect(r1.ok && r2.ok).toBe(true);
    // Each save is a change of its own: the op_uuid carried by the record would be answered "already applied".
    expect(s.recus.map((m) => m.op_uuid)).not.toContain('op-de-la-fiche');
    expect(new Set(s.recus.map((m) => m.op_uuid)).size).toBe(2);
    expect(s.tables[T][0]).toMatchObject({ appareil: 'TV 55', version_enregistrement: 5 });
  });

  it('queues three changes while offline, shows them, then sends each exactly once, in order', async () => {
    const { s, client } = server();
    const d = device(client);
    await d.connecter();
    s.hors = true;
    for (const n of [1, 2, 3]) {
      const r = await d.session.change({
        type: 'upsert',
        table: T,
        record: { id: `n${n}`, appareil: `App ${n}` },
        base_version: 0,
      });
      expect(r).toMatchObject({
        ok: true,
        horsLigne: true,
        message: 'Hors ligne : opération mise en brouillon local et sera synchronisée au retour du Wi-Fi.',
      });
    }
    expect(d.etat()).toMatchObject({ online: false, waiting: 3 });
    expect(d.etat().tables[T].map((r) => r.id)).toEqual(['n3', 'n2', 'n1', 'r1']);
    s.hors = false;
    await d.session.cycle();
    await d.session.cycle();
    expect(s.recus.map((m) => m.record?.id)).toEqual(['n1', 'n2', 'n3']);
    expect(readQueue(d.store)).toEqual([]);
    expect(d.etat()).toMatchObject({ online: true, waiting: 0 });
  });

  it('keeps the failed change and the later ones when the network drops during a replay', async () => {
    const { s, client } = server();
    const d = device(client);
    await d.connecter();
    s.hors = true;
    for (const n of [1, 2, 3])
      await d.session.change({ type: 'upsert', table: T, record: { id: `n${n}` }, base_version: 0 });
    s.hors = false;
    let cut = false;
    const send = client.envoyer;
    client.envoyer = async (j, m) => {
      if (m.record?.id === 'n2' && !cut) {
        cut = true;
        s.hors = true;
      }
      return send(j, m);
    };
    await d.session.cycle();
    expect(readQueue(d.store).map((e) => e.record?.id)).toEqual(['n2', 'n3']);
  });

  it('keeps a change queued while a replay is under way', async () => {
    const { s, client } = server();
    const d = device(client);
    await d.connecter();
    await offline(s, () => d.session.change({ type: 'upsert', table: T, record: { id: 'n1' }, base_version: 0 }));
    let release = () => {};
    s.attente = new Promise<void>((ok) => (release = ok));
    const replay = d.session.cycle();
    // Another save lands in the queue while the first one is on its way.
    s.hors = true;
    const during = d.session.change({ type: 'upsert', table: T, record: { id: 'n2' }, base_version: 0 });
    await new Promise((ok) => setTimeout(ok, 0));
    s.hors = false;
    release();
    await replay;
    await during;
    const remaining = readQueue(d.store).map((e) => e.record?.id);
    const sentOnes = s.recus.map((m) => m.record?.id);
    // n2 was either sent or is still waiting: never lost.
    expect(sentOnes.includes('n2') || remaining.includes('n2')).toBe(true);
    await d.session.cycle();
    expect(s.tables[T].map((r) => r.id).sort()).toEqual(['n1', 'n2', 'r1']);
  });

  it('sends a second offline edit on the version last seen from the server, so an owner edit meanwhile is a conflict', async () => {
    const { s, client } = server();
    const d = device(client);
    await d.connecter();
    s.hors = true;
    await d.session.change({ type: 'upsert', table: T, record: sheet('r1', { note: 'a' }), base_version: 3 });
    // The list now shows version 4 (raised on this device); the second edit starts from it.
    expect(d.etat().tables[T][0].version_enregistrement).toBe(4);
    await d.session.change({ type: 'upsert', table: T, record: sheet('r1', { note: 'b' }, 4), base_version: 4 });
    expect(readQueue(d.store).map((e) => e.base_version)).toEqual([3, 3]);
    // Own changes chain: the second builds on the first once it is stored.
    s.hors = false;
    await d.session.cycle();
    expect(s.recus.map((m) => m.base_version)).toEqual([3, 4]);
    expect(s.tables[T][0]).toMatchObject({ note: 'b', version_enregistrement: 5 });

    // Now the owner edits while this device is offline: the queued edit meets it.
    await offline(s, () =>
      d.session.change({ type: 'upsert', table: T, record: sheet('r1', { note: 'c' }, 5), base_version: 5 }),
    );
    s.edit('r1', { note: 'owner' });
    await d.session.cycle();
    expect(s.tables[T][0].note).toBe('owner');
    expect(d.conflits).toHaveLength(1);
  });

  it("an edit of a waiting change, after a restart that left the server's copy unread, meets an owner edit made meanwhile", async () => {
    const { s, client } = server();
    const store = memoryStore();
    const before = device(client, store);
    await before.connecter();
    await offline(s, () =>
      before.session.change({ type: 'upsert', table: T, record: sheet('r1', { note: 'a' }), base_version: 3 }),
    );
    s.edit('r1', { note: 'owner' });
    // The page is reloaded offline and logs in again: it shows only its own waiting change.
    s.hors = true;
    const d = device(client, store);
    await d.connecter();
    const seen = d.etat().tables[T].find((r) => r.id === 'r1')!;
    expect(seen.note).toBe('a');
    const r = await d.session.change({
      type: 'upsert',
      table: T,
      record: { ...seen, note: 'b', version_enregistrement: Number(seen.version_enregistrement) + 1 },
      base_version: Number(seen.version_enregistrement),
      base_op_uuid: String(seen.op_uuid),
    });
    expect(r).toMatchObject({ ok: true, horsLigne: true });
    // Made on the waiting change: it shares its base, and is not sent as a new record.
    expect(readQueue(store).map((e) => [e.base_version, e.base_op_uuid])).toEqual([
      [3, undefined],
      [3, undefined],
    ]);
    s.hors = false;
    await d.session.cycle();
    expect(s.tables[T][0].note).toBe('owner');
    expect(d.conflits.map((c) => c.distant.note)).toEqual(['owner', 'owner']);
  });

  it('a deletion of a waiting edit deletes what that edit stored, once it is stored', async () => {
    const { s, client } = server();
    const d = device(client);
    await d.connecter();
    await offline(s, async () => {
      await d.session.change({ type: 'upsert', table: T, record: sheet('r1', { note: 'a' }), base_version: 3 });
      const seen = d.etat().tables[T].find((r) => r.id === 'r1')!;
      await d.session.change({
        type: 'delete',
        table: T,
        id: 'r1',
        base_version: Number(seen.version_enregistrement),
        base_op_uuid: String(seen.op_uuid),
      });
    });
    await d.session.cycle();
    expect(s.tables[T]).toEqual([]);
    expect(d.conflits).toEqual([]);
  });

  it('two edits of one record that each met a newer version both come back after a reload, until each is settled', async () => {
    const { s, client } = server();
    const store = memoryStore();
    const d = device(client, store);
    await d.connecter();
    await offline(s, () =>
      d.session.change({ type: 'upsert', table: T, record: sheet('r1', { note: 'a' }), base_version: 3 }),
    );
    s.edit('r1', { note: 'owner 1' });
    await d.session.cycle();
    // Without settling the first, the user edits the record as the server holds it now.
    await offline(s, () =>
      d.session.change({ type: 'upsert', table: T, record: sheet('r1', { note: 'b' }, 4), base_version: 4 }),
    );
    s.edit('r1', { note: 'owner 2' });
    await d.session.cycle();
    expect(d.conflits.map((c) => c.local.note)).toEqual(['a', 'b']);

    const after = device(client, store, d.storeSession);
    await after.session.start();
    expect(after.conflits.map((c) => c.local.note)).toEqual(['a', 'b']);
    await after.session.resolve(after.conflits[1], 'distant');
    const again = device(client, store, d.storeSession);
    await again.session.start();
    expect(again.conflits.map((c) => c.local.note)).toEqual(['a']);
  });

  it('keeps a change refused at replay (403) and shows it until dismissed', async () => {
    const { s, client } = server();
    const d = device(client);
    await d.connecter();
    await offline(s, () => d.session.change({ type: 'upsert', table: T, record: { id: 'n1' }, base_version: 0 }));
    s.lecteur = true;
    await d.session.cycle();
    expect(readQueue(d.store)).toEqual([]);
    expect(d.etat().refusals.map((r) => [r.mutation.record?.id, r.erreur])).toEqual([
      ['n1', 'Rôle Lecteur : accès strictement en lecture seule.'],
    ]);
    expect(readRefusals(d.store)).toHaveLength(1);
    d.session.closeRefusal();
    expect(d.etat().refusals).toEqual([]);
    expect(readRefusals(d.store)).toEqual([]);
  });

  it('keeps a conflict found at replay until it is resolved, across a reload', async () => {
    const { s, client } = server();
    const store = memoryStore();
    const d = device(client, store);
    await d.connecter();
    await offline(s, () =>
      d.session.change({ type: 'upsert', table: T, record: sheet('r1', { note: 'moi' }), base_version: 3 }),
    );
    s.edit('r1', { note: 'owner' });
    await d.session.cycle();
    expect(d.conflits.map((c) => [c.id, c.local.note, c.distant.note])).toEqual([['r1', 'moi', 'owner']]);
    expect(readQueue(store)).toEqual([]);

    // The page is reloaded (or "Reporter" was chosen): the conflict comes back with the session.
    const d2 = device(client, store);
    await d2.connecter();
    expect(d2.conflits.map((c) => c.id)).toEqual(['r1']);
    await d2.session.resolve(d2.conflits[0], 'distant');
    expect(readConflicts(store)).toEqual([]);
    expect(s.tables[T][0].note).toBe('owner');
  });

  it('keeping my version sends an ordinary change on the version I saw; offline it is queued unforced', async () => {
    const { s, client } = server();
    const d = device(client);
    await d.connecter();
    s.edit('r1', { note: 'owner' });
    const r = await d.session.change({
      type: 'upsert',
      table: T,
      record: sheet('r1', { note: 'moi' }),
      base_version: 3,
    });
    expect(r).toMatchObject({
      ok: false,
      conflit: true,
      message: 'Conflit de version détecté (HTTP 409) : choisissez la version à conserver.',
    });
    s.hors = true;
    await d.session.resolve(d.conflits[0], 'local');
    expect(readQueue(d.store)).toEqual([expect.objectContaining({ base_version: 4 })]);
    expect(readQueue(d.store)[0].force).toBeUndefined();
    s.hors = false;
    await d.session.cycle();
    expect(s.recus.at(-1)).toMatchObject({ force: false, base_version: 4 });
    expect(s.tables[T][0]).toMatchObject({ note: 'moi', version_enregistrement: 5 });
    expect(readConflicts(d.store)).toEqual([]);
  });

  it("a kept version queued offline meets the owner's later save as a new conflict, not an overwrite", async () => {
    const { s, client } = server();
    const d = device(client);
    await d.connecter();
    s.edit('r1', { note: 'owner' });
    await d.session.change({ type: 'upsert', table: T, record: sheet('r1', { note: 'moi' }), base_version: 3 });
    s.hors = true;
    await d.session.resolve(d.conflits[0], 'local');
    s.hors = false;
    s.edit('r1', { note: 'owner again' });
    await d.session.cycle();
    expect(s.tables[T][0]).toMatchObject({ note: 'owner again', version_enregistrement: 5 });
    expect(d.conflits.at(-1)).toMatchObject({
      local: expect.objectContaining({ note: 'moi' }),
      distant: expect.objectContaining({ note: 'owner again' }),
    });
  });

  it('settles a postponed conflict against the server as it is now: a record that moved on comes back with its present version', async () => {
    const { s, client } = server();
    const d = device(client);
    await d.connecter();
    s.edit('r1', { note: 'owner' });
    await d.session.change({ type: 'upsert', table: T, record: sheet('r1', { note: 'moi' }), base_version: 3 });
    const previous = d.conflits[0];
    // Days later, after more edits on the owner's side.
    s.edit('r1', { note: 'owner 2' });
    s.edit('r1', { note: 'owner 3' });
    const received = s.recus.length;
    const present = await d.session.resolve(previous, 'local');
    expect(present).toMatchObject({
      local: previous.local,
      distant: expect.objectContaining({ note: 'owner 3', version_enregistrement: 6 }),
    });
    expect(s.recus).toHaveLength(received);
    expect(s.tables[T][0]).toMatchObject({ note: 'owner 3', version_enregistrement: 6 });
    expect(readConflicts(d.store).map((c) => c.conflit.distant.version_enregistrement)).toEqual([6]);
    // Chosen on the present sides, the version only goes up.
    await d.session.resolve(present as LanConflict, 'local');
    expect(s.tables[T][0]).toMatchObject({ note: 'moi', version_enregistrement: 7 });
  });

  it.each([
    ['local', 'moi, puis encore', 6],
    ['distant', 'owner', 4],
  ] as const)('keeps the edits queued after a conflict when it is settled with "%s"', async (choice, note, version) => {
    const { s, client } = server();
    const d = device(client);
    await d.connecter();
    s.edit('r1', { note: 'owner' });
    await d.session.change({ type: 'upsert', table: T, record: sheet('r1', { note: 'moi' }), base_version: 3 });
    // Offline, the collaborator edits the record again on top of their version.
    await offline(s, () =>
      d.session.change({
        type: 'upsert',
        table: T,
        record: sheet('r1', { note: 'moi, puis encore' }),
        base_version: 3,
      }),
    );
    expect(readQueue(d.store)).toHaveLength(1);
    await d.session.resolve(d.conflits[0], choice);
    // The later edit was never dropped: it is sent, and taken or shown as a new conflict.
    await d.session.cycle();
    expect(readQueue(d.store)).toEqual([]);
    expect(s.tables[T][0]).toMatchObject({ note, version_enregistrement: version });
    if (choice === 'distant')
      expect(d.conflits.at(-1)).toMatchObject({ local: expect.objectContaining({ note: 'moi, puis encore' }) });
  });

  it('a deletion made on a stale copy meets the newer version as a conflict; keeping it deletes on the present version', async () => {
    const { s, client } = server();
    const d = device(client);
    await d.connecter();
    // Offline, the collaborator deletes r1 as seen at version 3; meanwhile the owner edits it.
    await offline(s, () => d.session.change({ type: 'delete', table: T, id: 'r1' }));
    expect(readQueue(d.store)[0]).toMatchObject({ type: 'delete', base_version: 3 });
    s.edit('r1', { note: 'owner' });
    await d.session.cycle();
    expect(s.tables[T]).toHaveLength(1);
    expect(d.conflits.at(-1)).toMatchObject({
      id: 'r1',
      supprime: 'local',
      distant: expect.objectContaining({ note: 'owner' }),
    });
    await d.session.resolve(d.conflits.at(-1)!, 'local');
    expect(s.recus.at(-1)).toMatchObject({ type: 'delete', id: 'r1', base_version: 4 });
    expect(s.tables[T]).toEqual([]);
  });

  it('never says saved when the browser refuses to keep the offline change', async () => {
    const { s, client } = server();
    const store = memoryStore();
    const d = device(client, store);
    await d.connecter();
    const write = store.setItem.bind(store);
    store.setItem = (key: string, value: string) => {
      if (key === 'kovari-wifi-offline-queue') throw new DOMException('plein', 'QuotaExceededError');
      write(key, value);
    };
    s.hors = true;
    const r = await d.session.change({ type: 'upsert', table: T, record: { id: 'n1' }, base_version: 0 });
    expect(r.ok).toBe(false);
    expect(r.message).toMatch(/stockage de ce navigateur est plein ou indisponible/);
    expect(readQueue(store)).toEqual([]);
  });

  it('never settles a LAN conflict without a session: it stays for the next one', async () => {
    const { s, client } = server();
    const d = device(client);
    await d.connecter();
    s.edit('r1', { note: 'owner' });
    await d.session.change({ type: 'upsert', table: T, record: sheet('r1', { note: 'moi' }), base_version: 3 });
    const conflict = d.conflits[0];
    d.session.signOut();
    await expect(d.session.resolve(conflict, 'local')).rejects.toThrow(/reconnectez-vous/);
    expect(readConflicts(d.store)).toHaveLength(1);
    expect(s.recus.filter((m) => m.force)).toEqual([]);
  });

  it("replays only the logged-in account's changes", async () => {
    const { s, client } = server();
    const store = memoryStore();
    const a = device(client, store);
    await a.connecter(ACCOUNT_A);
    s.hors = true;
    await a.session.change({ type: 'upsert', table: T, record: { id: 'de-aline' }, base_version: 0 });
    a.session.signOut();
    s.hors = false;
    s.compte = ACCOUNT_B;
    const b = device(client, store);
    await b.connecter(ACCOUNT_B);
    expect(b.etat().waiting).toBe(0);
    expect(b.etat().tables[T].map((r) => r.id)).toEqual(['r1']);
    // B has a change of its own waiting: the replay runs, and sends only B's.
    await offline(s, () => b.session.change({ type: 'upsert', table: T, record: { id: 'de-bruno' }, base_version: 0 }));
    await b.session.cycle();
    expect(s.recus.map((m) => m.record?.id)).toEqual(['de-bruno']);
    expect(readQueue(store).map((e) => e.compte_id)).toEqual(['c-a']);
  });

  it("shows only the account's own stored conflicts, and dismisses only its own refusals", async () => {
    const { s, client } = server();
    const store = memoryStore();
    const a = device(client, store);
    await a.connecter(ACCOUNT_A);
    s.edit('r1', { note: 'owner' });
    await a.session.change({ type: 'upsert', table: T, record: sheet('r1', { note: 'aline' }), base_version: 3 });
    s.lecteur = true;
    await offline(s, () => a.session.change({ type: 'upsert', table: T, record: { id: 'refuse-a' }, base_version: 0 }));
    await a.session.cycle();
    expect(readRefusals(store)).toHaveLength(1);
    a.session.signOut();
    s.compte = ACCOUNT_B;
    const b = device(client, store);
    await b.connecter(ACCOUNT_B);
    await offline(s, () => b.session.change({ type: 'upsert', table: T, record: { id: 'refuse-b' }, base_version: 0 }));
    await b.session.cycle();
    b.session.showConflicts();
    expect(b.conflits).toEqual([]);
    b.session.closeRefusal();
    expect(readRefusals(store).map((r) => r.compte_id)).toEqual(['c-a']);
  });

  it('keeps a record saved online when a read sent before the save answers after it', async () => {
    const { s, client } = server();
    const d = device(client);
    await d.connecter();
    const read = client.lireSnapshot;
    let release = () => {};
    const held = new Promise<void>((ok) => (release = ok));
    let calls = 0;
    client.lireSnapshot = async (j) => {
      calls++;
      if (calls === 1) {
        const r = await read(j);
        await held;
        return r;
      }
      // The Wi-Fi drops right after the save: the read that would bring the new record fails.
      return { ok: false, erreur: 'Réseau Wi-Fi temporairement inaccessible.' };
    };
    const previousOne = d.session.refresh();
    await d.session.change({ type: 'upsert', table: T, record: { id: 'n1' }, base_version: 0 });
    await d.session.refresh();
    expect(d.etat().tables[T].map((r) => r.id)).toEqual(['r1', 'n1']);
    release();
    await previousOne;
    expect(d.etat().tables[T].map((r) => r.id)).toEqual(['r1', 'n1']);
    expect(s.revision).toBe(2);
  });

  it('an idle read publishes nothing; a change on the server publishes new tables', async () => {
    const { s, client } = server();
    const d = device(client);
    await d.connecter();
    const before = d.publications();
    const tables = d.etat().tables;
    await d.session.refresh();
    await d.session.cycle();
    expect(d.publications()).toBe(before);
    s.edit('r1', { appareil: 'TV 55' });
    await d.session.refresh();
    expect(d.publications()).toBe(before + 1);
    expect(d.etat().tables).not.toBe(tables);
    expect(d.etat().tables[T][0].appareil).toBe('TV 55');
  });

  it("shows the owner's change that came between its last read and its own save", async () => {
    const { s, client } = server();
    const d = device(client);
    await d.connecter();
    s.edit('r1', { appareil: 'TV du propriétaire' });
    await d.session.change({ type: 'upsert', table: T, record: { id: 'n1' }, base_version: 0 });
    await d.session.refresh();
    expect(d.etat().tables[T].find((r) => r.id === 'r1')?.appareil).toBe('TV du propriétaire');
  });

  /**
   * A device that read r1 (operation "op-lu"), then the owner's own save of it at
   * the same version: the owner's device numbers its own saves.
   */
  async function replacedCopy() {
    const { s, client } = server();
    s.tables[T][0].op_uuid = 'op-lu';
    const d = device(client);
    await d.connecter();
    const read = d.etat().tables[T][0];
    s.tables[T][0] = { ...read, appareil: 'TV du propriétaire', op_uuid: 'op-du-propriétaire' };
    s.revision++;
    await d.session.refresh();
    return { s, d, lu: read };
  }

  it('a form saved on a copy the server has replaced since meets the present record, even at the same version', async () => {
    const { s, d, lu: read } = await replacedCopy();
    const r = await d.session.change({
      type: 'upsert',
      table: T,
      record: { ...read, appareil: 'TV 43' },
      base_version: 3,
      base_op_uuid: 'op-lu',
    });
    expect(r.ok).toBe(false);
    expect(s.tables[T][0].appareil).toBe('TV du propriétaire');
    expect(d.conflits.map((c) => c.distant.appareil)).toEqual(['TV du propriétaire']);
  });

  it('a deletion from a list showing a replaced copy meets the present record', async () => {
    const { s, d } = await replacedCopy();
    const r = await d.session.change({ type: 'delete', table: T, id: 'r1', base_version: 3, base_op_uuid: 'op-lu' });
    expect(r.ok).toBe(false);
    expect(s.tables[T].map((x) => x.appareil)).toEqual(['TV du propriétaire']);
  });

  it('a 401 closes the session with the server message and keeps the queue', async () => {
    const { s, client } = server();
    const sessionStore = memoryStore();
    const d = device(client, memoryStore(), sessionStore);
    await d.connecter();
    await offline(s, () => d.session.change({ type: 'upsert', table: T, record: { id: 'n1' }, base_version: 0 }));
    s.revoque = true;
    await d.session.cycle();
    expect(d.etat()).toMatchObject({ account: null, joinMessage: 'Session révoquée par le Propriétaire.' });
    expect(sessionStore.getItem('kovari-wifi-secondary-token')).toBeNull();
    expect(readQueue(d.store).map((e) => e.record?.id)).toEqual(['n1']);
  });
});
