// Power cuts on the owner's PC, played with SIGKILL on kovari-host-harness (the real
// native commands and LAN server) over real HTTP: every change a phone was told is
// saved reaches the owner's store exactly once, whenever the process dies.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, readdirSync, readFileSync, rmSync } from 'node:fs';
import { randomUUID } from 'node:crypto';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { Harness, httpRequest } from './harness_process.mjs';

const hex = (c) => c.repeat(64);
const snapshot = {
  app_nom: 'KOVARI Trelix', app_version: '1.0.1', identifiant_paquet: 'com.kovari.trelix',
  structure: { nomOrganisme: 'Atelier Coupure' },
  comptes: [
    { id: 'c-gest', identifiant: 'gest', role: 'gestionnaire', actif: true, sel_hex: '0'.repeat(32), pin_hash_hex: hex('1'), mot_de_passe_hash_hex: hex('2') },
    { id: 'c-new', identifiant: 'aline', role: 'operateur', actif: true, premier_acces: true, sel_hex: '0'.repeat(32), pin_hash_hex: hex('1'), mot_de_passe_hash_hex: hex('2') },
  ],
  invitations: [{ code: '654321', collaborateur_id: 'c-new', identifiant: 'aline', expire_le_ms: 0, statut: 'active' }],
  tables: { fiches_reparations: [{ id: 'r1', appareil: 'Radio', version_enregistrement: 2, op_uuid: 'owner-1' }] },
  tombstones: [],
};
const snapshotJson = JSON.stringify(snapshot);

/** The owner's PC: a data folder that outlives the processes started on it. */
class OwnerPc {
  constructor() {
    this.home = mkdtempSync(path.join(tmpdir(), 'kovari-power-cut-'));
    this.folder = path.join(this.home, 'data', 'KOVARI', 'com.kovari.trelix');
    // The owner's record store: one entry per op_uuid, as the window's store keeps them.
    this.store = new Map();
  }
  async boot() {
    this.host = new Harness({ PATH: process.env.PATH, HOME: this.home, XDG_DATA_HOME: path.join(this.home, 'data') });
    const status = await this.host.json('demarrer_serveur_wifi', { port: 0, snapshotJson });
    this.port = status.port;
  }
  /** The window's cycle up to the confirmation: collect, store (a change already stored is done). */
  async collectAndStore() {
    const changes = await this.host.json('tirer_mutations_wifi');
    for (const m of changes.mutations) {
      const stored = this.store.get(m.op_uuid);
      this.store.set(m.op_uuid, { ...m, handedOver: (stored?.handedOver ?? 0) + 1 });
    }
    return changes;
  }
  confirm(changes) {
    return this.host.json('confirmer_mutations_wifi', {
      op_uuids: changes.mutations.map((m) => m.op_uuid), comptes_jeton: changes.comptes_jeton, invitations_jeton: changes.invitations_jeton,
    });
  }
  stateFile() {
    return JSON.parse(readFileSync(path.join(this.folder, 'wifi_state.json'), 'utf8'));
  }
  leftovers() {
    return readdirSync(this.folder).filter((f) => f !== 'wifi_state.json');
  }
  remove() {
    rmSync(this.home, { recursive: true, force: true });
  }
}

/** A phone: its token, and the changes it sent with the answers it got. */
async function phone(pc, identifiant, extra = {}) {
  const login = await httpRequest(pc.port, 'POST', '/api/wifi/login', {
    body: { identifiant, pin_hash_hex: hex('1'), mot_de_passe_hash_hex: hex('2'), ...extra },
  });
  assert.equal(login.status, 200, login.text);
  return login.json.token;
}

const change = (id, n) => ({
  op_uuid: randomUUID(), type: 'upsert', table: 'fiches_reparations', record: { id, appareil: 'Radio', n }, force: false,
});

function send(pc, token, body) {
  return httpRequest(pc.port, 'POST', '/api/wifi/mutate', { body, token });
}

test('changes answered 200 survive a kill before collection, and a kill between hand-over and confirmation', async (t) => {
  const pc = new OwnerPc();
  t.after(async () => {
    await pc.host?.kill();
    pc.remove();
  });
  await pc.boot();
  const token = await phone(pc, 'gest');
  // A first access: the new secrets wait for the owner too.
  await phone(pc, 'aline', { nouveau_sel_hex: 'f'.repeat(32), nouveau_pin_hash_hex: hex('7'), nouveau_mdp_hash_hex: hex('8'), code_invite: '654321' });
  const sent = [change('r1', 1), change('n1', 2), { op_uuid: randomUUID(), type: 'delete', table: 'fiches_reparations', id: 'r1' }];
  for (const m of sent) assert.equal((await send(pc, token, m)).status, 200);

  // Power cut before the owner's window collected anything.
  await pc.host.kill();
  await pc.boot();
  const first = await pc.collectAndStore();
  assert.deepEqual(first.mutations.map((m) => m.op_uuid), sent.map((m) => m.op_uuid));
  assert.equal(first.mutations[0].base_op_uuid, 'owner-1');
  assert.equal(first.mutations[0].base_version, 2);
  assert.equal(first.comptes_maj[1].pin_hash_hex, hex('7'));
  assert.equal(first.invitations_maj[0].statut, 'consommee');
  // The phone's retry of a held change is idempotent; the collaborators see it.
  assert.equal((await send(pc, token, sent[1])).json.idempotent, true);
  const seen = await httpRequest(pc.port, 'GET', '/api/wifi/snapshot', { token });
  assert.deepEqual(seen.json.tables.fiches_reparations.map((r) => r.id), ['n1']);

  // Power cut after the hand-over, before the confirmation: handed over again.
  await pc.host.kill();
  await pc.boot();
  const again = await pc.collectAndStore();
  assert.deepEqual(again.mutations.map((m) => m.op_uuid), sent.map((m) => m.op_uuid));
  assert.equal(again.comptes_maj[1].pin_hash_hex, hex('7'));
  const confirmed = await pc.confirm(again);
  assert.deepEqual(confirmed, { ok: true, restantes: 0, revision: again.revision });

  // Confirmed is gone for good, across a stop and a power cut; a retry is still recognised.
  await pc.host.call('arreter_serveur_wifi');
  await pc.host.kill();
  await pc.boot();
  const after = await pc.host.json('tirer_mutations_wifi');
  assert.deepEqual([after.mutations, after.comptes_maj, after.invitations_maj], [[], null, null]);
  const token2 = await phone(pc, 'gest');
  assert.equal((await send(pc, token2, sent[0])).json.idempotent, true);
  assert.equal(pc.store.size, sent.length);
});

test('stopping the server keeps the unconfirmed queue in the state file; a later start hands it over', async (t) => {
  const pc = new OwnerPc();
  t.after(async () => {
    await pc.host?.kill();
    pc.remove();
  });
  await pc.boot();
  const token = await phone(pc, 'gest');
  const m = change('n2', 1);
  assert.equal((await send(pc, token, m)).status, 200);
  assert.equal((await pc.host.json('tirer_mutations_wifi')).mutations.length, 1);
  await pc.host.call('arreter_serveur_wifi');
  assert.deepEqual(pc.stateFile().unconfirmed_mutations.map((i) => i.op_uuid), [m.op_uuid]);
  await pc.host.kill();
  await pc.boot();
  assert.deepEqual((await pc.collectAndStore()).mutations.map((i) => i.op_uuid), [m.op_uuid]);

  // The command's arguments are checked; unknown op_uuids are ignored.
  assert.match((await pc.host.call('confirmer_mutations_wifi', { op_uuids: 'x' })).error, /op_uuids/);
  assert.match((await pc.host.call('confirmer_mutations_wifi', { op_uuids: [], comptes_jeton: -1 })).error, /comptes_jeton/);
  const none = await pc.host.call('confirmer_mutations_wifi', { op_uuids: ['inconnu'], comptes_jeton: null, invitations_jeton: null });
  assert.match(none.result, /^\{"ok":true,"restantes":1,"revision":\d+\}$/);
});

test('three identical snapshots answer the same revision; a different one raises it', async (t) => {
  const pc = new OwnerPc();
  t.after(async () => {
    await pc.host?.kill();
    pc.remove();
  });
  await pc.boot();
  const revisions = [];
  for (let i = 0; i < 3; i += 1) revisions.push((await pc.host.json('maj_snapshot_wifi', { snapshotJson })).revision);
  assert.equal(new Set(revisions).size, 1, revisions.join());
  const other = JSON.stringify({ ...snapshot, structure: { nomOrganisme: 'Autre' } });
  assert.equal((await pc.host.json('maj_snapshot_wifi', { snapshotJson: other })).revision, revisions[0] + 1);
});

test('a kill during the state file save: told-saved changes are held exactly once, retries idempotent only when held', async (t) => {
  const pc = new OwnerPc();
  t.after(async () => {
    await pc.host?.kill();
    pc.remove();
  });
  await pc.boot();
  let token = await phone(pc, 'gest');
  const answered = new Map();  // op_uuid -> answer of the last send
  const all = new Map();  // op_uuid -> change
  let cutsDuringASave = 0;
  // A long queue makes every save long; four phones keep the server saving.
  for (let round = 0; round < 8 && cutsDuringASave < 2; round += 1) {
    let running = true;
    const senders = Array.from({ length: 4 }, async (_, k) => {
      for (let i = 0; running; i += 1) {
        const m = change(`p${k}-${i % 40}`, i);
        all.set(m.op_uuid, m);
        try {
          const r = await send(pc, token, m);
          if (r.status === 200) answered.set(m.op_uuid, r.json);
        } catch {
          // The connection died with the process: not told saved.
        }
      }
    });
    await new Promise((r) => setTimeout(r, 300 + 97 * round));
    await pc.host.kill();
    running = false;
    await Promise.all(senders);
    if (pc.leftovers().some((f) => f.endsWith('.part'))) cutsDuringASave += 1;
    // Whatever the moment, the file reads whole.
    assert.ok(Array.isArray(pc.stateFile().unconfirmed_mutations));

    await pc.boot();
    token = await phone(pc, 'gest');
    const held = new Set((await pc.host.json('tirer_mutations_wifi')).mutations.map((m) => m.op_uuid));
    for (const op of answered.keys()) assert.ok(held.has(op) || pc.store.has(op), `told saved, then lost: ${op}`);
    // The phones send again what they were not told saved.
    for (const [op, m] of all) {
      if (answered.has(op)) continue;
      const r = await send(pc, token, m);
      assert.equal(r.status, 200, r.text);
      assert.equal(r.json.idempotent === true, held.has(op), `retry of ${op}: idempotent only when held`);
      answered.set(op, r.json);
    }
    const changes = await pc.collectAndStore();
    await pc.confirm(changes);
  }
  assert.ok(cutsDuringASave >= 1, 'no kill landed during a save');
  // Every change any phone sent is in the owner's store exactly once.
  assert.deepEqual([...pc.store.keys()].sort(), [...all.keys()].sort());
  const twice = [...pc.store.values()].filter((m) => m.handedOver !== 1);
  assert.deepEqual(twice, []);
  assert.equal((await pc.host.json('tirer_mutations_wifi')).mutations.length, 0);
});
