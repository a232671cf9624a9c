import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { clearAllTables, db, META_INVITATIONS, type Account, type ModuleRecord } from '../../data/db';
import { verifyJournal } from '../../data/journal';
import { defaultProfile } from '../../data/profile';
import { deleteRecords, readTombstones, saveRecord } from '../../data/recordStore';
import { readCollectedConflicts } from './pending';
import { OwnerSharing } from './sharing';
import { installHost, removeHost, type Host } from './fakeHost.test-util';
import type { LanStatus } from './status';

const T = 'fiches_reparations';
const open: OwnerSharing[] = [];
function sharing(opts: { invitations?: Record<string, unknown>[] } = {}) {
  const seen = { statuts: [] as LanStatus[], comptes: 0, invitations: [] as unknown[], conflits: [] as unknown[] };
  const p = new OwnerSharing({
    user: () => 'patron',
    memory: () => ({ profil: defaultProfile(), invitations: opts.invitations ?? [] }),
    statusChanged: (s) => seen.statuts.push(s),
    accountsChanged: () => void seen.comptes++,
    invitationsChanged: (l) => seen.invitations.push(l),
    conflicts: (items) => seen.conflits.push(...items),
  });
  open.push(p);
  return { p, vu: seen };
}

const upsert = (op: string, record: Record<string, unknown>, user?: string): Parameters<Host['accept']>[0] => ({
  op_uuid: op,
  type: 'upsert',
  table: T,
  record: { version_enregistrement: 1, est_formation: false, est_exemple: false, ...record, op_uuid: op },
  ...(user ? { utilisateur: user } : {}),
});

const journal = async () =>
  (await db.journal.orderBy('horodatage').toArray()).map((e) => [e.utilisateur, e.action, e.cible, e.details]);
const lastSnapshot = (h: Host) =>
  h.snapshots[h.snapshots.length - 1] as { tables: Record<string, ModuleRecord[]>; comptes: Account[] };

let host: Host;
beforeEach(async () => {
  await clearAllTables();
  host = installHost();
});
afterEach(async () => {
  // An exchange still under way would talk to the next test's host.
  await Promise.all(open.splice(0).map((p) => p.detach()));
  removeHost();
});

describe('starting and stopping the server', () => {
  it('starts with a snapshot, journals the address, stops and journals it', async () => {
    await saveRecord(T, { id: 'r1', nom_client: 'Awa' }, 'patron');
    const { p, vu: seen } = sharing();
    expect(await p.toggle()).toBe(
      "Partage Wi-Fi local actif sur http://192.168.1.20:47820. Vos collaborateurs peuvent scanner le QR Code ou ouvrir le lien d'invitation.",
    );
    expect(p.statut.actif).toBe(true);
    expect(host.snapshots[0]).toMatchObject({
      app_nom: 'KOVARI Trelix',
      tables: { [T]: [expect.objectContaining({ id: 'r1' })] },
    });
    // A change the server accepted just before the stop is stored, not left behind.
    host.accept(upsert('op-9', { id: 'r9', nom_client: 'Juste avant' }, 'ama'));
    expect(await p.toggle()).toBe('Partage Wi-Fi local arrêté. Aucun appareil secondaire ne peut plus se connecter.');
    expect(await db.table(T).get('r9')).toMatchObject({ nom_client: 'Juste avant' });
    expect(host.file).toEqual([]);
    expect(p.statut).toEqual({ actif: false, ip: '127.0.0.1', port: 47820, url_base: '', sessions: [], revision: 0 });
    expect(seen.statuts.at(-1)).toEqual(p.statut);
    const j = await journal();
    expect(j.filter((e) => e[1].includes('WIFI'))).toEqual([
      ['patron', 'DEMARRAGE_WIFI_LOCAL', 'http://192.168.1.20:47820', 'actif'],
      ['patron', 'ARRET_WIFI_LOCAL', 'serveur_lan', 'arrete'],
    ]);
  });

  it('tells a browser preview to use the installed application, and reports a failed start', async () => {
    removeHost();
    expect(await sharing().p.toggle()).toMatch(/^Le serveur Wi-Fi local intégré s'exécute nativement/);
    installHost().echecDemarrage = 'port occupé';
    expect(await sharing().p.toggle()).toBe('Impossible de basculer le serveur Wi-Fi local : port occupé');
  });

  it('reads the state at start, and revokes a device with its journal entry', async () => {
    host.actif = true;
    host.sessions = [
      {
        token: 'abcdef0123456789',
        identifiant: 'ama',
        nom_complet: 'Ama K.',
        device_label: 'Android Chrome',
        role: 'operateur',
      },
      { token: 'ffff', identifiant: 'kofi', device_label: 'iPhone' },
    ];
    const { p } = sharing();
    await p.readState();
    expect(p.statut.actif).toBe(true);
    expect(p.statut.url_base).toBe('http://192.168.1.20:47820');
    expect(await p.revoke(p.statut.sessions[0])).toBe(
      'Appareil « ama (Android Chrome) » déconnecté et révoqué immédiatement.',
    );
    expect(host.revoques).toEqual(['abcdef0123456789']);
    expect(p.statut.sessions.map((s) => s.token)).toEqual(['ffff']);
    expect((await journal()).at(-1)).toEqual([
      'patron',
      'REVOCATION_APPAREIL_WIFI',
      'ama (Android Chrome)',
      'abcdef0123',
    ]);
  });
});

describe('collecting and republishing', () => {
  it('stores each change through the record store under its collaborator, confirms it, then pushes the result', async () => {
    await saveRecord(T, { id: 'r1', nom_client: 'Awa' }, 'patron');
    const { p } = sharing();
    await p.toggle();
    host.accept(upsert('op-1', { id: 'r2', nom_client: 'Nouveau' }, 'ama'));
    host.accept(upsert('op-2', { id: 'r1', nom_client: 'Awa modifiée', version_enregistrement: 2 }));
    host.accept({ op_uuid: 'op-3', type: 'delete', table: T, id: 'r2', utilisateur: 'ama' });
    host.accept(upsert('op-4', { id: 'r9' }, 'ama'));
    host.accept({ op_uuid: 'op-5', type: 'upsert', table: 'table_inconnue', record: { id: 'z' } });
    await p.exchange();
    const r1 = await db.table(T).get('r1');
    expect(r1).toMatchObject({
      nom_client: 'Awa modifiée',
      version_enregistrement: 2,
      op_uuid: 'op-2',
      est_formation: false,
    });
    expect(await db.table(T).get('r2')).toBeUndefined();
    expect(await db.table(T).get('r9')).toMatchObject({ version_enregistrement: 1, op_uuid: 'op-4' });
    expect((await readTombstones()).map((t) => [t.id, t.deleted_by])).toEqual([['r2', 'ama']]);
    expect((await journal()).slice(-4)).toEqual([
      ['ama', 'CREATION', `${T}:r2`, 'version=1'],
      ['collab_wifi', 'MODIFICATION', `${T}:r1`, 'version=2'],
      ['ama', 'SUPPRESSION_GROUPEE', T, 'nb=1'],
      ['ama', 'CREATION', `${T}:r9`, 'version=1'],
    ]);
    expect((await verifyJournal()).intact).toBe(true);
    // Every change handled is confirmed to the host, which forgets it only then.
    expect(host.confirmations.at(-1)?.op_uuids).toEqual(['op-1', 'op-2', 'op-3', 'op-4', 'op-5']);
    expect(host.file).toEqual([]);
    expect(
      lastSnapshot(host)
        .tables[T].map((r) => r.id)
        .sort(),
    ).toEqual(['r1', 'r9']);

    // The same change handed over again (a crash before the host heard the confirmation) is applied once.
    host.file = [
      {
        ...upsert('op-2', { id: 'r1', nom_client: 'Awa modifiée', version_enregistrement: 3 }),
        base_op_uuid: 'ailleurs',
        base_version: 1,
      },
    ];
    await p.exchange();
    expect((await db.table(T).get('r1')).version_enregistrement).toBe(2);
    expect(host.file).toEqual([]);
  });

  it("raises a conflict instead of laying a collaborator's change over an owner's edit made since the server's copy", async () => {
    await saveRecord(T, { id: 'r1', nom_client: 'Awa', panne: 'Écran noir' }, 'patron');
    const { p, vu: seen } = sharing();
    await p.toggle();
    // The owner edits r1; before the next push, a collaborator's edit of the pushed version arrives.
    await saveRecord(T, { id: 'r1', panne: 'Écran noir, alimentation changée' }, 'patron');
    host.accept(
      upsert(
        'op-c',
        { id: 'r1', nom_client: 'Awa', panne: 'Écran noir', statut: 'Terminé', version_enregistrement: 2 },
        'ama',
      ),
    );
    await p.exchange();

    const stored = await db.table(T).get('r1');
    expect(stored).toMatchObject({ panne: 'Écran noir, alimentation changée', version_enregistrement: 2 });
    expect(stored.statut).toBeUndefined();
    const expected = {
      table: T,
      id: 'r1',
      source: 'wifi-collecte',
      utilisateur: 'ama',
      local: expect.objectContaining({ panne: 'Écran noir, alimentation changée' }),
      distant: expect.objectContaining({ statut: 'Terminé', op_uuid: 'op-c' }),
    };
    expect(seen.conflits).toEqual([expected]);
    // Kept in the store until the owner settles it; the host may forget the change.
    expect(await readCollectedConflicts()).toEqual([expected]);
    expect(host.file).toEqual([]);
    // The owner's version is what collaborators see next.
    expect(lastSnapshot(host).tables[T][0]).toMatchObject({ panne: 'Écran noir, alimentation changée' });

    // A later collaborator change based on that pushed version goes in normally.
    host.accept(upsert('op-d', { id: 'r1', nom_client: 'Awa B.', version_enregistrement: 3 }, 'ama'));
    await p.exchange();
    expect(await db.table(T).get('r1')).toMatchObject({ nom_client: 'Awa B.', version_enregistrement: 3 });
    expect(seen.conflits).toHaveLength(1);
  });

  it('a change the server accepted between a collection and the next push meets the copy it was made on', async () => {
    await saveRecord(T, { id: 'r1', nom_client: 'Awa' }, 'patron');
    const { p, vu: seen } = sharing();
    await p.toggle();
    await saveRecord(T, { id: 'r1', nom_client: 'Awa (payé)' }, 'patron');
    // Accepted against the old copy while the owner's cycle is between its collection and its push.
    host.avantSnapshot = () => host.accept(upsert('op-t', { id: 'r1', nom_client: 'Awa (téléphone)' }, 'ama'));
    // The push comes from the store's announcement of the save or from the next cycle, whichever runs first.
    for (let i = 0; i < 5 && (host.avantSnapshot !== null || host.file.length > 0); i++) {
      await new Promise((ok) => setTimeout(ok, 0));
      await p.exchange();
    }
    await p.exchange();
    expect(host.avantSnapshot).toBeNull();
    expect(host.file).toEqual([]);
    expect(await db.table(T).get('r1')).toMatchObject({ nom_client: 'Awa (payé)' });
    expect(seen.conflits).toEqual([
      expect.objectContaining({ id: 'r1', distant: expect.objectContaining({ nom_client: 'Awa (téléphone)' }) }),
    ]);
    // The owner's records were pushed before the collection, yet the server's copy had the
    // phone's change laid over them: it is pushed again, and collaborators see the owner's.
    expect(host.copy(T)).toEqual([expect.objectContaining({ nom_client: 'Awa (payé)' })]);
  });

  it.each([
    [
      'an edit of a record the owner deleted',
      () => upsert('op-e', { id: 'r1', nom_client: 'Awa (téléphone)' }, 'ama'),
      'local',
    ],
    [
      'a deletion of a record the owner edited',
      () => ({ op_uuid: 'op-x', type: 'delete', table: T, id: 'r1', utilisateur: 'ama' }),
      'distant',
    ],
  ] as const)('%s is a conflict, not a silent choice', async (_name, change, deleted) => {
    await saveRecord(T, { id: 'r1', nom_client: 'Awa' }, 'patron');
    const { p, vu: seen } = sharing();
    await p.toggle();
    if (deleted === 'local') await deleteRecords(T, ['r1'], 'patron');
    else await saveRecord(T, { id: 'r1', nom_client: 'Awa (payé)' }, 'patron');
    host.accept(change());
    await p.exchange();
    expect(seen.conflits).toEqual([expect.objectContaining({ id: 'r1', source: 'wifi-collecte', supprime: deleted })]);
    if (deleted === 'local') {
      expect(await db.table(T).get('r1')).toBeUndefined();
      expect((await readTombstones()).map((t) => t.id)).toEqual(['r1']);
    } else expect(await db.table(T).get('r1')).toMatchObject({ nom_client: 'Awa (payé)' });
  });

  it("takes from the server's stale accounts and invitations only what the server changed, and confirms them once stored", async () => {
    const base = {
      nom_affiche: '',
      role: 'operateur',
      cree_le: '',
      premier_acces: true,
      sel_hex: '0'.repeat(32),
      pin_hash_hex: '1'.repeat(64),
      mot_de_passe_hash_hex: '2'.repeat(64),
    };
    const ama = { ...base, id: 'c-ama', identifiant: 'ama', nom_complet: 'Ama', actif: true } as Account;
    const kofi = { ...base, id: 'c-kofi', identifiant: 'kofi', nom_complet: 'Kofi', actif: true } as Account;
    await db.comptes.bulkPut([ama, kofi]);
    const invitation = {
      code: '123456',
      collaborateur_id: 'c-ama',
      cree_le: '2026-12-13T10:00:00.000Z',
      expire_le: '2026-12-13T10:15:00.000Z',
      statut: 'active',
    };
    await db.meta.put({ cle: META_INVITATIONS, valeur: [invitation] });
    const { p, vu: seen } = sharing();
    await p.toggle();

    // Since the push: the owner revoked kofi and invited kofi's replacement. Meanwhile ama
    // joined and personalised on the server, whose lists predate both owner changes.
    await db.comptes.put({ ...kofi, actif: false });
    const fresh = { ...invitation, code: '654321', collaborateur_id: 'c-yao', cree_le: '2026-12-13T10:01:00.000Z' };
    await db.meta.put({ cle: META_INVITATIONS, valeur: [fresh, invitation] });
    host.comptes_maj = [
      {
        ...ama,
        premier_acces: false,
        sel_hex: 'a'.repeat(32),
        pin_hash_hex: 'b'.repeat(64),
        mot_de_passe_hash_hex: 'c'.repeat(64),
      },
      kofi,
    ];
    host.comptes_jeton = 4;
    host.invitations_maj = [{ ...invitation, statut: 'consommee', expire_le_ms: 1 }];
    host.invitations_jeton = 2;
    await p.exchange();

    expect(await db.comptes.get('c-kofi')).toMatchObject({ actif: false });
    expect(await db.comptes.get('c-ama')).toEqual({
      ...ama,
      premier_acces: false,
      sel_hex: 'a'.repeat(32),
      pin_hash_hex: 'b'.repeat(64),
      mot_de_passe_hash_hex: 'c'.repeat(64),
    });
    const invitations = (await db.meta.get(META_INVITATIONS))!.valeur as { code: string; statut: string }[];
    expect(invitations.map((i) => [i.code, i.statut])).toEqual([
      ['654321', 'active'],
      ['123456', 'consommee'],
    ]);
    expect(seen.comptes).toBe(1);
    expect(seen.invitations).toHaveLength(1);
    expect(host.confirmations.at(-1)).toMatchObject({ comptes_jeton: 4, invitations_jeton: 2 });
    // The next snapshot carries the revocation, so the server refuses kofi.
    expect(lastSnapshot(host).comptes.find((c) => c.id === 'c-kofi')).toMatchObject({ actif: false });
  });

  it('leaves accounts the store refused with the host, which hands them over again', async () => {
    const ama = {
      nom_affiche: '',
      role: 'operateur',
      cree_le: '',
      premier_acces: true,
      sel_hex: '0'.repeat(32),
      pin_hash_hex: '1'.repeat(64),
      id: 'c-ama',
      identifiant: 'ama',
      nom_complet: 'Ama',
      actif: true,
    } as Account;
    await db.comptes.put(ama);
    const { p } = sharing();
    await p.toggle();
    host.comptes_maj = [{ ...ama, premier_acces: false, sel_hex: 'a'.repeat(32), pin_hash_hex: 'b'.repeat(64) }];
    host.comptes_jeton = 1;
    const writing = vi.spyOn(db.comptes, 'bulkPut').mockRejectedValueOnce(new Error('QuotaExceededError'));
    await p.exchange();
    writing.mockRestore();
    expect(host.comptes_maj).not.toBeNull();
    // A push meanwhile must not bring back the first-access hashes to the server: the host keeps its own.
    await p.exchange();
    expect(await db.comptes.get('c-ama')).toMatchObject({ premier_acces: false, pin_hash_hex: 'b'.repeat(64) });
    expect(host.comptes_maj).toBeNull();
  });

  it('leaves collected changes the store refused with the host and stores them, in order, at the next cycle', async () => {
    const { p } = sharing();
    await p.toggle();
    host.accept(upsert('op-1', { id: 'r1', nom_client: 'Un' }, 'ama'));
    host.accept(upsert('op-2', { id: 'r2', nom_client: 'Deux' }, 'ama'));
    // The first journal write fails (a full disk, a closing database): that save is undone.
    const added = vi.spyOn(db.journal, 'add').mockRejectedValue(new Error('QuotaExceededError'));
    await p.exchange();
    expect(await db.table(T).count()).toBe(0);
    expect(host.file.map((e) => e.op_uuid)).toEqual(['op-1', 'op-2']);
    added.mockRestore();
    await p.exchange();
    expect((await db.table(T).toArray()).map((r) => [r.id, r.nom_client])).toEqual([
      ['r1', 'Un'],
      ['r2', 'Deux'],
    ]);
    expect((await journal()).filter((e) => e[1] === 'CREATION').map((e) => e[2])).toEqual([`${T}:r1`, `${T}:r2`]);
    expect(host.file).toEqual([]);
  });

  it('pushes only what changed: an idle owner pushes nothing, a write is pushed at once', async () => {
    await saveRecord(T, { id: 'r1', nom_client: 'Awa' }, 'patron');
    const { p } = sharing();
    await p.toggle();
    const before = host.snapshots.length;
    await Promise.all([p.exchange(), p.exchange(), p.exchange()]);
    await p.exchange();
    expect(host.snapshots.length).toBe(before);
    // The store announces the write; the sharing pushes it without being told,
    // and only it: the other records stay as the server holds them.
    await saveRecord(T, { id: 'r2', nom_client: 'Kofi' }, 'patron');
    await vi.waitFor(() => expect(host.snapshots.length).toBe(before + 1));
    expect(
      lastSnapshot(host)
        .tables[T].map((r) => r.id)
        .sort(),
    ).toEqual(['r1', 'r2']);
    expect(host.changements.at(-1)?.tables).toEqual({
      [T]: { poser: [expect.objectContaining({ id: 'r2' })], retirer: [] },
    });
    await deleteRecords(T, ['r1'], 'patron');
    await vi.waitFor(() => expect(host.snapshots.length).toBe(before + 2));
    expect(host.changements.at(-1)?.tables).toEqual({ [T]: { poser: [], retirer: ['r1'] } });
    expect(lastSnapshot(host).tables[T].map((r) => r.id)).toEqual(['r2']);
  });

  it('runs one exchange at a time, runs again when asked meanwhile, and stays silent on failure', async () => {
    const { p } = sharing();
    await p.toggle();
    await p.exchange();
    const before = host.collectes;
    await Promise.all([p.exchange(), p.exchange(), p.exchange()]);
    // The first runs; the two asked while it ran make one more.
    expect(host.collectes - before).toBe(2);
    host.echecCollecte = true;
    await expect(p.exchange()).resolves.toBeUndefined();
  });

  it('a closed window stays closed: an exchange ending after it neither listens, collects nor pushes again', async () => {
    const { p, vu: seen } = sharing();
    await p.toggle();
    // The exchange under way at the close sees new sessions, which sets the status again.
    host.sessions = [{ token: 'h1', compte_id: 'c-1', identifiant: 'ama' }];
    const cycle = p.exchange();
    await p.detach();
    await cycle;
    const [collections, snapshots] = [host.collectes, host.snapshots.length];
    host.accept(upsert('op-1', { id: 'r1', nom_client: 'Un' }, 'ama'));
    await saveRecord(T, { id: 'r2', nom_client: 'Deux' }, 'patron');
    await p.exchange();
    await new Promise((ok) => setTimeout(ok, 20));
    expect([host.collectes, host.snapshots.length]).toEqual([collections, snapshots]);
    expect(host.file).toHaveLength(1);
    expect(seen.conflits).toEqual([]);
  });

  it('stopping waits for the cycle under way, then stores what is left', async () => {
    const { p } = sharing();
    await p.toggle();
    host.accept(upsert('op-1', { id: 'r1', nom_client: 'Un' }, 'ama'));
    const cycle = p.exchange();
    host.accept(upsert('op-2', { id: 'r2', nom_client: 'Deux' }, 'ama'));
    await p.toggle();
    await cycle;
    expect((await db.table(T).toArray()).map((r) => r.id).sort()).toEqual(['r1', 'r2']);
    expect(host.file).toEqual([]);
  });
});
