import { describe, expect, it } from 'vitest';
import type { RecordValues } from '../../data/catalogue';
import { memoryStore } from '../../data/storage';
import type { ConflitLan, Mutation, ResultatEnvoi, ResultatSnapshot } from '../protocol';
import type { ClientLan } from './client';
import { lireConflits, lireFile, lireRefus } from './queue';
import { sessionCollaborateur, type EtatCollaborateur } from './session';

const T = 'fiches_reparations';
const COMPTE_A = { id: 'c-a', identifiant: 'aline', nom_complet: 'Aline K.', role: 'operateur', actif: true };
const COMPTE_B = { id: 'c-b', identifiant: 'bruno', nom_complet: 'Bruno T.', role: 'gestionnaire', actif: true };

/** A small owner's server with the version rules of the change route. */
function serveur() {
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
    compte: COMPTE_A as Record<string, unknown>,
    editer(id: string, valeurs: RecordValues) {
      const t = s.tables[T];
      const i = t.findIndex((r) => r.id === id);
      t[i] = { ...t[i], ...valeurs, version_enregistrement: Number(t[i].version_enregistrement) + 1 };
      s.revision++;
    },
  };
  const client: ClientLan = {
    sel: async () => null,
    rejoindre: async () => null,
    connexion: async () => null,
    deconnexion: async () => undefined,
    lireSnapshot: async (): Promise<ResultatSnapshot> => {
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
    envoyer: async (_j, m): Promise<ResultatEnvoi> => {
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
        const tenu = t.find((r) => r.id === m.id);
        const plusRecente = m.base_version !== undefined && m.base_version < Number(tenu?.version_enregistrement);
        const autreOperation = m.base_op_uuid !== undefined && m.base_op_uuid !== tenu?.op_uuid;
        if (tenu && m.force !== true && (plusRecente || autreOperation)) {
          return { ok: false, conflit: true, current: tenu };
        }
        s.tables[m.table] = t.filter((r) => r.id !== m.id);
        s.appliques.add(m.op_uuid);
        s.revision++;
        return { ok: true, revision: s.revision };
      }
      const i = t.findIndex((r) => r.id === m.record?.id);
      const held = i >= 0 ? Number(t[i].version_enregistrement) : 0;
      const ailleurs = m.base_version !== undefined && m.base_version < held;
      const autreOperation = m.base_op_uuid !== undefined && m.base_op_uuid !== t[i]?.op_uuid;
      if (i >= 0 && m.force !== true && (ailleurs || autreOperation))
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

function appareil(client: ClientLan, store = memoryStore(), storeSession = memoryStore()) {
  const conflits: ConflitLan[] = [];
  let etat: EtatCollaborateur | null = null;
  let publications = 0;
  const session = sessionCollaborateur({
    client,
    store,
    storeSession,
    ajouterConflits: (items) => conflits.push(...items),
    viderConflits: () => conflits.splice(0),
    publier: (e) => {
      etat = e;
      publications++;
    },
  });
  const connecter = async (compte: Record<string, unknown> = COMPTE_A) => {
    storeSession.setItem('kovari-wifi-secondary-token', `jeton-${String(compte.id)}`);
    session.connecte({ token: `jeton-${String(compte.id)}`, compte });
    await session.cycle();
  };
  return {
    session,
    store,
    storeSession,
    conflits,
    connecter,
    etat: () => etat as unknown as EtatCollaborateur,
    publications: () => publications,
  };
}

/** Runs `faire` while the owner's server cannot be reached, then makes it reachable again. */
async function horsLigne(s: { hors: boolean }, faire: () => Promise<unknown>) {
  s.hors = true;
  await faire();
  s.hors = false;
}

const fiche = (id: string, valeurs: RecordValues = {}, version = 3): RecordValues => ({
  id,
  appareil: 'TV',
  op_uuid: 'op-de-la-fiche',
  version_enregistrement: version + 1,
  ...valeurs,
});

describe('collaborator session', () => {
  it('reads the owner data, then sends a change with a fresh op_uuid each time', async () => {
    const { s, client } = serveur();
    const d = appareil(client);
    await d.connecter();
    expect(d.etat().tables[T].map((r) => r.id)).toEqual(['r1']);
    expect(d.etat().compte?.nom_complet).toBe('Aline K.');
    const r1 = await d.session.changer({
      type: 'upsert',
      table: T,
      record: fiche('r1', { appareil: 'TV 43' }),
      base_version: 3,
    });
    const r2 = await d.session.changer({
      type: 'upsert',
      table: T,
      record: fiche('r1', { appareil: 'TV 55' }, 4),
      base_version: 4,
    });
    expect(r1.ok && r2.ok).toBe(true);
    // Each save is a change of its own: the op_uuid carried by the record would be answered "already applied".
    expect(s.recus.map((m) => m.op_uuid)).not.toContain('op-de-la-fiche');
    expect(new Set(s.recus.map((m) => m.op_uuid)).size).toBe(2);
    expect(s.tables[T][0]).toMatchObject({ appareil: 'TV 55', version_enregistrement: 5 });
  });

  it('queues three changes while offline, shows them, then sends each exactly once, in order', async () => {
    const { s, client } = serveur();
    const d = appareil(client);
    await d.connecter();
    s.hors = true;
    for (const n of [1, 2, 3]) {
      const r = await d.session.changer({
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
    expect(d.etat()).toMatchObject({ enLigne: false, attente: 3 });
    expect(d.etat().tables[T].map((r) => r.id)).toEqual(['n3', 'n2', 'n1', 'r1']);
    s.hors = false;
    await d.session.cycle();
    await d.session.cycle();
    expect(s.recus.map((m) => m.record?.id)).toEqual(['n1', 'n2', 'n3']);
    expect(lireFile(d.store)).toEqual([]);
    expect(d.etat()).toMatchObject({ enLigne: true, attente: 0 });
  });

  it('keeps the failed change and the later ones when the network drops during a replay', async () => {
    const { s, client } = serveur();
    const d = appareil(client);
    await d.connecter();
    s.hors = true;
    for (const n of [1, 2, 3])
      await d.session.changer({ type: 'upsert', table: T, record: { id: `n${n}` }, base_version: 0 });
    s.hors = false;
    let coupe = false;
    const envoyer = client.envoyer;
    client.envoyer = async (j, m) => {
      if (m.record?.id === 'n2' && !coupe) {
        coupe = true;
        s.hors = true;
      }
      return envoyer(j, m);
    };
    await d.session.cycle();
    expect(lireFile(d.store).map((e) => e.record?.id)).toEqual(['n2', 'n3']);
  });

  it('keeps a change queued while a replay is under way', async () => {
    const { s, client } = serveur();
    const d = appareil(client);
    await d.connecter();
    await horsLigne(s, () => d.session.changer({ type: 'upsert', table: T, record: { id: 'n1' }, base_version: 0 }));
    let liberer = () => {};
    s.attente = new Promise<void>((ok) => (liberer = ok));
    const rejeu = d.session.cycle();
    // Another save lands in the queue while the first one is on its way.
    s.hors = true;
    const pendant = d.session.changer({ type: 'upsert', table: T, record: { id: 'n2' }, base_version: 0 });
    await new Promise((ok) => setTimeout(ok, 0));
    s.hors = false;
    liberer();
    await rejeu;
    await pendant;
    const restants = lireFile(d.store).map((e) => e.record?.id);
    const envoyes = s.recus.map((m) => m.record?.id);
    // n2 was either sent or is still waiting: never lost.
    expect(envoyes.includes('n2') || restants.includes('n2')).toBe(true);
    await d.session.cycle();
    expect(s.tables[T].map((r) => r.id).sort()).toEqual(['n1', 'n2', 'r1']);
  });

  it('sends a second offline edit on the version last seen from the server, so an owner edit meanwhile is a conflict', async () => {
    const { s, client } = serveur();
    const d = appareil(client);
    await d.connecter();
    s.hors = true;
    await d.session.changer({ type: 'upsert', table: T, record: fiche('r1', { note: 'a' }), base_version: 3 });
    // The list now shows version 4 (raised on this device); the second edit starts from it.
    expect(d.etat().tables[T][0].version_enregistrement).toBe(4);
    await d.session.changer({ type: 'upsert', table: T, record: fiche('r1', { note: 'b' }, 4), base_version: 4 });
    expect(lireFile(d.store).map((e) => e.base_version)).toEqual([3, 3]);
    // Own changes chain: the second builds on the first once it is stored.
    s.hors = false;
    await d.session.cycle();
    expect(s.recus.map((m) => m.base_version)).toEqual([3, 4]);
    expect(s.tables[T][0]).toMatchObject({ note: 'b', version_enregistrement: 5 });

    // Now the owner edits while this device is offline: the queued edit meets it.
    await horsLigne(s, () =>
      d.session.changer({ type: 'upsert', table: T, record: fiche('r1', { note: 'c' }, 5), base_version: 5 }),
    );
    s.editer('r1', { note: 'owner' });
    await d.session.cycle();
    expect(s.tables[T][0].note).toBe('owner');
    expect(d.conflits).toHaveLength(1);
  });

  it("an edit of a waiting change, after a restart that left the server's copy unread, meets an owner edit made meanwhile", async () => {
    const { s, client } = serveur();
    const store = memoryStore();
    const avant = appareil(client, store);
    await avant.connecter();
    await horsLigne(s, () =>
      avant.session.changer({ type: 'upsert', table: T, record: fiche('r1', { note: 'a' }), base_version: 3 }),
    );
    s.editer('r1', { note: 'owner' });
    // The page is reloaded offline and logs in again: it shows only its own waiting change.
    s.hors = true;
    const d = appareil(client, store);
    await d.connecter();
    const vu = d.etat().tables[T].find((r) => r.id === 'r1')!;
    expect(vu.note).toBe('a');
    const r = await d.session.changer({
      type: 'upsert',
      table: T,
      record: { ...vu, note: 'b', version_enregistrement: Number(vu.version_enregistrement) + 1 },
      base_version: Number(vu.version_enregistrement),
      base_op_uuid: String(vu.op_uuid),
    });
    expect(r).toMatchObject({ ok: true, horsLigne: true });
    // Made on the waiting change: it shares its base, and is not sent as a new record.
    expect(lireFile(store).map((e) => [e.base_version, e.base_op_uuid])).toEqual([
      [3, undefined],
      [3, undefined],
    ]);
    s.hors = false;
    await d.session.cycle();
    expect(s.tables[T][0].note).toBe('owner');
    expect(d.conflits.map((c) => c.distant.note)).toEqual(['owner', 'owner']);
  });

  it('a deletion of a waiting edit deletes what that edit stored, once it is stored', async () => {
    const { s, client } = serveur();
    const d = appareil(client);
    await d.connecter();
    await horsLigne(s, async () => {
      await d.session.changer({ type: 'upsert', table: T, record: fiche('r1', { note: 'a' }), base_version: 3 });
      const vu = d.etat().tables[T].find((r) => r.id === 'r1')!;
      await d.session.changer({
        type: 'delete',
        table: T,
        id: 'r1',
        base_version: Number(vu.version_enregistrement),
        base_op_uuid: String(vu.op_uuid),
      });
    });
    await d.session.cycle();
    expect(s.tables[T]).toEqual([]);
    expect(d.conflits).toEqual([]);
  });

  it('two edits of one record that each met a newer version both come back after a reload, until each is settled', async () => {
    const { s, client } = serveur();
    const store = memoryStore();
    const d = appareil(client, store);
    await d.connecter();
    await horsLigne(s, () =>
      d.session.changer({ type: 'upsert', table: T, record: fiche('r1', { note: 'a' }), base_version: 3 }),
    );
    s.editer('r1', { note: 'owner 1' });
    await d.session.cycle();
    // Without settling the first, the user edits the record as the server holds it now.
    await horsLigne(s, () =>
      d.session.changer({ type: 'upsert', table: T, record: fiche('r1', { note: 'b' }, 4), base_version: 4 }),
    );
    s.editer('r1', { note: 'owner 2' });
    await d.session.cycle();
    expect(d.conflits.map((c) => c.local.note)).toEqual(['a', 'b']);

    const apres = appareil(client, store, d.storeSession);
    await apres.session.demarrer();
    expect(apres.conflits.map((c) => c.local.note)).toEqual(['a', 'b']);
    await apres.session.resoudre(apres.conflits[1], 'distant');
    const encore = appareil(client, store, d.storeSession);
    await encore.session.demarrer();
    expect(encore.conflits.map((c) => c.local.note)).toEqual(['a']);
  });

  it('keeps a change refused at replay (403) and shows it until dismissed', async () => {
    const { s, client } = serveur();
    const d = appareil(client);
    await d.connecter();
    await horsLigne(s, () => d.session.changer({ type: 'upsert', table: T, record: { id: 'n1' }, base_version: 0 }));
    s.lecteur = true;
    await d.session.cycle();
    expect(lireFile(d.store)).toEqual([]);
    expect(d.etat().refus.map((r) => [r.mutation.record?.id, r.erreur])).toEqual([
      ['n1', 'Rôle Lecteur : accès strictement en lecture seule.'],
    ]);
    expect(lireRefus(d.store)).toHaveLength(1);
    d.session.fermerRefus();
    expect(d.etat().refus).toEqual([]);
    expect(lireRefus(d.store)).toEqual([]);
  });

  it('keeps a conflict found at replay until it is resolved, across a reload', async () => {
    const { s, client } = serveur();
    const store = memoryStore();
    const d = appareil(client, store);
    await d.connecter();
    await horsLigne(s, () =>
      d.session.changer({ type: 'upsert', table: T, record: fiche('r1', { note: 'moi' }), base_version: 3 }),
    );
    s.editer('r1', { note: 'owner' });
    await d.session.cycle();
    expect(d.conflits.map((c) => [c.id, c.local.note, c.distant.note])).toEqual([['r1', 'moi', 'owner']]);
    expect(lireFile(store)).toEqual([]);

    // The page is reloaded (or "Reporter" was chosen): the conflict comes back with the session.
    const d2 = appareil(client, store);
    await d2.connecter();
    expect(d2.conflits.map((c) => c.id)).toEqual(['r1']);
    await d2.session.resoudre(d2.conflits[0], 'distant');
    expect(lireConflits(store)).toEqual([]);
    expect(s.tables[T][0].note).toBe('owner');
  });

  it('keeping my version sends an ordinary change on the version I saw; offline it is queued unforced', async () => {
    const { s, client } = serveur();
    const d = appareil(client);
    await d.connecter();
    s.editer('r1', { note: 'owner' });
    const r = await d.session.changer({
      type: 'upsert',
      table: T,
      record: fiche('r1', { note: 'moi' }),
      base_version: 3,
    });
    expect(r).toMatchObject({
      ok: false,
      conflit: true,
      message: 'Conflit de version détecté (HTTP 409) : choisissez la version à conserver.',
    });
    s.hors = true;
    await d.session.resoudre(d.conflits[0], 'local');
    expect(lireFile(d.store)).toEqual([expect.objectContaining({ base_version: 4 })]);
    expect(lireFile(d.store)[0].force).toBeUndefined();
    s.hors = false;
    await d.session.cycle();
    expect(s.recus.at(-1)).toMatchObject({ force: false, base_version: 4 });
    expect(s.tables[T][0]).toMatchObject({ note: 'moi', version_enregistrement: 5 });
    expect(lireConflits(d.store)).toEqual([]);
  });

  it("a kept version queued offline meets the owner's later save as a new conflict, not an overwrite", async () => {
    const { s, client } = serveur();
    const d = appareil(client);
    await d.connecter();
    s.editer('r1', { note: 'owner' });
    await d.session.changer({ type: 'upsert', table: T, record: fiche('r1', { note: 'moi' }), base_version: 3 });
    s.hors = true;
    await d.session.resoudre(d.conflits[0], 'local');
    s.hors = false;
    s.editer('r1', { note: 'owner again' });
    await d.session.cycle();
    expect(s.tables[T][0]).toMatchObject({ note: 'owner again', version_enregistrement: 5 });
    expect(d.conflits.at(-1)).toMatchObject({
      local: expect.objectContaining({ note: 'moi' }),
      distant: expect.objectContaining({ note: 'owner again' }),
    });
  });

  it('settles a postponed conflict against the server as it is now: a record that moved on comes back with its present version', async () => {
    const { s, client } = serveur();
    const d = appareil(client);
    await d.connecter();
    s.editer('r1', { note: 'owner' });
    await d.session.changer({ type: 'upsert', table: T, record: fiche('r1', { note: 'moi' }), base_version: 3 });
    const ancien = d.conflits[0];
    // Days later, after more edits on the owner's side.
    s.editer('r1', { note: 'owner 2' });
    s.editer('r1', { note: 'owner 3' });
    const recus = s.recus.length;
    const present = await d.session.resoudre(ancien, 'local');
    expect(present).toMatchObject({
      local: ancien.local,
      distant: expect.objectContaining({ note: 'owner 3', version_enregistrement: 6 }),
    });
    expect(s.recus).toHaveLength(recus);
    expect(s.tables[T][0]).toMatchObject({ note: 'owner 3', version_enregistrement: 6 });
    expect(lireConflits(d.store).map((c) => c.conflit.distant.version_enregistrement)).toEqual([6]);
    // Chosen on the present sides, the version only goes up.
    await d.session.resoudre(present as ConflitLan, 'local');
    expect(s.tables[T][0]).toMatchObject({ note: 'moi', version_enregistrement: 7 });
  });

  it.each([
    ['local', 'moi, puis encore', 6],
    ['distant', 'owner', 4],
  ] as const)('keeps the edits queued after a conflict when it is settled with "%s"', async (choix, note, version) => {
    const { s, client } = serveur();
    const d = appareil(client);
    await d.connecter();
    s.editer('r1', { note: 'owner' });
    await d.session.changer({ type: 'upsert', table: T, record: fiche('r1', { note: 'moi' }), base_version: 3 });
    // Offline, the collaborator edits the record again on top of their version.
    await horsLigne(s, () =>
      d.session.changer({
        type: 'upsert',
        table: T,
        record: fiche('r1', { note: 'moi, puis encore' }),
        base_version: 3,
      }),
    );
    expect(lireFile(d.store)).toHaveLength(1);
    await d.session.resoudre(d.conflits[0], choix);
    // The later edit was never dropped: it is sent, and taken or shown as a new conflict.
    await d.session.cycle();
    expect(lireFile(d.store)).toEqual([]);
    expect(s.tables[T][0]).toMatchObject({ note, version_enregistrement: version });
    if (choix === 'distant')
      expect(d.conflits.at(-1)).toMatchObject({ local: expect.objectContaining({ note: 'moi, puis encore' }) });
  });

  it('a deletion made on a stale copy meets the newer version as a conflict; keeping it deletes on the present version', async () => {
    const { s, client } = serveur();
    const d = appareil(client);
    await d.connecter();
    // Offline, the collaborator deletes r1 as seen at version 3; meanwhile the owner edits it.
    await horsLigne(s, () => d.session.changer({ type: 'delete', table: T, id: 'r1' }));
    expect(lireFile(d.store)[0]).toMatchObject({ type: 'delete', base_version: 3 });
    s.editer('r1', { note: 'owner' });
    await d.session.cycle();
    expect(s.tables[T]).toHaveLength(1);
    expect(d.conflits.at(-1)).toMatchObject({
      id: 'r1',
      supprime: 'local',
      distant: expect.objectContaining({ note: 'owner' }),
    });
    await d.session.resoudre(d.conflits.at(-1)!, 'local');
    expect(s.recus.at(-1)).toMatchObject({ type: 'delete', id: 'r1', base_version: 4 });
    expect(s.tables[T]).toEqual([]);
  });

  it('never says saved when the browser refuses to keep the offline change', async () => {
    const { s, client } = serveur();
    const store = memoryStore();
    const d = appareil(client, store);
    await d.connecter();
    const ecrire = store.setItem.bind(store);
    store.setItem = (cle: string, valeur: string) => {
      if (cle === 'kovari-wifi-offline-queue') throw new DOMException('plein', 'QuotaExceededError');
      ecrire(cle, valeur);
    };
    s.hors = true;
    const r = await d.session.changer({ type: 'upsert', table: T, record: { id: 'n1' }, base_version: 0 });
    expect(r.ok).toBe(false);
    expect(r.message).toMatch(/stockage de ce navigateur est plein ou indisponible/);
    expect(lireFile(store)).toEqual([]);
  });

  it('never settles a LAN conflict without a session: it stays for the next one', async () => {
    const { s, client } = serveur();
    const d = appareil(client);
    await d.connecter();
    s.editer('r1', { note: 'owner' });
    await d.session.changer({ type: 'upsert', table: T, record: fiche('r1', { note: 'moi' }), base_version: 3 });
    const conflit = d.conflits[0];
    d.session.deconnecter();
    await expect(d.session.resoudre(conflit, 'local')).rejects.toThrow(/reconnectez-vous/);
    expect(lireConflits(d.store)).toHaveLength(1);
    expect(s.recus.filter((m) => m.force)).toEqual([]);
  });

  it("replays only the logged-in account's changes", async () => {
    const { s, client } = serveur();
    const store = memoryStore();
    const a = appareil(client, store);
    await a.connecter(COMPTE_A);
    s.hors = true;
    await a.session.changer({ type: 'upsert', table: T, record: { id: 'de-aline' }, base_version: 0 });
    a.session.deconnecter();
    s.hors = false;
    s.compte = COMPTE_B;
    const b = appareil(client, store);
    await b.connecter(COMPTE_B);
    expect(b.etat().attente).toBe(0);
    expect(b.etat().tables[T].map((r) => r.id)).toEqual(['r1']);
    // B has a change of its own waiting: the replay runs, and sends only B's.
    await horsLigne(s, () =>
      b.session.changer({ type: 'upsert', table: T, record: { id: 'de-bruno' }, base_version: 0 }),
    );
    await b.session.cycle();
    expect(s.recus.map((m) => m.record?.id)).toEqual(['de-bruno']);
    expect(lireFile(store).map((e) => e.compte_id)).toEqual(['c-a']);
  });

  it("shows only the account's own stored conflicts, and dismisses only its own refusals", async () => {
    const { s, client } = serveur();
    const store = memoryStore();
    const a = appareil(client, store);
    await a.connecter(COMPTE_A);
    s.editer('r1', { note: 'owner' });
    await a.session.changer({ type: 'upsert', table: T, record: fiche('r1', { note: 'aline' }), base_version: 3 });
    s.lecteur = true;
    await horsLigne(s, () =>
      a.session.changer({ type: 'upsert', table: T, record: { id: 'refuse-a' }, base_version: 0 }),
    );
    await a.session.cycle();
    expect(lireRefus(store)).toHaveLength(1);
    a.session.deconnecter();
    s.compte = COMPTE_B;
    const b = appareil(client, store);
    await b.connecter(COMPTE_B);
    await horsLigne(s, () =>
      b.session.changer({ type: 'upsert', table: T, record: { id: 'refuse-b' }, base_version: 0 }),
    );
    await b.session.cycle();
    b.session.montrerConflits();
    expect(b.conflits).toEqual([]);
    b.session.fermerRefus();
    expect(lireRefus(store).map((r) => r.compte_id)).toEqual(['c-a']);
  });

  it('keeps a record saved online when a read sent before the save answers after it', async () => {
    const { s, client } = serveur();
    const d = appareil(client);
    await d.connecter();
    const lire = client.lireSnapshot;
    let liberer = () => {};
    const retenue = new Promise<void>((ok) => (liberer = ok));
    let appels = 0;
    client.lireSnapshot = async (j) => {
      appels++;
      if (appels === 1) {
        const r = await lire(j);
        await retenue;
        return r;
      }
      // The Wi-Fi drops right after the save: the read that would bring the new record fails.
      return { ok: false, erreur: 'Réseau Wi-Fi temporairement inaccessible.' };
    };
    const ancienne = d.session.rafraichir();
    await d.session.changer({ type: 'upsert', table: T, record: { id: 'n1' }, base_version: 0 });
    await d.session.rafraichir();
    expect(d.etat().tables[T].map((r) => r.id)).toEqual(['r1', 'n1']);
    liberer();
    await ancienne;
    expect(d.etat().tables[T].map((r) => r.id)).toEqual(['r1', 'n1']);
    expect(s.revision).toBe(2);
  });

  it('an idle read publishes nothing; a change on the server publishes new tables', async () => {
    const { s, client } = serveur();
    const d = appareil(client);
    await d.connecter();
    const avant = d.publications();
    const tables = d.etat().tables;
    await d.session.rafraichir();
    await d.session.cycle();
    expect(d.publications()).toBe(avant);
    s.editer('r1', { appareil: 'TV 55' });
    await d.session.rafraichir();
    expect(d.publications()).toBe(avant + 1);
    expect(d.etat().tables).not.toBe(tables);
    expect(d.etat().tables[T][0].appareil).toBe('TV 55');
  });

  it("shows the owner's change that came between its last read and its own save", async () => {
    const { s, client } = serveur();
    const d = appareil(client);
    await d.connecter();
    s.editer('r1', { appareil: 'TV du propriétaire' });
    await d.session.changer({ type: 'upsert', table: T, record: { id: 'n1' }, base_version: 0 });
    await d.session.rafraichir();
    expect(d.etat().tables[T].find((r) => r.id === 'r1')?.appareil).toBe('TV du propriétaire');
  });

  /**
   * A device that read r1 (operation "op-lu"), then the owner's own save of it at
   * the same version: the owner's device numbers its own saves.
   */
  async function copieRemplacee() {
    const { s, client } = serveur();
    s.tables[T][0].op_uuid = 'op-lu';
    const d = appareil(client);
    await d.connecter();
    const lu = d.etat().tables[T][0];
    s.tables[T][0] = { ...lu, appareil: 'TV du propriétaire', op_uuid: 'op-du-propriétaire' };
    s.revision++;
    await d.session.rafraichir();
    return { s, d, lu };
  }

  it('a form saved on a copy the server has replaced since meets the present record, even at the same version', async () => {
    const { s, d, lu } = await copieRemplacee();
    const r = await d.session.changer({
      type: 'upsert',
      table: T,
      record: { ...lu, appareil: 'TV 43' },
      base_version: 3,
      base_op_uuid: 'op-lu',
    });
    expect(r.ok).toBe(false);
    expect(s.tables[T][0].appareil).toBe('TV du propriétaire');
    expect(d.conflits.map((c) => c.distant.appareil)).toEqual(['TV du propriétaire']);
  });

  it('a deletion from a list showing a replaced copy meets the present record', async () => {
    const { s, d } = await copieRemplacee();
    const r = await d.session.changer({ type: 'delete', table: T, id: 'r1', base_version: 3, base_op_uuid: 'op-lu' });
    expect(r.ok).toBe(false);
    expect(s.tables[T].map((x) => x.appareil)).toEqual(['TV du propriétaire']);
  });

  it('a 401 closes the session with the server message and keeps the queue', async () => {
    const { s, client } = serveur();
    const sessionStore = memoryStore();
    const d = appareil(client, memoryStore(), sessionStore);
    await d.connecter();
    await horsLigne(s, () => d.session.changer({ type: 'upsert', table: T, record: { id: 'n1' }, base_version: 0 }));
    s.revoque = true;
    await d.session.cycle();
    expect(d.etat()).toMatchObject({ compte: null, messageRejoindre: 'Session révoquée par le Propriétaire.' });
    expect(sessionStore.getItem('kovari-wifi-secondary-token')).toBeNull();
    expect(lireFile(d.store).map((e) => e.record?.id)).toEqual(['n1']);
  });
});
