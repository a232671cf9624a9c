import { describe, expect, it } from 'vitest';
import { memoryStore } from '../../data/storage';
import {
  ajouterALaFile,
  appliquerFile,
  baseEnvoi,
  chainer,
  fileDuCompte,
  garderConflit,
  issueDe,
  lireConflits,
  lireFile,
  oublierConflit,
  rebaser,
  retirerEnregistrement,
  retirerTraites,
  versionsServeur,
  type ElementFile,
} from './queue';

const up = (op: string, id: string, extra: Partial<ElementFile> = {}): ElementFile => ({
  op_uuid: op,
  type: 'upsert',
  table: 'fiches_reparations',
  record: { id, v: op },
  cree_le: '2026-03-01T08:00:00.000Z',
  compte_id: 'a',
  ...extra,
});
const del = (op: string, id: string, extra: Partial<ElementFile> = {}): ElementFile => ({
  op_uuid: op,
  type: 'delete',
  table: 'fiches_reparations',
  id,
  cree_le: '2026-03-01T08:00:00.000Z',
  compte_id: 'a',
  ...extra,
});

describe('offline queue', () => {
  it('reads anything unreadable as the empty queue, and drops malformed elements', () => {
    for (const brut of ['pas du json', '{"a":1}', 'null', '"x"']) {
      expect(lireFile(memoryStore({ 'kovari-wifi-offline-queue': brut }))).toEqual([]);
    }
    const s = memoryStore({
      'kovari-wifi-offline-queue': JSON.stringify([
        up('1', 'r1'),
        { op_uuid: 'x' },
        5,
        { ...up('2', 'r2'), compte_id: undefined },
      ]),
    });
    expect(lireFile(s).map((e) => e.op_uuid)).toEqual(['1']);
  });

  it('adds at the end after removing the same op_uuid', () => {
    const file = ajouterALaFile([up('1', 'r1'), up('2', 'r2')], up('1', 'r1', { record: { id: 'r1', v: 'new' } }));
    expect(file.map((e) => e.op_uuid)).toEqual(['2', '1']);
    expect(file[1].record?.v).toBe('new');
  });

  it('removes only the handled changes, so one queued meanwhile stays', () => {
    const debut = [up('1', 'r1'), up('2', 'r2')];
    const pendant = ajouterALaFile(debut, up('3', 'r3'));
    expect(retirerTraites(pendant, new Set(['1', '2'])).map((e) => e.op_uuid)).toEqual(['3']);
  });

  it('keeps each account to its own changes', () => {
    const file = [up('1', 'r1'), up('2', 'r2', { compte_id: 'b' }), del('3', 'r1')];
    expect(fileDuCompte(file, 'a').map((e) => e.op_uuid)).toEqual(['1', '3']);
    expect(fileDuCompte(file, 'b').map((e) => e.op_uuid)).toEqual(['2']);
  });

  it("removes the account's waiting upserts of a record, and nothing else", () => {
    const file = [
      up('1', 'r1'),
      up('2', 'r2'),
      up('3', 'r1', { compte_id: 'b' }),
      del('4', 'r1'),
      up('5', 'r1', { table: 'caisse_electro' }),
    ];
    expect(retirerEnregistrement(file, 'a', 'fiches_reparations', 'r1').map((e) => e.op_uuid)).toEqual([
      '2',
      '3',
      '4',
      '5',
    ]);
  });
});

describe('one record of one account', () => {
  // Each step acts on account "a"'s record r1 of the tickets, and leaves every neighbour as it was.
  const voisins = [
    up('2', 'r2'),
    up('3', 'r1', { compte_id: 'b' }),
    del('4', 'r1'),
    up('5', 'r1', { table: 'caisse_electro' }),
  ];

  it('rebases only its waiting upserts on the version the server stored', () => {
    const file = [up('1', 'r1', { base_version: 2, base_op_uuid: 'op-ancien' }), ...voisins];
    const r = rebaser(file, 'a', 'fiches_reparations', 'r1', 7, 'op-garde');
    expect(r[0]).toMatchObject({ op_uuid: '1', base_version: 7, base_op_uuid: 'op-garde' });
    expect(r.slice(1)).toEqual(voisins);
    // Without an operation, the old one is not kept either.
    expect(rebaser(file, 'a', 'fiches_reparations', 'r1', 7)[0]).not.toHaveProperty('base_op_uuid');
  });

  it('keeps one stored conflict per record, and forgets only that one', () => {
    const store = memoryStore();
    const conflit = (compte_id: string, table: string, id: string, marque: string) => ({
      compte_id,
      conflit: { table, id, local: { marque }, distant: {}, source: 'wifi' as const },
    });
    for (const [compte, table, id] of [
      ['a', 'fiches_reparations', 'r1'],
      ['b', 'fiches_reparations', 'r1'],
      ['a', 'fiches_reparations', 'r2'],
      ['a', 'caisse_electro', 'r1'],
    ])
      garderConflit(conflit(compte, table, id, 'premier'), store);
    garderConflit(conflit('a', 'fiches_reparations', 'r1', 'second'), store);
    const cles = () =>
      lireConflits(store).map(
        (c) => `${c.compte_id}/${c.conflit.table}/${c.conflit.id}/${String(c.conflit.local.marque)}`,
      );
    expect(cles()).toEqual([
      'b/fiches_reparations/r1/premier',
      'a/fiches_reparations/r2/premier',
      'a/caisse_electro/r1/premier',
      'a/fiches_reparations/r1/second',
    ]);
    oublierConflit('a', 'fiches_reparations', 'r1', store);
    expect(cles()).toEqual([
      'b/fiches_reparations/r1/premier',
      'a/fiches_reparations/r2/premier',
      'a/caisse_electro/r1/premier',
    ]);
  });
});

describe('remote tables', () => {
  const serveur = {
    fiches_reparations: [
      { id: 'r1', v: 's1' },
      { id: 'r2', v: 's2' },
    ],
    baremes_electro: 'not a list',
  };
  it.each([
    ['an upsert replaces its record in place', [up('1', 'r2')], ['r1:s1', 'r2:1']],
    ['a new record goes first', [up('1', 'r9')], ['r9:1', 'r1:s1', 'r2:s2']],
    ['a delete removes the record', [del('1', 'r1')], ['r2:s2']],
    ['in order: create, change, delete', [up('1', 'r9'), up('2', 'r9'), del('3', 'r9')], ['r1:s1', 'r2:s2']],
  ])('%s', (_, file, attendu) => {
    const t = appliquerFile(['fiches_reparations', 'baremes_electro'], serveur, file);
    expect(t.fiches_reparations.map((r) => `${String(r.id)}:${String(r.v)}`)).toEqual(attendu);
    expect(t.baremes_electro).toEqual([]);
  });

  it('leaves the server copy untouched', () => {
    appliquerFile(['fiches_reparations'], serveur, [up('1', 'r1'), del('2', 'r2')]);
    expect(serveur.fiches_reparations).toEqual([
      { id: 'r1', v: 's1' },
      { id: 'r2', v: 's2' },
    ]);
  });
});

describe('base version sent', () => {
  const versions = versionsServeur({ fiches_reparations: [{ id: 'r1', version_enregistrement: 3 }, { id: 'r2' }] });
  it.each([
    ['the version edited, as the server holds it', 'r1', 3, 3],
    ['an older version edited: the server says 409', 'r1', 2, 2],
    ['a version raised on this device by a queued change', 'r1', 4, 3],
    ['a record without a version counts 1', 'r2', 5, 1],
    ['a record the server does not hold: no base', 'r9', 1, undefined],
  ])('%s', (_, id, edite, attendu) => expect(baseEnvoi(versions, 'fiches_reparations', id, edite)).toBe(attendu));

  it('a later change made on the same base builds on the stored one', () => {
    const a = up('1', 'r1', { base_version: 3 });
    const file = [
      a,
      up('2', 'r1', { base_version: 3 }),
      up('3', 'r1', { base_version: 2 }),
      up('4', 'r2', { base_version: 3 }),
      up('5', 'r1', { base_version: 3, compte_id: 'b' }),
    ];
    expect(chainer(file, a, 4).map((e) => e.base_version)).toEqual([3, 4, 2, 3, 3]);
    const cree = up('6', 'r9');
    expect(chainer([cree, up('7', 'r9')], cree, 1).map((e) => e.base_version)).toEqual([undefined, 1]);
  });
});

describe('what a replay does with each answer', () => {
  it.each([
    [{ ok: true, record: { id: 'r1' } }, 'accepte'],
    [{ ok: true, idempotent: true }, 'accepte'],
    [{ ok: false, revoque: true }, 'revoque'],
    [{ ok: false, horsLigne: true }, 'horsLigne'],
    [{ ok: false, conflit: true }, 'conflit'],
    [{ ok: false, erreur: 'Rôle Lecteur : accès strictement en lecture seule.' }, 'refuse'],
  ])('%o → %s', (r, issue) => expect(issueDe(r)).toBe(issue));
});
