import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { verifyJournal } from './journal';
import { UUID_V4_PATTERN } from './crypto';
import { clearAllTables, db, KovariDatabase, META_TOMBSTONES, type ModuleRecord } from './db';
import {
  TOMBSTONE_LIMIT,
  applyTombstones,
  countNonTrainingRecords,
  deleteRecords,
  eraseExampleRecords,
  loadExampleRecords,
  mergeTombstones,
  readRecords,
  readRecordsForList,
  readTombstones,
  restoreTables,
  saveRecord,
  type Tombstone,
} from './recordStore';

const T = 'fiches_reparations';

beforeEach(async () => {
  await clearAllTables();
});

afterEach(() => {
  vi.useRealTimers();
});

const journal = () => db.journal.orderBy('horodatage').toArray();
const lastJournal = async () => (await journal()).at(-1);
const tomb = (table: string, id: string, at = '2026-01-01T00:00:00.000Z', by = 'x'): Tombstone => ({
  table,
  id,
  deleted_at: at,
  deleted_by: by,
});

/** Makes every journal write fail, as a full disk or a broken store would. */
function breakJournalWrites(): () => void {
  const fail = () => {
    throw new Error('écriture journal impossible');
  };
  db.journal.hook('creating', fail);
  return () => db.journal.hook('creating').unsubscribe(fail);
}

describe('save record', () => {
  it('creates version 1 with a full envelope and journals the creation', async () => {
    const r = await saveRecord(T, { nom_client: 'Awa', quantite: 2 }, 'proprietaire');
    expect(r.id).toMatch(UUID_V4_PATTERN);
    expect(r.op_uuid).toMatch(UUID_V4_PATTERN);
    expect(r).toMatchObject({
      nom_client: 'Awa',
      quantite: 2,
      version_enregistrement: 1,
      est_exemple: false,
      est_formation: false,
    });
    expect(r.cree_le).toBe(r.modifie_le);
    expect(r.cree_le).toMatch(/^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}\.\d{3}Z$/);
    expect(await db.fiches_reparations.get(r.id)).toEqual(r);
    expect(await lastJournal()).toMatchObject({
      utilisateur: 'proprietaire',
      action: 'CREATION',
      cible: `${T}:${r.id}`,
      details: 'version=1',
    });
  });

  it('numbers versions from the stored record, ignoring the envelope the caller sends', async () => {
    vi.useFakeTimers({ toFake: ['Date'] });
    vi.setSystemTime(new Date('2026-11-20T08:00:00.000Z'));
    const first = await saveRecord(T, { id: 'r1', nom_client: 'Awa', note_interne: 'garder' }, 'u1');
    vi.setSystemTime(new Date('2026-11-21T09:00:00.000Z'));
    const second = await saveRecord(
      T,
      {
        id: 'r1',
        nom_client: 'Awa B.',
        version_enregistrement: 99,
        cree_le: '1999-01-01T00:00:00.000Z',
        est_formation: true,
      },
      'collab_wifi',
    );
    expect(second).toMatchObject({
      version_enregistrement: 2,
      cree_le: first.cree_le,
      modifie_le: '2026-11-21T09:00:00.000Z',
      est_formation: false,
      nom_client: 'Awa B.',
      note_interne: 'garder', // a save never removes a property
    });
    expect(second.op_uuid).not.toBe(first.op_uuid);
    expect(await lastJournal()).toMatchObject({
      utilisateur: 'collab_wifi',
      action: 'MODIFICATION',
      details: 'version=2',
    });
  });

  it('applies a replayed operation once: same stored record, no second journal entry', async () => {
    const values = { id: 'r1', op_uuid: 'op-lan-1', nom_client: 'Awa' };
    const a = await saveRecord(T, values, 'u');
    const b = await saveRecord(T, { ...values, nom_client: 'changed' }, 'u');
    expect(b).toEqual(a);
    expect((await db.fiches_reparations.get('r1'))?.nom_client).toBe('Awa');
    expect(await db.journal.count()).toBe(1);
  });

  it('removes the tombstone of a re-created record, but not in training mode', async () => {
    await deleteRecords(T, ['r1', 'r2'], 'u');
    const again = await saveRecord(T, { id: 'r1' }, 'u');
    expect(again.version_enregistrement).toBe(1);
    expect((await readTombstones()).map((t) => t.id)).toEqual(['r2']);

    const before = await db.journal.count();
    const training = await saveRecord(T, { id: 'r2' }, 'u', true);
    expect(training.est_formation).toBe(true);
    expect((await readTombstones()).map((t) => t.id)).toEqual(['r2']);
    expect(await db.journal.count()).toBe(before);
  });

  it('stores neither record nor tombstone change when the journal write fails', async () => {
    await deleteRecords(T, ['r1'], 'u');
    const tombsBefore = await readTombstones();
    const journalBefore = await db.journal.count();
    const restore = breakJournalWrites();
    try {
      await expect(saveRecord(T, { id: 'r1', nom_client: 'Awa' }, 'u')).rejects.toThrow();
      await expect(saveRecord(T, { id: 'r9' }, 'u')).rejects.toThrow();
    } finally {
      restore();
    }
    expect(await db.fiches_reparations.count()).toBe(0);
    expect(await readTombstones()).toEqual(tombsBefore);
    expect(await db.journal.count()).toBe(journalBefore);
  });

  it('refuses a table outside the catalogue', async () => {
    await expect(saveRecord('comptes', { id: 'x' }, 'u')).rejects.toThrow();
  });
});

describe('delete records', () => {
  it('deletes, leaves one tombstone per id and one grouped journal entry', async () => {
    for (const id of ['a', 'b', 'c']) await saveRecord(T, { id }, 'u');
    expect(await deleteRecords(T, ['a', 'b', 'ghost'], 'gerant')).toBe(3);
    expect((await readRecords(T)).map((r) => r.id)).toEqual(['c']);
    expect((await readTombstones()).map((t) => [t.table, t.id, t.deleted_by])).toEqual([
      [T, 'a', 'gerant'],
      [T, 'b', 'gerant'],
      [T, 'ghost', 'gerant'],
    ]);
    expect(await lastJournal()).toMatchObject({
      action: 'SUPPRESSION_GROUPEE',
      cible: T,
      details: 'nb=3',
      utilisateur: 'gerant',
    });
  });

  it('writes nothing for an empty list', async () => {
    expect(await deleteRecords(T, [], 'u')).toBe(0);
    expect(await db.journal.count()).toBe(0);
    expect(await db.meta.get(META_TOMBSTONES)).toBeUndefined();
  });

  it('keeps a repeated deletion at its first position with the latest time and user', async () => {
    vi.useFakeTimers({ toFake: ['Date'] });
    vi.setSystemTime(new Date('2026-11-20T08:00:00.000Z'));
    await deleteRecords(T, ['a'], 'u1');
    await deleteRecords('caisse_electro', ['z'], 'u1');
    vi.setSystemTime(new Date('2026-11-22T08:00:00.000Z'));
    await deleteRecords(T, ['a'], 'u2');
    expect(await readTombstones()).toEqual([
      tomb(T, 'a', '2026-11-22T08:00:00.000Z', 'u2'),
      tomb('caisse_electro', 'z', '2026-11-20T08:00:00.000Z', 'u1'),
    ]);
  });

  it('keeps the last 2000 tombstones: one more deletion drops the oldest', async () => {
    const full = Array.from({ length: TOMBSTONE_LIMIT }, (_, i) => tomb(T, `old-${i}`));
    await db.meta.put({ cle: META_TOMBSTONES, valeur: full });
    await deleteRecords(T, ['new'], 'u');
    const list = await readTombstones();
    expect(list).toHaveLength(TOMBSTONE_LIMIT);
    expect(list[0].id).toBe('old-1');
    expect(list.at(-1)?.id).toBe('new');
  });

  it('keeps the records and the tombstone list when the journal write fails', async () => {
    await saveRecord(T, { id: 'a' }, 'u');
    const restore = breakJournalWrites();
    try {
      await expect(deleteRecords(T, ['a'], 'u')).rejects.toThrow();
    } finally {
      restore();
    }
    expect(await db.fiches_reparations.get('a')).toBeDefined();
    expect(await readTombstones()).toEqual([]);
    expect(await db.journal.count()).toBe(1);
    expect(await verifyJournal()).toEqual({ intact: true, total: 1 });
  });
});

describe('reading a table again for a list', () => {
  const ids = async () => (await readRecordsForList(T)).map((r) => r.id).sort();
  const seed = () => saveRecord(T, { id: 'r1', nom_client: 'Awa' }, 'alice', false);
  const raw = (id: string, extra: Record<string, unknown> = {}) => ({ ...({} as ModuleRecord), id, ...extra });

  it('sees every kind of write made after the last read, as a whole read of the table would', async () => {
    await seed();
    expect(await ids()).toEqual(['r1']);
    const writes: Array<[string, () => Promise<unknown>, string[]]> = [
      ['save', () => saveRecord(T, { id: 'r2', nom_client: 'Binta' }, 'alice', false), ['r1', 'r2']],
      ['edit', () => saveRecord(T, { id: 'r2', nom_client: 'Binta Sow' }, 'alice', false), ['r1', 'r2']],
      ['delete', () => deleteRecords(T, ['r1'], 'alice'), ['r2']],
      ['tombstone', () => applyTombstones([tomb(T, 'r2')], 'alice'), []],
      ['raw put', () => db.moduleTable(T).put(raw('r3')), ['r3']],
      [
        'keys before and after the kept ones',
        () => db.moduleTable(T).bulkPut([raw('r0'), raw('r9')]),
        ['r0', 'r3', 'r9'],
      ],
      ['modify', () => db.moduleTable(T).where('id').equals('r9').modify({ nom_client: 'Cheikh' }), ['r0', 'r3', 'r9']],
      [
        'another handle on the same database',
        () => new KovariDatabase().moduleTable(T).put(raw('r4')),
        ['r0', 'r3', 'r4', 'r9'],
      ],
      ['a range deleted', () => db.moduleTable(T).where('id').between('r0', 'r4').delete(), ['r4', 'r9']],
      ['clear', () => clearAllTables(), []],
      [
        'more records than are read one by one',
        () => db.moduleTable(T).bulkPut(Array.from({ length: 2500 }, (_, i) => raw(`m${String(i).padStart(4, '0')}`))),
        Array.from({ length: 2500 }, (_, i) => `m${String(i).padStart(4, '0')}`),
      ],
    ];
    for (const [what, write, expected] of writes) {
      await write();
      const list = await readRecordsForList(T);
      expect(list.map((r) => r.id).sort(), what).toEqual(expected);
      expect(list, what).toEqual(await readRecords(T));
    }
  });

  it('reads again only the records written since the last read', async () => {
    await db.moduleTable(T).bulkPut(Array.from({ length: 50 }, (_, i) => raw(`r${String(i).padStart(2, '0')}`)));
    await readRecordsForList(T);
    const wholeReads = vi.spyOn(db.moduleTable(T), 'toArray');
    try {
      await saveRecord(T, { id: 'r07', nom_client: 'Awa' }, 'alice', false);
      await deleteRecords(T, ['r31'], 'alice');
      const list = await readRecordsForList(T);
      expect(wholeReads).not.toHaveBeenCalled();
      expect(list).toHaveLength(49);
      expect(list.find((r) => r.id === 'r07')?.nom_client).toBe('Awa');
    } finally {
      wholeReads.mockRestore();
    }
  });

  it('does not keep a read that a write overtook', async () => {
    await seed();
    const reading = readRecordsForList(T);
    const writing = saveRecord(T, { id: 'r2' }, 'alice', false);
    await Promise.all([reading, writing]);
    expect(await ids()).toEqual(['r1', 'r2']);
  });

  it('hands out frozen records, each caller its own list', async () => {
    await seed();
    const first = await readRecordsForList(T);
    expect(Object.isFrozen(first[0])).toBe(true);
    expect(() => {
      (first[0] as Record<string, unknown>).nom_client = 'changé';
    }).toThrow(TypeError);
    first.pop();
    expect((await readRecordsForList(T)).map((r) => r.nom_client)).toEqual(['Awa']);
  });
});

describe('bad stored data', () => {
  it.each([['not a list'], [{ a: 1 }], [42], [null]])('reads a tombstone value %j as the empty list', async (value) => {
    await db.meta.put({ cle: META_TOMBSTONES, valeur: value });
    expect(await readTombstones()).toEqual([]);
    await deleteRecords(T, ['a'], 'u');
    expect((await readTombstones()).map((t) => t.id)).toEqual(['a']);
  });

  it('drops unreadable items of the tombstone list and keeps the good ones', async () => {
    await db.meta.put({ cle: META_TOMBSTONES, valeur: [null, 'x', { table: T }, tomb(T, 'ok')] });
    expect(await readTombstones()).toEqual([tomb(T, 'ok')]);
  });

  it('loads a record missing envelope fields and saves over it from version 0', async () => {
    await db.fiches_reparations.put({ id: 'legacy', nom_client: 'Ancien' } as unknown as ModuleRecord);
    expect(await readRecords(T)).toEqual([{ id: 'legacy', nom_client: 'Ancien' }]);
    expect(await countNonTrainingRecords(T)).toBe(1);
    const r = await saveRecord(T, { id: 'legacy', quantite: 1 }, 'u');
    expect(r).toMatchObject({ version_enregistrement: 1, nom_client: 'Ancien', est_exemple: false });
    expect(r.cree_le).toBe(r.modifie_le);
    expect((await lastJournal())?.action).toBe('MODIFICATION');
  });
});

describe('tombstones from elsewhere', () => {
  it('merges by key, appending new keys and replacing known ones in place', async () => {
    await deleteRecords(T, ['a', 'b'], 'u');
    const merged = await mergeTombstones([tomb(T, 'b', '2027-01-01T00:00:00.000Z', 'autre'), tomb(T, 'c')]);
    expect(merged.map((t) => [t.id, t.deleted_by])).toEqual([
      ['a', 'u'],
      ['b', 'autre'],
      ['c', 'x'],
    ]);
    expect(await readTombstones()).toEqual(merged);
  });

  it('deletes the records it names and journals the count', async () => {
    await saveRecord(T, { id: 'a' }, 'u');
    await saveRecord('caisse_electro', { id: 'k' }, 'u');
    const n = await applyTombstones([tomb(T, 'a'), tomb('caisse_electro', 'k'), tomb(T, 'missing')], 'proprietaire');
    expect(n).toBe(2);
    expect(await db.fiches_reparations.count()).toBe(0);
    expect(await lastJournal()).toMatchObject({ action: 'SYNC_TOMBSTONES', cible: 'sync_locale', details: 'nb=2' });
    expect((await readTombstones()).map((t) => t.id)).toEqual(['a', 'k', 'missing']);
  });

  it('deletes nothing outside module tables, yet lists those tombstones, without a journal entry', async () => {
    await db.comptes.put({
      id: 'acc',
      identifiant: 'a',
      nom_affiche: 'a',
      nom_complet: 'a',
      role: 'lecteur',
      sel_hex: '',
      pin_hash_hex: '',
      actif: true,
      cree_le: '',
    });
    expect(await applyTombstones([tomb('comptes', 'acc'), { table: 'x' }, 'junk'], 'u')).toBe(0);
    expect(await db.comptes.count()).toBe(1);
    expect(await readTombstones()).toEqual([tomb('comptes', 'acc')]);
    expect(await db.journal.count()).toBe(0);
    expect(await applyTombstones([], 'u')).toBe(0);
  });
});

describe('example records', () => {
  it('loads fifteen examples with computed fields, then nothing the second time', async () => {
    expect(await loadExampleRecords('proprietaire')).toBe(15);
    const tk1 = await db.fiches_reparations.get('ex-module1-1');
    expect(tk1).toMatchObject({
      numero_ticket: 'TLX-TK-001',
      montant_total: 45000,
      reste_a_payer: 25000,
      op_uuid: 'op-ex-module1-1',
      version_enregistrement: 1,
      est_exemple: true,
      est_formation: false,
    });
    expect((await db.stocks_composants.get('ex-module3-3'))?.valeur_stock).toBe(28800);
    expect(await lastJournal()).toMatchObject({
      action: 'GENERATION_EXEMPLES',
      cible: 'tous_modules',
      details: 'nb=15',
    });
    expect(await db.journal.count()).toBe(1);

    expect(await loadExampleRecords('proprietaire')).toBe(0);
    expect((await lastJournal())?.details).toBe('nb=0');
  });

  it('writes a deleted example again and leaves its tombstone', async () => {
    await loadExampleRecords('u');
    await deleteRecords('baremes_electro', ['ex-module2-2'], 'u');
    expect(await loadExampleRecords('u')).toBe(1);
    expect(await db.baremes_electro.get('ex-module2-2')).toBeDefined();
    expect((await readTombstones()).map((t) => t.id)).toEqual(['ex-module2-2']);
  });

  it('erases only records still marked as examples, without tombstones', async () => {
    await loadExampleRecords('u');
    await saveRecord('caisse_electro', { id: 'ex-module5-1', est_exemple: false }, 'u');
    await saveRecord('caisse_electro', { libelle_operation: 'réel' }, 'u');
    expect(await eraseExampleRecords('gerant')).toBe(14);
    expect((await readRecords('caisse_electro')).map((r) => r.id).sort()).toHaveLength(2);
    expect(await readTombstones()).toEqual([]);
    expect(await lastJournal()).toMatchObject({
      action: 'EFFACEMENT_EXEMPLES',
      utilisateur: 'gerant',
      details: 'nb=14',
    });
  });
});

describe('restore tables', () => {
  const rec = (id: string, extra: Record<string, unknown> = {}) => ({
    id,
    op_uuid: `op-${id}`,
    version_enregistrement: 7,
    cree_le: '2026-01-01T00:00:00.000Z',
    modifie_le: '2026-02-01T00:00:00.000Z',
    est_exemple: false,
    est_formation: false,
    ...extra,
  });

  it('replaces listed tables as they are, leaves absent ones, and keeps accounts, journal and tombstones', async () => {
    await saveRecord('baremes_electro', { id: 'keep' }, 'u');
    await saveRecord(T, { id: 'gone' }, 'u');
    await saveRecord('caisse_electro', { id: 'emptied' }, 'u');
    await deleteRecords('stocks_composants', ['s1'], 'u');
    const journalBefore = await db.journal.count();

    const result = await restoreTables(
      {
        fiches_reparations: [rec('a', { est_exemple: true }), rec('b')],
        caisse_electro: [],
        stocks_composants: 'not a list',
        structure: { nomOrganisme: 'Atelier Joie' },
      },
      'proprietaire',
    );
    expect(result).toEqual({ tablesRestored: 2, recordsRestored: 2, structure: { nomOrganisme: 'Atelier Joie' } });
    expect(await readRecords(T)).toEqual([rec('a', { est_exemple: true }), rec('b')]);
    expect(await db.caisse_electro.count()).toBe(0);
    expect((await readRecords('baremes_electro')).map((r) => r.id)).toEqual(['keep']);
    expect((await db.parametres.get('structure'))?.valeur).toEqual({ nomOrganisme: 'Atelier Joie' });
    expect((await readTombstones()).map((t) => t.id)).toEqual(['s1']);
    expect(await db.journal.count()).toBe(journalBefore + 1);
    expect(await lastJournal()).toMatchObject({
      action: 'RESTAURATION_SAUVEGARDE',
      cible: 'base_locale',
      details: 'tables=2;lignes=2',
    });
    expect(await verifyJournal()).toMatchObject({ intact: true });
  });

  it('returns no profile when the backup has none, and keeps the stored one', async () => {
    await db.parametres.put({ cle: 'structure', valeur: { nomOrganisme: 'Avant' } });
    const r = await restoreTables({ structure: 'texte' }, 'u');
    expect(r).toEqual({ tablesRestored: 0, recordsRestored: 0, structure: null });
    expect((await db.parametres.get('structure'))?.valeur).toEqual({ nomOrganisme: 'Avant' });
  });

  it('changes nothing when a record of the backup cannot be stored', async () => {
    await saveRecord(T, { id: 'mine' }, 'u');
    const before = await db.journal.count();
    await expect(
      restoreTables({ fiches_reparations: [rec('ok')], caisse_electro: [{ sans_id: true }] }, 'u'),
    ).rejects.toThrow();
    expect((await readRecords(T)).map((r) => r.id)).toEqual(['mine']);
    expect(await db.journal.count()).toBe(before);
    await expect(restoreTables(null, 'u')).rejects.toThrow();
  });
});

describe('interleaved writes', () => {
  it('keeps one intact chain when saves, deletes and LAN changes run at once', async () => {
    await Promise.all([
      ...Array.from({ length: 15 }, (_, i) => saveRecord(T, { id: `r${i}` }, 'proprietaire')),
      ...Array.from({ length: 15 }, (_, i) =>
        saveRecord('caisse_electro', { id: `c${i}`, op_uuid: `lan-${i}` }, 'collab_wifi'),
      ),
      deleteRecords('baremes_electro', ['x', 'y'], 'proprietaire'),
      ...Array.from({ length: 15 }, (_, i) =>
        saveRecord('caisse_electro', { id: `c${i}`, op_uuid: `lan-${i}` }, 'collab_wifi'),
      ),
    ]);
    expect(await db.journal.count()).toBe(31);
    expect(await verifyJournal()).toEqual({ intact: true, total: 31 });
  });
});
