// The LAN commands through kovari-host-harness (the same dispatcher as the
// window's bridge), with real HTTP from Node on 127.0.0.1 and real PBKDF2 hashes.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, rmSync, existsSync, readFileSync } from 'node:fs';
import { pbkdf2Sync, randomBytes } from 'node:crypto';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { Harness, dataPlace, httpRequest, underWine } from './harness_process.mjs';

// PBKDF2-HMAC-SHA-256, 600 000 rounds, as the user interface hashes secrets (made once).
const salt = randomBytes(16).toString('hex');
const hash = (secret, s = salt) => pbkdf2Sync(Buffer.from(secret, 'utf8'), Buffer.from(s, 'hex'), 600000, 32, 'sha256').toString('hex');
const pinHash = hash('042917');
const passwordHash = hash('motdepasse initial');

function snapshot(extra = {}) {
  return {
    app_nom: 'KOVARI Trelix',
    app_version: '1.0.1',
    identifiant_paquet: 'com.kovari.trelix',
    structure: { nomOrganisme: 'Atelier Élec Brazza', devise: 'FCFA' },
    comptes: [
      { id: 'c-owner', identifiant: 'Patron', nom_complet: 'Grace M.', role: 'proprietaire', actif: true, sel_hex: salt, pin_hash_hex: pinHash },
      {
        id: 'c-op', identifiant: 'aline', nom_complet: 'Aline K.', role: 'operateur', actif: true, premier_acces: true,
        sel_hex: salt, pin_hash_hex: pinHash, mot_de_passe_hash_hex: passwordHash, telephone_whatsapp: '+242 06',
      },
    ],
    invitations: [{ code: '654321', collaborateur_id: 'c-op', identifiant: 'aline', expire_le_ms: Date.now() + 900000, statut: 'active' }],
    tables: { fiches_reparations: [{ id: 'r1', appareil: 'Téléviseur', version_enregistrement: 2, cree_le: '2026-03-01T08:00:00.000Z' }] },
    tombstones: [],
    ...extra,
  };
}

test('the owner starts sharing, a collaborator joins, logs in, changes a record, and the owner collects it', async (t) => {
  const home = mkdtempSync(path.join(tmpdir(), 'kovari-lan-harness-'));
  const data = dataPlace(home);
  const h = new Harness({ PATH: process.env.PATH, ...data.env });
  t.after(async () => {
    await h.close();
    rmSync(home, { recursive: true, force: true });
  });

  // Arguments are checked before the command runs.
  assert.match((await h.call('demarrer_serveur_wifi', { port: 70000, snapshotJson: '{}' })).error, /port/);
  assert.match((await h.call('demarrer_serveur_wifi', { port: 0 })).error, /snapshotJson/);
  assert.equal((await h.call('etat_serveur_wifi')).result, '{"actif":false,"ip":"127.0.0.1","port":47820,"revision":1,"sessions":[],"url_base":""}');

  const started = await h.call('demarrer_serveur_wifi', { port: 0, snapshotJson: JSON.stringify(snapshot()) });
  assert.equal(started.ok, true, started.error);
  assert.equal(typeof started.result, 'string');
  const status = JSON.parse(started.result);
  assert.deepEqual(Object.keys(status), ['actif', 'ip', 'port', 'revision', 'sessions', 'url_base']);
  assert.equal(status.actif, true);
  assert.match(status.ip, /^\d+\.\d+\.\d+\.\d+$/);
  assert.ok(!status.ip.startsWith('169.254'));
  assert.equal(status.url_base, `http://${status.ip}:${status.port}`);
  const port = status.port;

  // The page for collaborators' browsers comes from the embedded set, marked.
  const page = await httpRequest(port, 'GET', '/rejoindre-equipe?invite=654321');
  assert.equal(page.status, 200);
  assert.equal(page.headers['content-type'], 'text/html; charset=utf-8');
  assert.equal(page.headers['cache-control'], 'no-store');
  assert.match(page.text, /<meta name="kovari-wifi-host" content="1" \/><\/head>/);
  assert.equal(page.text.split('kovari-wifi-host').length, 2);
  const icon = await httpRequest(port, 'GET', '/icon-512.png');
  const logo = await httpRequest(port, 'GET', '/medias/logos/logo-trelix-512.png');
  assert.equal(icon.status, 200);
  assert.equal(icon.headers['content-type'], 'image/png');
  assert.ok(icon.raw.equals(logo.raw));
  assert.equal((await httpRequest(port, 'GET', '/assets/absent-123.js')).text, 'Not Found');
  const put = await httpRequest(port, 'PUT', '/api/wifi/login');
  assert.equal(put.status, 405);
  assert.equal(put.message, 'Method Not Allowed');

  const info = await httpRequest(port, 'GET', '/api/wifi/info', { headers: { Accept: 'application/json' } });
  assert.equal(info.text, `{"app_nom":"KOVARI Trelix","app_version":"1.0.1","mode_principal":true,"revision":${status.revision},"structure_nom":"Atelier Élec Brazza"}`);

  // Join, then first-access login with the hashes the device computes.
  const joined = await httpRequest(port, 'POST', '/api/wifi/rejoindre', { body: { code: '654321', device_label: 'x' } });
  assert.equal(joined.json.premier_acces, true);
  assert.equal(joined.json.sel_hex, salt);
  const newSalt = randomBytes(16).toString('hex');
  const wrong = await httpRequest(port, 'POST', '/api/wifi/login', { body: { identifiant: 'ALINE', pin_hash_hex: hash('000000'), mot_de_passe_hash_hex: passwordHash } });
  assert.equal(wrong.status, 401);
  assert.equal(wrong.message, 'Unauthorized');
  assert.equal(wrong.text, '{"erreur":"Code PIN incorrect.","ok":false}');
  const login = await httpRequest(port, 'POST', '/api/wifi/login', {
    body: {
      identifiant: ' Aline ', pin_hash_hex: pinHash, mot_de_passe_hash_hex: passwordHash, code_invite: '654321',
      nouveau_sel_hex: newSalt, nouveau_pin_hash_hex: 'a'.repeat(64), nouveau_mdp_hash_hex: 'b'.repeat(64),
      device_label: 'Téléphone / Tablette Android',
    },
  });
  assert.equal(login.status, 200, login.text);
  const token = login.json.token;
  assert.match(token, /^[0-9a-f]{64}$/);
  assert.deepEqual(login.json.compte, {
    id: 'c-op', identifiant: 'aline', nom_complet: 'Aline K.', role: 'operateur', actif: true, premier_acces: false, telephone_whatsapp: '+242 06',
  });

  const change = {
    op_uuid: '6f1c1c9e-1111-4aaa-8bbb-000000000001', type: 'upsert', table: 'fiches_reparations',
    record: { id: 'r1', appareil: 'Téléviseur 55"', version_enregistrement: 3 }, base_version: 2, force: false, cree_le: new Date().toISOString(),
  };
  const mutated = await httpRequest(port, 'POST', '/api/wifi/mutate', { body: change, token });
  assert.equal(mutated.status, 200, mutated.text);
  assert.equal(mutated.json.record.version_enregistrement, 3);
  assert.equal(mutated.json.record.cree_le, '2026-03-01T08:00:00.000Z');

  // The owner collects: the change, the personalised account, the consumed invitation.
  const pulled = JSON.parse((await h.call('tirer_mutations_wifi')).result);
  assert.equal(pulled.mutations.length, 1);
  assert.equal(pulled.mutations[0].utilisateur, 'aline');
  assert.equal(pulled.comptes_maj[1].sel_hex, newSalt);
  assert.equal(pulled.invitations_maj[0].statut, 'consommee');
  assert.equal(pulled.sessions.length, 1);
  const handle = pulled.sessions[0].token;
  assert.notEqual(handle, token, 'the owner sees a revocation handle, not the credential');

  const stateFile = path.join(data.kovariDir, 'com.kovari.trelix', 'wifi_state.json');
  const saved = readFileSync(stateFile, 'utf8');
  assert.ok(saved.startsWith('{"applied_op_uuids":["6f1c1c9e-1111-4aaa-8bbb-000000000001"],"comptes_jeton":1,"comptes_maj":['));
  assert.ok(!saved.includes(token));

  const pushed = await h.call('maj_snapshot_wifi', { snapshotJson: '{"tables":' });
  assert.match(pushed.error, /^Snapshot JSON invalide : /);
  const republished = JSON.parse((await h.call('maj_snapshot_wifi', { snapshotJson: JSON.stringify(snapshot()) })).result);
  assert.deepEqual(Object.keys(republished), ['ok', 'revision']);

  // The owner revokes the device with the handle from the status record.
  assert.deepEqual(await h.call('revoquer_session_wifi', { token: handle }), { ok: true, result: null });
  const refused = await httpRequest(port, 'GET', '/api/wifi/snapshot', { token });
  assert.equal(refused.status, 401);
  assert.equal(refused.json.erreur, 'Session révoquée par le Propriétaire.');

  assert.deepEqual(await h.call('arreter_serveur_wifi'), { ok: true, result: null });
  const stopped = JSON.parse((await h.call('etat_serveur_wifi')).result);
  assert.equal(stopped.actif, false);
  assert.equal(stopped.url_base, '');
  assert.equal(stopped.port, port);
  await assert.rejects(httpRequest(port, 'GET', '/api/wifi/info'));
});

test('guessing invitation codes or a PIN is refused after ten failures, and nothing of it is saved', async (t) => {
  const home = mkdtempSync(path.join(tmpdir(), 'kovari-lan-limits-'));
  const data = dataPlace(home);
  const h = new Harness({ PATH: process.env.PATH, ...data.env });
  t.after(async () => {
    await h.close();
    rmSync(home, { recursive: true, force: true });
  });
  const started = await h.call('demarrer_serveur_wifi', { port: 0, snapshotJson: JSON.stringify(snapshot()) });
  const { port } = JSON.parse(started.result);
  const tooMany = '{"erreur":"Trop de tentatives. Réessayez dans quelques minutes.","ok":false}';

  for (let i = 0; i < 10; i += 1) {
    const guess = await httpRequest(port, 'POST', '/api/wifi/rejoindre', { body: { code: String(100000 + i) } });
    assert.equal(guess.status, 404);
  }
  const joined = await httpRequest(port, 'POST', '/api/wifi/rejoindre', { body: { code: '654321' } });
  assert.equal(joined.status, 429);
  assert.equal(joined.message, 'Too Many Requests');
  assert.equal(joined.headers['content-type'], 'application/json; charset=utf-8');
  assert.equal(joined.text, tooMany);

  const wrongPin = { identifiant: 'aline', pin_hash_hex: hash('111111'), mot_de_passe_hash_hex: passwordHash };
  for (let i = 0; i < 10; i += 1) assert.equal((await httpRequest(port, 'POST', '/api/wifi/login', { body: wrongPin })).status, 401);
  const right = { identifiant: 'aline', pin_hash_hex: pinHash, mot_de_passe_hash_hex: passwordHash };
  const login = await httpRequest(port, 'POST', '/api/wifi/login', { body: right });
  assert.equal(login.status, 429);
  assert.equal(login.text, tooMany);

  // One device's failures void nothing; the owner's side sees no change.
  const pulled = JSON.parse((await h.call('tirer_mutations_wifi')).result);
  assert.equal(pulled.invitations_maj, null);
  assert.equal(existsSync(data.kovariDir), false, 'no state file for refusals');
});

// Windows always gives a program its local application data folder (the known folder
// does not depend on the environment), so there is no run without one under Wine.
test('without a home folder there is no state file, and sharing still works', { skip: underWine && 'Windows always has a local data folder' }, async (t) => {
  const scratch = mkdtempSync(path.join(tmpdir(), 'kovari-lan-nohome-'));
  const h = new Harness({ PATH: process.env.PATH, TMPDIR: scratch });
  t.after(async () => {
    await h.close();
    rmSync(scratch, { recursive: true, force: true });
  });
  const started = await h.call('demarrer_serveur_wifi', { port: 0, snapshotJson: JSON.stringify(snapshot({ comptes: [{ id: 'o', identifiant: 'p', actif: true, pin_hash_hex: pinHash, role: 'proprietaire' }] })) });
  const { port } = JSON.parse(started.result);
  const login = await httpRequest(port, 'POST', '/api/wifi/login', { body: { identifiant: 'p', pin_hash_hex: pinHash } });
  assert.equal(login.status, 200);
  assert.equal(existsSync(path.join(scratch, 'KOVARI')), false);
});
