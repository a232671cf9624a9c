import { describe, expect, it } from 'vitest';
import { memoryStore } from '../../data/storage';
import {
  addToQueue,
  addRefusal,
  applyQueue,
  sendBase,
  chain,
  conflictOf,
  accountQueue,
  keepConflict,
  keepInQueue,
  outcomeOf,
  readConflicts,
  readQueue,
  readRefusals,
  forgetConflict,
  rebase,
  removeRecord,
  removeDone,
  serverVersions,
  type QueueItem,
} from './queue';

const up = (op: string, id: string, extra: Partial<QueueItem> = {}): QueueItem => ({
  op_uuid: op,
  type: 'upsert',
  table: 'fiches_reparations',
  record: { id, v: op },
  cree_le: '2026-03-01T08:00:00.000Z',
  compte_id: 'a',
  ...extra,
});
const del = (op: string, id: string, extra: Partial<QueueItem> = {}): QueueItem => ({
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
    for (const raw of ['pas du json', '{"a":1}', 'null', '"x"']) {
      expect(readQueue(memoryStore({ 'kovari-wifi-offline-queue': raw }))).toEqual([]);
    }
    const s = memoryStore({
      'kovari-wifi-offline-queue': JSON.stringify([
        up('1', 'r1'),
        { op_uuid: 'x' },
        5,
        { ...up('2', 'r2'), compte_id: undefined },
      ]),
    });
    expect(readQueue(s).map((e) => e.op_uuid)).toEqual(['1']);
  });

  it('adds at the end after removing the same op_uuid', () => {
    const queue = addToQueue([up('1', 'r1'), up('2', 'r2')], up('1', 'r1', { record: { id: 'r1', v: 'new' } }));
    expect(queue.map((e) => e.op_uuid)).toEqual(['2', '1']);
    expect(queue[1].record?.v).toBe('new');
  });

  it('removes only the handled changes, so one queued meanwhile stays', () => {
    const start = [up('1', 'r1'), up('2', 'r2')];
    const during = addToQueue(start, up('3', 'r3'));
    expect(removeDone(during, new Set(['1', '2'])).map((e) => e.op_uuid)).toEqual(['3']);
  });

  it('keeps each account to its own changes', () => {
    const queue = [up('1', 'r1'), up('2', 'r2', { compte_id: 'b' }), del('3', 'r1')];
    expect(accountQueue(queue, 'a').map((e) => e.op_uuid)).toEqual(['1', '3']);
    expect(accountQueue(queue, 'b').map((e) => e.op_uuid)).toEqual(['2']);
  });

  it("removes the account's waiting upserts of a record, and nothing else", () => {
    const queue = [
      up('1', 'r1'),
      up('2', 'r2'),
      up('3', 'r1', { compte_id: 'b' }),
      del('4', 'r1'),
      up('5', 'r1', { table: 'caisse_electro' }),
    ];
    expect(removeRecord(queue, 'a', 'fiches_reparations', 'r1').map((e) => e.op_uuid)).toEqual(['2', '3', '4', '5']);
  });
});

describe('one record of one account', () => {
  // Each step acts on account "a"'s record r1 of the tickets, and leaves every neighbour as it was.
  const neighbours = [
    up('2', 'r2'),
    up('3', 'r1', { compte_id: 'b' }),
    del('4', 'r1'),
    up('5', 'r1', { table: 'caisse_electro' }),
    up('6', 'r1', { record: undefined }),
  ];

  it('rebases only its waiting upserts on the version the server stored', () => {
    const queue = [up('1', 'r1', { base_version: 2, base_op_uuid: 'op-ancien' }), ...neighbours];
    const r = rebase(queue, 'a', 'fiches_reparations', 'r1', 7, 'op-garde');
    expect(r[0]).toMatchObject({ op_uuid: '1', base_version: 7, base_op_uuid: 'op-garde' });
    expect(r.slice(1)).toEqual(neighbours);
    // Without an operation, the old one is not kept either.
    expect(rebase(queue, 'a', 'fiches_reparations', 'r1', 7)[0]).not.toHaveProperty('base_op_uuid');
  });

  it('keeps each conflict of a record met on another version, replaces the same one raised again, and forgets only the settled one', () => {
    const store = memoryStore();
    const conflict = (accountIdValue: string, table: string, id: string, mark: string, other = 'op-s1') => ({
      compte_id: accountIdValue,
      conflit: { table, id, local: { marque: mark }, distant: { op_uuid: other }, source: 'wifi' as const },
    });
    for (const [account, table, id] of [
      ['a', 'fiches_reparations', 'r1'],
      ['b', 'fiches_reparations', 'r1'],
      ['a', 'fiches_reparations', 'r2'],
      ['a', 'caisse_electro', 'r1'],
    ])
      keepConflict(conflict(account, table, id, 'premier'), store);
    // The same change sent again meets the same version: it replaces the older.
    keepConflict(conflict('a', 'fiches_reparations', 'r1', 'renvoyé'), store);
    // Another edit of the record met a later version: both wait to be settled.
    const other = conflict('a', 'fiches_reparations', 'r1', 'second', 'op-s2');
    keepConflict(other, store);
    const keys = () =>
      readConflicts(store).map(
        (c) => `${c.compte_id}/${c.conflit.table}/${c.conflit.id}/${String(c.conflit.local.marque)}`,
      );
    expect(keys()).toEqual([
      'b/fiches_reparations/r1/premier',
      'a/fiches_reparations/r2/premier',
      'a/caisse_electro/r1/premier',
      'a/fiches_reparations/r1/renvoyé',
      'a/fiches_reparations/r1/second',
    ]);
    forgetConflict('a', other.conflit, store);
    expect(keys()).toEqual([
      'b/fiches_reparations/r1/premier',
      'a/fiches_reparations/r2/premier',
      'a/caisse_electro/r1/premier',
      'a/fiches_reparations/r1/renvoyé',
    ]);
  });
});

describe('remote tables', () => {
  const server = {
    fiches_reparations: [
      { id: 'r1', v: 's1' },
      { id: 'r2', v: 's2' },
    ],
    baremes_electro: 'not a list',
  };
  it.each([
    ['an upsert replaces its record in place', [up('1', 'r2')], ['r1:s1', 'r2:1']],
    ['the first record too', [up('1', 'r1')], ['r1:1', 'r2:s2']],
    [
      'a change of a table not shown, or without its record, changes nothing',
      [up('1', 'r1', { table: 'inconnue' }), up('2', 'r1', { record: undefined })],
      ['r1:s1', 'r2:s2'],
    ],
    ['a new record goes first', [up('1', 'r9')], ['r9:1', 'r1:s1', 'r2:s2']],
    ['a delete removes the record', [del('1', 'r1')], ['r2:s2']],
    ['in order: create, change, delete', [up('1', 'r9'), up('2', 'r9'), del('3', 'r9')], ['r1:s1', 'r2:s2']],
  ])('%s', (_, queue, expected) => {
    const t = applyQueue(['fiches_reparations', 'baremes_electro'], server, queue);
    expect(t.fiches_reparations.map((r) => `${String(r.id)}:${String(r.v)}`)).toEqual(expected);
    expect(t.baremes_electro).toEqual([]);
  });

  it('leaves the server copy untouched', () => {
    applyQueue(['fiches_reparations'], server, [up('1', 'r1'), del('2', 'r2')]);
    expect(server.fiches_reparations).toEqual([
      { id: 'r1', v: 's1' },
      { id: 'r2', v: 's2' },
    ]);
  });
});

describe('base version sent', () => {
  const versions = serverVersions({ fiches_reparations: [{ id: 'r1', version_enregistrement: 3 }, { id: 'r2' }] });
  it.each([
    [0, 0],
    [3, 3],
    [2.5, 1],
    [-1, 1],
    ['x', 1],
    [undefined, 1],
  ])('a version held as %j counts %i', (held, counts) =>
    expect(serverVersions({ t: [{ id: 'r1', version_enregistrement: held }] }).get('t|r1')).toBe(counts),
  );
  it.each([
    ['the version edited, as the server holds it', 'r1', 3, 3],
    ['an older version edited: the server says 409', 'r1', 2, 2],
    ['a version raised on this device by a queued change', 'r1', 4, 3],
    ['a record without a version counts 1', 'r2', 5, 1],
    ['a record made here, still waiting: no base', 'r9', 0, undefined],
    // After a restart the server's copy is unknown until read: the record edited came from it.
    ['a record with no known server version: the version edited', 'r9', 2, 2],
  ])('%s', (_, id, edited, expected) => expect(sendBase(versions, 'fiches_reparations', id, edited)).toBe(expected));

  it('a later change made on the same base builds on the stored one', () => {
    const a = up('1', 'r1', { base_version: 3 });
    const queue = [
      a,
      up('2', 'r1', { base_version: 3 }),
      up('3', 'r1', { base_version: 2 }),
      up('4', 'r2', { base_version: 3 }),
      up('5', 'r1', { base_version: 3, compte_id: 'b' }),
    ];
    expect(chain(queue, a, 4).map((e) => e.base_version)).toEqual([3, 4, 2, 3, 3]);
    // Neither another table's record of the same id, nor a change read back without its record.
    expect(
      chain(
        [
          a,
          up('8', 'r1', { base_version: 3, table: 'caisse_electro' }),
          up('9', 'r1', { record: undefined, base_version: 3 }),
        ],
        a,
        4,
      ).map((e) => e.base_version),
    ).toEqual([3, 3, 3]);
    // A stored deletion chains nothing.
    const deleted = del('10', 'r1', { base_version: 3 });
    const after = [deleted, up('11', 'r1', { base_version: 3 })];
    expect(chain(after, deleted, 4)).toEqual(after);
    // A deletion queued after an edit of the same base deletes what that edit stored.
    const edit = up('12', 'r1', { base_version: 3 });
    expect(chain([edit, del('13', 'r1', { base_version: 3 }), del('14', 'r2', { base_version: 3 })], edit, 4)).toEqual([
      edit,
      del('13', 'r1', { base_version: 4, base_op_uuid: '12' }),
      del('14', 'r2', { base_version: 3 }),
    ]);
    const created = up('6', 'r9');
    expect(chain([created, up('7', 'r9')], created, 1).map((e) => e.base_version)).toEqual([undefined, 1]);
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
  ])('%o → %s', (r, outcome) => expect(outcomeOf(r)).toBe(outcome));
});

describe('what the stored lists keep when read back', () => {
  // Each list stored with one sound entry among broken ones: only the sound entry is read.
  const mutation = { op_uuid: 'op-1', type: 'upsert', table: 'fiches_reparations', record: { id: 'r1' } };
  const brokenMutation = [
    null,
    [],
    7,
    'texte',
    { ...mutation, op_uuid: '' },
    { ...mutation, op_uuid: 5 },
    { ...mutation, table: '' },
    { ...mutation, table: ['fiches_reparations'] },
    { ...mutation, type: 'remplacer' },
  ];
  const conflict = { table: 'fiches_reparations', id: 'r1', local: {}, distant: {}, source: 'wifi' };
  it.each([
    [
      'queue',
      'kovari-wifi-offline-queue',
      readQueue,
      { ...mutation, compte_id: 'a' },
      [
        ...brokenMutation.map((m) => (m && typeof m === 'object' && !Array.isArray(m) ? { ...m, compte_id: 'a' } : m)),
        mutation,
        { ...mutation, compte_id: 3 },
      ],
    ],
    [
      'refusals',
      'kovari-wifi-refus',
      readRefusals,
      { compte_id: 'a', mutation, erreur: 'Refusé' },
      [
        null,
        [],
        'texte',
        { mutation, erreur: 'Refusé' },
        { compte_id: 1, mutation, erreur: 'Refusé' },
        ...brokenMutation.map((m) => ({ compte_id: 'a', mutation: m, erreur: 'Refusé' })),
      ],
    ],
    [
      'conflicts',
      'kovari-wifi-conflits',
      readConflicts,
      { compte_id: 'a', conflit: conflict },
      [
        null,
        [],
        'texte',
        { conflit: conflict },
        { compte_id: null, conflit: conflict },
        { compte_id: 'a' },
        { compte_id: 'a', conflit: null },
        { compte_id: 'a', conflit: 'texte' },
        { compte_id: 'a', conflit: { ...conflict, table: '' } },
        { compte_id: 'a', conflit: { ...conflict, table: 4 } },
      ],
    ],
  ])('the %s', (_, key, read: (s: ReturnType<typeof memoryStore>) => unknown[], healthy, broken) => {
    const store = memoryStore({ [key]: JSON.stringify([...broken.slice(0, 2), healthy, ...broken.slice(2)]) });
    expect(read(store)).toEqual([healthy]);
  });

  it('a remote table keeps only its records, not what the server sent besides', () => {
    const t = applyQueue(['fiches_reparations'], { fiches_reparations: [null, [1], 'r0', 3, { id: 'r1' }] }, []);
    expect(t.fiches_reparations).toEqual([{ id: 'r1' }]);
  });
});

describe('refusals and conflicts of the replay', () => {
  const current = { id: 'r1', version_enregistrement: 4 };
  it.each([
    [
      'an upsert',
      up('1', 'r1'),
      { ok: false, conflit: true, current },
      { table: 'fiches_reparations', id: 'r1', local: { id: 'r1', v: '1' }, distant: current, source: 'wifi' },
    ],
    [
      'a delete: the local side is the deletion',
      del('1', 'r1'),
      { ok: false, conflit: true, current },
      { table: 'fiches_reparations', id: 'r1', local: {}, distant: current, source: 'wifi', supprime: 'local' },
    ],
    ['no version from the server', up('1', 'r1'), { ok: false, conflit: true }, null],
    ['a delete without its id', del('1', ''), { ok: false, conflit: true, current }, null],
    ['an upsert without its record', up('1', 'r1', { record: undefined }), { ok: false, conflit: true, current }, null],
  ])('the conflict of %s', (_, m, r, expected) => expect(conflictOf(m, r)).toEqual(expected));

  it('keeps one refusal per change, the latest', () => {
    const store = memoryStore();
    addRefusal({ compte_id: 'a', mutation: up('1', 'r1'), erreur: 'premier' }, store);
    addRefusal({ compte_id: 'a', mutation: up('2', 'r2'), erreur: 'autre' }, store);
    addRefusal({ compte_id: 'a', mutation: up('1', 'r1'), erreur: 'second' }, store);
    expect(readRefusals(store).map((r) => `${r.mutation.op_uuid}:${r.erreur}`)).toEqual(['2:autre', '1:second']);
  });

  it('a change the storage did not keep is not reported kept', () => {
    // A full storage that already holds another waiting change.
    const full = {
      ...memoryStore({ 'kovari-wifi-offline-queue': JSON.stringify([up('0', 'r0')]) }),
      setItem: () => {
        throw new Error('quota');
      },
    };
    expect(keepInQueue(up('1', 'r1'), full)).toBe(false);
    const store = memoryStore();
    expect(keepInQueue(up('1', 'r1'), store)).toBe(true);
    expect(readQueue(store).map((e) => e.op_uuid)).toEqual(['1']);
  });
});
