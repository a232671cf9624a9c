import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { MODULES } from '../data/catalogue';
import { KovariDatabase, META_TOMBSTONES, type ModuleRecord } from '../data/db';
import { deleteRecords, loadExampleRecords, readTombstones, saveRecord } from '../data/recordStore';
import { resolveConflictLocally } from './conflicts';
import {
  buildPacket,
  checkPacket,
  createPacketFile,
  deviceIdentifier,
  exportNotice,
  importNotice,
  importPacketText,
  PacketInvalidError,
  packetFileName,
} from './packet';
import { mergePacketTable, sameContent } from './packetMerge';

const T = 'fiches_reparations';
const U = 'proprietaire';

const rec = (id: string, version: number, extra: Record<string, unknown> = {}): ModuleRecord => ({
  id,
  op_uuid: `op-${id}-${version}`,
  version_enregistrement: version,
  cree_le: '2026-01-01T00:00:00.000Z',
  modifie_le: `2026-01-0${Math.min(version, 9)}T00:00:00.000Z`,
  est_exemple: false,
  est_formation: false,
  ...extra,
});

describe('packet table merge', () => {
  const local = [
    rec('same', 2, { nom_client: 'A' }),
    rec('older', 2),
    rec('newer', 3),
    rec('diff', 2, { nom_client: 'A' }),
    rec('only-here', 1),
  ];

  it('sorts each packet record into added, replaced, conflict or nothing', () => {
    const packet = [
      rec('new', 1),
      rec('older', 3),
      rec('newer', 2, { nom_client: 'ignored' }),
      rec('diff', 2, { nom_client: 'B' }),
      { ...rec('same', 2, { nom_client: 'A' }), op_uuid: 'other-op', modifie_le: '2027-01-01T00:00:00.000Z' },
    ];
    const m = mergePacketTable(local, packet, T);
    expect(m.ajoutes.map((r) => r.id)).toEqual(['new']);
    expect(m.remplaces.map((r) => r.id)).toEqual(['older']);
    expect(m.conflits).toEqual([{ table: T, id: 'diff', local: local[3], distant: packet[3], source: 'paquet' }]);
  });

  it.each([
    ['only modifie_le and op_uuid differ', { modifie_le: 'x', op_uuid: 'y' }, true],
    ['a field value differs', { nom_client: 'B' }, false],
    ['a field present on one side only', { remarque: '' }, false],
    ['the example flag differs', { est_exemple: true }, false],
    ['a number against its text', { montant: '100' }, false],
  ])('compares content: %s', (_label, change, same) => {
    const a = rec('x', 2, { nom_client: 'A', montant: 100 });
    expect(sameContent(a, { ...a, ...change })).toBe(same);
  });

  it('counts a missing version as 1', () => {
    const { version_enregistrement: _v, ...bare } = rec('v', 1, { nom_client: 'A' });
    expect(mergePacketTable([rec('v', 1, { nom_client: 'B' })], [bare as ModuleRecord], T).conflits).toHaveLength(1);
    expect(mergePacketTable([rec('v', 2, { nom_client: 'B' })], [bare as ModuleRecord], T)).toEqual({
      ajoutes: [],
      remplaces: [],
      conflits: [],
    });
    expect(mergePacketTable([bare as ModuleRecord], [rec('v', 2)], T).remplaces).toHaveLength(1);
  });
});

describe('packet building and shape check', () => {
  it('keeps example records, leaves training records home, orders tables by catalogue', () => {
    const p = buildPacket(
      { [T]: [rec('real', 1), rec('ex', 1, { est_exemple: true }), rec('train', 1, { est_formation: true })] },
      [{ table: T, id: 'gone', deleted_at: 'x', deleted_by: 'u' }],
      'tlx-abcd1234',
      '2026-12-13T10:00:00.000Z',
    );
    expect(Object.keys(p)).toEqual(['version_format', 'appareil_emetteur', 'genere_le', 'tables', 'tombstones']);
    expect(Object.keys(p.tables)).toEqual(MODULES.map((m) => m.table));
    expect(p.tables[T].map((r) => r.id)).toEqual(['real', 'ex']);
    expect(p.tombstones).toHaveLength(1);
    expect(packetFileName(1796092272621)).toBe('sync-tlx-1796092272621.json');
  });

  it.each([
    ['an array', []],
    ['a number', 42],
    ['null', null],
    ['an object with neither tables nor tombstones', { version: 1, sel: [] }],
    ['tables as a list', { tables: [] }],
    ['tables null', { tables: null, tombstones: [] }],
    ['a module table that is not a list', { tables: { [T]: {} } }],
    ['a record without id', { tables: { [T]: [{ nom_client: 'x' }] } }],
    ['a record with an empty id', { tables: { [T]: [{ id: '' }] } }],
    ['a record with a numeric id', { tables: { [T]: [{ id: 7 }] } }],
    ['a record that is a text', { tables: { [T]: ['id'] } }],
    ['tombstones as an object', { tombstones: {} }],
    ['a tombstone without id', { tombstones: [{ table: T, deleted_at: 'x', deleted_by: 'u' }] }],
    ['a tombstone without deleted_at', { tombstones: [{ table: T, id: 'a', deleted_by: 'u' }] }],
    ['a tombstone that is null', { tombstones: [null] }],
  ])('refuses %s', (_label, value) => {
    expect(() => checkPacket(value)).toThrow(PacketInvalidError);
  });

  it('accepts a packet without tables or without tombstones, and ignores unknown tables', () => {
    expect(checkPacket({ tombstones: [] })).toEqual({ tables: {}, tombstones: [] });
    expect(checkPacket({ tables: { [T]: [rec('a', 1)], autre_table: 'libre' } }).tables).toEqual({
      [T]: [rec('a', 1)],
    });
  });
});

/** Two devices, each with its own database. */
let A: KovariDatabase;
let B: KovariDatabase;
let n = 0;
beforeEach(async () => {
  n++;
  A = new KovariDatabase(`appareil-a-${n}`);
  B = new KovariDatabase(`appareil-b-${n}`);
  await Promise.all([A.open(), B.open()]);
});
afterEach(async () => {
  A.close();
  B.close();
});

async function packetOf(db: KovariDatabase): Promise<string> {
  const file = await createPacketFile(db);
  return new TextDecoder().decode(file.contenu);
}

async function everything(db: KovariDatabase) {
  const out: Record<string, unknown> = {};
  for (const m of MODULES) out[m.table] = await db.moduleTable(m.table).toArray();
  out.meta = await db.meta.toArray();
  out.journal = await db.journal.count();
  return out;
}

describe('packet import between two devices', () => {
  it('adds everything on an empty device, then nothing the second time', async () => {
    await loadExampleRecords(U, A);
    await saveRecord(T, { id: 'r1', nom_client: 'Awa' }, U, false, A);
    await saveRecord(T, { id: 't1', nom_client: 'Stagiaire' }, U, true, A);
    const text = await packetOf(A);
    const parsed = JSON.parse(text);
    expect(text).toContain('\n  "tables": {\n');
    expect(parsed.appareil_emetteur).toBe(await deviceIdentifier(A));
    expect(parsed.appareil_emetteur).toMatch(/^tlx-[0-9a-f]{8}$/);

    const first = await importPacketText(text, U, B);
    expect(first).toEqual({ ajoutes: 16, remplaces: 0, supprimes: 0, conflits: [] });
    expect(importNotice(first)).toBe(
      'Synchronisation : 16 ajouté(s), 0 mis à jour, 0 supprimé(s), 0 conflit(s) à arbitrer.',
    );
    expect(await B.fiches_reparations.get('t1')).toBeUndefined();
    expect(await B.fiches_reparations.get('r1')).toEqual(await A.fiches_reparations.get('r1'));
    expect((await B.fiches_reparations.get('ex-module1-1'))?.est_exemple).toBe(true);

    const journal = await B.journal.count();
    expect(await importPacketText(text, U, B)).toEqual({ ajoutes: 0, remplaces: 0, supprimes: 0, conflits: [] });
    expect(await B.journal.count()).toBe(journal);
  });

  it('lets a higher version win one way and stays silent the other way', async () => {
    await saveRecord(T, { id: 'r', nom_client: 'v1' }, U, false, A);
    await importPacketText(await packetOf(A), U, B);
    await saveRecord(T, { id: 'r', nom_client: 'A v2' }, U, false, A);
    await saveRecord(T, { id: 'r', nom_client: 'A v3' }, U, false, A);
    await saveRecord(T, { id: 'r', nom_client: 'B v2' }, U, false, B);

    const aBefore = await everything(A);
    expect(await importPacketText(await packetOf(B), U, A)).toEqual({
      ajoutes: 0,
      remplaces: 0,
      supprimes: 0,
      conflits: [],
    });
    expect(await everything(A)).toEqual({ ...aBefore, meta: await A.meta.toArray() });
    expect((await A.fiches_reparations.get('r'))?.nom_client).toBe('A v3');

    expect(await importPacketText(await packetOf(A), U, B)).toMatchObject({ ajoutes: 0, remplaces: 1, conflits: [] });
    expect(await B.fiches_reparations.get('r')).toEqual(await A.fiches_reparations.get('r'));
  });

  it('raises one conflict for the same version edited differently, and not for a copy', async () => {
    await saveRecord(T, { id: 'r', nom_client: 'Awa', appareil_modele: 'TV 32' }, U, false, A);
    await saveRecord(T, { id: 'same', nom_client: 'Kofi' }, U, false, A);
    await importPacketText(await packetOf(A), U, B);
    await saveRecord(T, { id: 'r', nom_client: 'Awa (A)' }, U, false, A);
    await saveRecord(T, { id: 'r', nom_client: 'Awa (B)' }, U, false, B);
    // Same change on both sides: new op_uuid and modifie_le, same content.
    await saveRecord(T, { id: 'same', nom_client: 'Kofi 2' }, U, false, A);
    await saveRecord(T, { id: 'same', nom_client: 'Kofi 2' }, U, false, B);

    const before = await everything(B);
    const result = await importPacketText(await packetOf(A), U, B);
    expect(result.conflits).toHaveLength(1);
    expect(result.conflits[0]).toMatchObject({ table: T, id: 'r', source: 'paquet' });
    expect(result.conflits[0].local.nom_client).toBe('Awa (B)');
    expect(result.conflits[0].distant.nom_client).toBe('Awa (A)');
    expect(await everything(B)).toEqual(before);

    // Resolved on B: the next packet from B settles A, and the conflict does not come back.
    await resolveConflictLocally(result.conflits[0], 'local', U, B);
    expect(await importPacketText(await packetOf(B), U, A)).toMatchObject({ remplaces: 1, conflits: [] });
    expect((await A.fiches_reparations.get('r'))?.nom_client).toBe('Awa (B)');
    expect(await importPacketText(await packetOf(A), U, B)).toMatchObject({ remplaces: 0, conflits: [] });
  });

  it('carries deletions: a tombstone wins over a later edit, and travels on', async () => {
    await saveRecord(T, { id: 'r', nom_client: 'Awa' }, U, false, A);
    await importPacketText(await packetOf(A), U, B);
    await deleteRecords(T, ['r'], 'gerant', A);
    await saveRecord(T, { id: 'r', nom_client: 'edited after the deletion' }, U, false, B);
    await saveRecord(T, { id: 'r', nom_client: 'again' }, U, false, B);

    const text = await packetOf(A);
    const file = await createPacketFile(A);
    expect(exportNotice(file.suppressions, true, 'Fichier enregistré dans : /x')).toBe(
      'Paquet de synchronisation exporté (incluant 1 suppression(s)). Fichier enregistré dans : /x',
    );
    expect(exportNotice(1, false, 'Échec')).toBe('Échec');

    const result = await importPacketText(text, U, B);
    expect(result).toMatchObject({ supprimes: 1, ajoutes: 0 });
    expect(await B.fiches_reparations.get('r')).toBeUndefined();
    const last = (await B.journal.orderBy('horodatage').toArray()).at(-1);
    expect(last).toMatchObject({ action: 'SYNC_TOMBSTONES', cible: 'sync_locale', details: 'nb=1' });
    // B's next packet carries A's deletion on.
    expect(JSON.parse(await packetOf(B)).tombstones).toEqual([
      expect.objectContaining({ table: T, id: 'r', deleted_by: 'gerant' }),
    ]);
  });

  it('keeps tombstones of unknown tables and journals nothing when nothing was deleted', async () => {
    const journal = await B.journal.count();
    const text = JSON.stringify({
      tombstones: [
        { table: 'table_future', id: 'z', deleted_at: 'x', deleted_by: 'u' },
        { table: T, id: 'absent', deleted_at: 'x', deleted_by: 'u' },
      ],
    });
    expect(await importPacketText(text, U, B)).toEqual({ ajoutes: 0, remplaces: 0, supprimes: 0, conflits: [] });
    expect((await readTombstones(B)).map((t) => t.table)).toEqual(['table_future', T]);
    expect(await B.journal.count()).toBe(journal);
  });

  it('brings back a record deleted here but still in the packet', async () => {
    await saveRecord(T, { id: 'r', nom_client: 'Awa' }, U, false, A);
    await importPacketText(await packetOf(A), U, B);
    await deleteRecords(T, ['r'], U, B);
    expect(await importPacketText(await packetOf(A), U, B)).toMatchObject({ ajoutes: 1 });
    expect(await B.fiches_reparations.get('r')).toBeDefined();
  });

  it.each([
    ['not JSON', () => '{"tables": '],
    [
      'a bad record after a good table and valid tombstones',
      (good: string) => {
        const p = JSON.parse(good);
        p.tables.caisse_electro = [{ id: 'ok' }, { libelle: 'sans id' }];
        return JSON.stringify(p);
      },
    ],
    [
      'a malformed tombstone after valid ones',
      (good: string) => {
        const p = JSON.parse(good);
        p.tombstones.push({ table: T });
        return JSON.stringify(p);
      },
    ],
  ])('changes nothing for %s', async (_label, spoil) => {
    // A packet whose tombstones delete r and whose tables add records…
    await saveRecord(T, { id: 'r', nom_client: 'Awa' }, U, false, A);
    await importPacketText(await packetOf(A), U, B);
    await deleteRecords(T, ['r'], U, A);
    await saveRecord('baremes_electro', { id: 'b', designation: 'Forfait' }, U, false, A);
    const good = await packetOf(A);
    // …spoiled further down is refused before the deletion or the additions are applied.
    const before = await everything(B);
    await expect(importPacketText(spoil(good), U, B)).rejects.toBeInstanceOf(PacketInvalidError);
    expect(await everything(B)).toEqual(before);
    expect((await B.meta.get(META_TOMBSTONES))?.valeur ?? []).toEqual([]);
  });
});
