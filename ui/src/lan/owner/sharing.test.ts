import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { clearAllTables, db, META_INVITATIONS, type Compte, type ModuleRecord } from '../../data/db';
import { verifyJournal } from '../../data/journal';
import { profilParDefaut } from '../../data/profile';
import { readTombstones, saveRecord } from '../../data/recordStore';
import { lireConflitsCollectes } from './pending';
import { PartageMaitre } from './sharing';
import { installerHote, retirerHote, type Hote } from './fakeHost.test-util';
import type { StatutLan } from './status';

const T = 'fiches_reparations';
function partage(opts: { invitations?: Record<string, unknown>[] } = {}) {
  const vu = { statuts: [] as StatutLan[], donnees: 0, comptes: 0, invitations: [] as unknown[], conflits: [] as unknown[] };
  const p = new PartageMaitre({
    utilisateur: () => 'patron',
    memoire: () => ({ profil: profilParDefaut(), invitations: opts.invitations ?? [] }),
    statutChange: (s) => vu.statuts.push(s),
    donneesChangees: () => void vu.donnees++,
    comptesChanges: () => void vu.comptes++,
    invitationsChangees: (l) => vu.invitations.push(l),
    conflits: (items) => vu.conflits.push(...items),
  });
  return { p, vu };
}

const upsert = (op: string, record: Record<string, unknown>, utilisateur?: string) => ({
  op_uuid: op,
  type: 'upsert',
  table: T,
  record: { version_enregistrement: 1, est_formation: false, est_exemple: false, ...record, op_uuid: op },
  ...(utilisateur ? { utilisateur } : {}),
});

const journal = async () => (await db.journal.orderBy('horodatage').toArray()).map((e) => [e.utilisateur, e.action, e.cible, e.details]);
const dernierSnapshot = (h: Hote) => h.snapshots[h.snapshots.length - 1] as { tables: Record<string, ModuleRecord[]>; comptes: Compte[] };

let hote: Hote;
beforeEach(async () => {
  await clearAllTables();
  hote = installerHote();
});
afterEach(() => retirerHote());

describe('starting and stopping the server', () => {
  it('starts with a snapshot, journals the address, stops and journals it', async () => {
    await saveRecord(T, { id: 'r1', nom_client: 'Awa' }, 'patron');
    const { p, vu } = partage();
    expect(await p.basculer()).toBe(
      "Partage Wi-Fi local actif sur http://192.168.1.20:47820. Vos collaborateurs peuvent scanner le QR Code ou ouvrir le lien d'invitation.",
    );
    expect(p.statut.actif).toBe(true);
    expect(hote.snapshots[0]).toMatchObject({ app_nom: 'KOVARI Trelix', tables: { [T]: [expect.objectContaining({ id: 'r1' })] } });
    // A change the server accepted just before the stop is stored, not left behind.
    hote.file = [upsert('op-9', { id: 'r9', nom_client: 'Juste avant' }, 'ama')];
    expect(await p.basculer()).toBe('Partage Wi-Fi local arrêté. Aucun appareil secondaire ne peut plus se connecter.');
    expect(await db.table(T).get('r9')).toMatchObject({ nom_client: 'Juste avant' });
    expect(p.statut).toEqual({ actif: false, ip: '127.0.0.1', port: 47820, url_base: '', sessions: [], revision: 0 });
    expect(vu.statuts.at(-1)).toEqual(p.statut);
    const j = await journal();
    expect(j.filter((e) => e[1].includes('WIFI'))).toEqual([
      ['patron', 'DEMARRAGE_WIFI_LOCAL', 'http://192.168.1.20:47820', 'actif'],
      ['patron', 'ARRET_WIFI_LOCAL', 'serveur_lan', 'arrete'],
    ]);
  });

  it('tells a browser preview to use the installed application, and reports a failed start', async () => {
    retirerHote();
    expect(await partage().p.basculer()).toMatch(/^Le serveur Wi-Fi local intégré s'exécute nativement/);
    installerHote().echecDemarrage = 'port occupé';
    expect(await partage().p.basculer()).toBe('Impossible de basculer le serveur Wi-Fi local : port occupé');
  });

  it('reads the state at start, and revokes a device with its journal entry', async () => {
    hote.actif = true;
    hote.sessions = [
      { token: 'abcdef0123456789', identifiant: 'ama', nom_complet: 'Ama K.', device_label: 'Android Chrome', role: 'operateur' },
      { token: 'ffff', identifiant: 'kofi', device_label: 'iPhone' },
    ];
    const { p } = partage();
    await p.lireEtat();
    expect(p.statut.actif).toBe(true);
    expect(p.statut.url_base).toBe('http://192.168.1.20:47820');
    expect(await p.revoquer(p.statut.sessions[0])).toBe('Appareil « ama (Android Chrome) » déconnecté et révoqué immédiatement.');
    expect(hote.revoques).toEqual(['abcdef0123456789']);
    expect(p.statut.sessions.map((s) => s.token)).toEqual(['ffff']);
    expect((await journal()).at(-1)).toEqual(['patron', 'REVOCATION_APPAREIL_WIFI', 'ama (Android Chrome)', 'abcdef0123']);
  });
});

describe('collecting and republishing', () => {
  it('stores each change through the record store under its collaborator, then pushes the result', async () => {
    await saveRecord(T, { id: 'r1', nom_client: 'Awa' }, 'patron');
    const { p, vu } = partage();
    await p.basculer();
    hote.file = [
      upsert('op-1', { id: 'r2', nom_client: 'Nouveau' }, 'ama'),
      upsert('op-2', { id: 'r1', nom_client: 'Awa modifiée', version_enregistrement: 2 }),
      { op_uuid: 'op-3', type: 'delete', table: T, id: 'r2', utilisateur: 'ama' },
      upsert('op-4', { id: 'r9' }, 'ama'),
      { op_uuid: 'op-5', type: 'upsert', table: 'table_inconnue', record: { id: 'z' } },
    ];
    await p.echanger();
    const r1 = await db.table(T).get('r1');
    expect(r1).toMatchObject({ nom_client: 'Awa modifiée', version_enregistrement: 2, op_uuid: 'op-2', est_formation: false });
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
    expect(vu.donnees).toBe(1);
    expect(dernierSnapshot(hote).tables[T].map((r) => r.id).sort()).toEqual(['r1', 'r9']);

    // The same change collected again (sent twice by a phone) is applied once.
    hote.file = [upsert('op-2', { id: 'r1', nom_client: 'Awa modifiée', version_enregistrement: 3 })];
    await p.echanger();
    expect((await db.table(T).get('r1')).version_enregistrement).toBe(2);
  });

  it("raises a conflict instead of laying a collaborator's change over an owner's edit made since the push", async () => {
    await saveRecord(T, { id: 'r1', nom_client: 'Awa', panne: 'Écran noir' }, 'patron');
    const { p, vu } = partage();
    await p.basculer();
    // The owner edits r1; before the next push, a collaborator's edit of the pushed version arrives.
    await saveRecord(T, { id: 'r1', panne: 'Écran noir, alimentation changée' }, 'patron');
    hote.file = [upsert('op-c', { id: 'r1', nom_client: 'Awa', panne: 'Écran noir', statut: 'Terminé', version_enregistrement: 2 }, 'ama')];
    await p.echanger();

    const stockee = await db.table(T).get('r1');
    expect(stockee).toMatchObject({ panne: 'Écran noir, alimentation changée', version_enregistrement: 2 });
    expect(stockee.statut).toBeUndefined();
    const attendu = {
      table: T,
      id: 'r1',
      source: 'wifi-collecte',
      utilisateur: 'ama',
      local: expect.objectContaining({ panne: 'Écran noir, alimentation changée' }),
      distant: expect.objectContaining({ statut: 'Terminé', op_uuid: 'op-c' }),
    };
    expect(vu.conflits).toEqual([attendu]);
    // Kept in the store until the owner settles it, since the server no longer holds the change.
    expect(await lireConflitsCollectes()).toEqual([attendu]);
    // The owner's version is what collaborators see next.
    expect(dernierSnapshot(hote).tables[T][0]).toMatchObject({ panne: 'Écran noir, alimentation changée' });

    // A later collaborator change based on that pushed version goes in normally.
    hote.file = [upsert('op-d', { id: 'r1', nom_client: 'Awa B.', version_enregistrement: 3 }, 'ama')];
    await p.echanger();
    expect(await db.table(T).get('r1')).toMatchObject({ nom_client: 'Awa B.', panne: 'Écran noir, alimentation changée', version_enregistrement: 3 });
    expect(vu.conflits).toHaveLength(1);
  });

  it('keeps an owner-edited record when a collaborator deleted the version pushed before', async () => {
    await saveRecord(T, { id: 'r1', nom_client: 'Awa' }, 'patron');
    const { p } = partage();
    await p.basculer();
    await saveRecord(T, { id: 'r1', nom_client: 'Awa (payé)' }, 'patron');
    hote.file = [{ op_uuid: 'op-x', type: 'delete', table: T, id: 'r1', utilisateur: 'ama' }];
    await p.echanger();
    expect(await db.table(T).get('r1')).toMatchObject({ nom_client: 'Awa (payé)' });
  });

  it("takes from the server's stale accounts and invitations only what the server changed", async () => {
    const base = { nom_affiche: '', role: 'operateur', cree_le: '', premier_acces: true, sel_hex: '0'.repeat(32), pin_hash_hex: '1'.repeat(64), mot_de_passe_hash_hex: '2'.repeat(64) };
    const ama = { ...base, id: 'c-ama', identifiant: 'ama', nom_complet: 'Ama', actif: true } as Compte;
    const kofi = { ...base, id: 'c-kofi', identifiant: 'kofi', nom_complet: 'Kofi', actif: true } as Compte;
    await db.comptes.bulkPut([ama, kofi]);
    const inv = { code: '123456', collaborateur_id: 'c-ama', cree_le: '2026-12-13T10:00:00.000Z', expire_le: '2026-12-13T10:15:00.000Z', statut: 'active' };
    await db.meta.put({ cle: META_INVITATIONS, valeur: [inv] });
    const { p, vu } = partage();
    await p.basculer();

    // Since the push: the owner revoked kofi and invited kofi's replacement. Meanwhile ama
    // joined and personalised on the server, whose lists predate both owner changes.
    await db.comptes.put({ ...kofi, actif: false });
    const nouvelle = { ...inv, code: '654321', collaborateur_id: 'c-yao', cree_le: '2026-12-13T10:01:00.000Z' };
    await db.meta.put({ cle: META_INVITATIONS, valeur: [nouvelle, inv] });
    hote.comptes_maj = [
      { ...ama, premier_acces: false, sel_hex: 'a'.repeat(32), pin_hash_hex: 'b'.repeat(64), mot_de_passe_hash_hex: 'c'.repeat(64) },
      kofi,
    ];
    hote.invitations_maj = [{ ...inv, statut: 'consommee', expire_le_ms: 1 }];
    await p.echanger();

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
    expect(vu.comptes).toBe(1);
    expect(vu.invitations).toHaveLength(1);
    // The next snapshot carries the revocation, so the server refuses kofi.
    expect(dernierSnapshot(hote).comptes.find((c) => c.id === 'c-kofi')).toMatchObject({ actif: false });
  });

  it('keeps collected changes the store refused and stores them, in order, at the next cycle', async () => {
    const { p } = partage();
    await p.basculer();
    hote.file = [upsert('op-1', { id: 'r1', nom_client: 'Un' }, 'ama'), upsert('op-2', { id: 'r2', nom_client: 'Deux' }, 'ama')];
    // The first journal write fails (a full disk, a closing database): that save is undone.
    const ajout = vi.spyOn(db.journal, 'add').mockRejectedValueOnce(new Error('QuotaExceededError'));
    await p.echanger();
    expect(await db.table(T).count()).toBe(0);
    ajout.mockRestore();
    await p.echanger();
    expect((await db.table(T).toArray()).map((r) => [r.id, r.nom_client])).toEqual([
      ['r1', 'Un'],
      ['r2', 'Deux'],
    ]);
    expect((await journal()).filter((e) => e[1] === 'CREATION').map((e) => e[2])).toEqual([`${T}:r1`, `${T}:r2`]);
  });

  it('runs one exchange at a time, runs again when asked meanwhile, and stays silent on failure', async () => {
    const { p } = partage();
    await p.basculer();
    const avant = hote.snapshots.length;
    await Promise.all([p.echanger(), p.echanger(), p.echanger()]);
    // The first runs; the two asked while it ran make one more.
    expect(hote.snapshots.length - avant).toBe(2);
    hote.echecCollecte = true;
    await expect(p.echanger()).resolves.toBeUndefined();
  });
});
