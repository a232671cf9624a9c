import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { verifyJournal } from '../data/journal';
import { UUID_V4_PATTERN } from '../data/crypto';
import { clearAllTables, db } from '../data/db';
import { deleteRecords, readTombstones } from '../data/recordStore';
import {
  conflictRows,
  conflictTitle,
  displayValue,
  moduleLabel,
  queueConflicts,
  resolveConflictLocally,
  resolvedRecord,
  sourceLabel,
  type ConflictItem,
} from './conflicts';

const T = 'fiches_reparations';
const envelope = (version: number | undefined, op: string) => ({
  id: 'a1b2c3d4e5f6a7b8',
  op_uuid: op,
  ...(version === undefined ? {} : { version_enregistrement: version }),
  cree_le: `2026-01-0${version ?? 1}T00:00:00.000Z`,
  modifie_le: `2026-02-0${version ?? 1}T00:00:00.000Z`,
  est_exemple: false,
  est_formation: false,
});
const item = (local: Record<string, unknown>, distant: Record<string, unknown>, table = T): ConflictItem => ({
  table,
  id: 'a1b2c3d4e5f6a7b8',
  local,
  distant,
  source: 'paquet',
});

beforeEach(async () => {
  await clearAllTables();
});
afterEach(() => {
  vi.useRealTimers();
});

describe('conflict presentation', () => {
  it('lists local fields then remote-only ones, hides the envelope, marks differences', () => {
    const rows = conflictRows(
      item(
        { ...envelope(4, 'op-l'), nom_client: 'Awa', appareil_modele: 'TV 32', remarque: '' },
        { nom_client: 'Awa', ...envelope(4, 'op-d'), appareil_modele: 'TV 40', est_exemple: true, champ_inconnu: 7 },
      ),
    );
    expect(rows.map((r) => r.champ)).toEqual(['nom_client', 'appareil_modele', 'remarque', 'champ_inconnu']);
    expect(rows.map((r) => [r.local, r.distant, r.differe])).toEqual([
      ['Awa', 'Awa', false],
      ['TV 32', 'TV 40', true],
      ['—', '—', false],
      ['—', '7', true],
    ]);
    // Labels come from the module's fields; an unknown field shows its name.
    expect(rows[0].libelle).not.toBe('nom_client');
    expect(rows[3].libelle).toBe('champ_inconnu');
  });

  it.each([
    [undefined, '—'],
    [null, '—'],
    ['', '—'],
    [0, '0'],
    [false, 'false'],
    ['Réfrigérateur', 'Réfrigérateur'],
    [{ a: 1 }, '{"a":1}'],
  ])('shows %j as %j', (value, text) => {
    expect(displayValue(value)).toBe(text);
  });

  it('titles, labels and module names', () => {
    expect(conflictTitle(2)).toBe('Conflit de synchronisation (2 restants)');
    expect(conflictTitle(1)).toBe('Conflit de synchronisation (1 restant)');
    expect(sourceLabel('wifi')).toBe('Conflit Wi-Fi (HTTP 409)');
    expect(sourceLabel('paquet')).toBe('Conflit paquet local (.json)');
    expect(moduleLabel('table_inconnue')).toBe('table_inconnue');
    expect(moduleLabel(T)).not.toBe(T);
  });

  it('queues at the end', () => {
    const a = item({}, {});
    const b = { ...a, id: 'b' };
    const c = { ...a, id: 'c' };
    expect(queueConflicts([a], [b, c]).map((i) => i.id)).toEqual([a.id, 'b', 'c']);
  });
});

describe('local resolution', () => {
  it.each([
    ['both at 4, keep local', 4, 4, 'local' as const, 5, 'Awa (local)'],
    ['both at 4, take remote', 4, 4, 'distant' as const, 5, 'Awa (distant)'],
    ['local without version against remote 3', undefined, 3, 'local' as const, 4, 'Awa (local)'],
    ['local 7 against remote 2', 7, 2, 'distant' as const, 8, 'Awa (distant)'],
  ])('%s', (_label, lv, dv, choice, version, name) => {
    const c = item({ ...envelope(lv, 'op-l'), nom_client: 'Awa (local)' }, { ...envelope(dv, 'op-d'), nom_client: 'Awa (distant)' });
    const r = resolvedRecord(c, choice, '2026-12-13T10:00:00.000Z', 'op-new');
    const chosen = choice === 'local' ? c.local : c.distant;
    expect(r).toEqual({ ...chosen, version_enregistrement: version, op_uuid: 'op-new', modifie_le: '2026-12-13T10:00:00.000Z' });
    expect(r.nom_client).toBe(name);
    expect(r.cree_le).toBe(chosen.cree_le);
  });

  it('writes the record directly, journals it, and leaves tombstones alone', async () => {
    vi.useFakeTimers({ toFake: ['Date'] });
    vi.setSystemTime(new Date('2026-12-13T10:00:00.000Z'));
    await deleteRecords(T, ['a1b2c3d4e5f6a7b8'], 'u');
    const tombstones = await readTombstones();
    const c = item({ ...envelope(4, 'op-l'), nom_client: 'Awa (local)' }, { ...envelope(4, 'op-d'), nom_client: 'Awa (distant)' });

    const { record, avis } = await resolveConflictLocally(c, 'local', 'gerant');
    expect(avis).toBe('Conflit résolu sur a1b2c3d4e5 (version locale conservée).');
    expect(record.op_uuid).toMatch(UUID_V4_PATTERN);
    expect(await db.fiches_reparations.get(c.id)).toEqual({
      ...c.local,
      version_enregistrement: 5,
      op_uuid: record.op_uuid,
      modifie_le: '2026-12-13T10:00:00.000Z',
    });
    expect(await readTombstones()).toEqual(tombstones);
    const last = (await db.journal.orderBy('horodatage').toArray()).at(-1);
    expect(last).toMatchObject({ action: 'CONFLIT_RESOLU_LOCAL', cible: `${T}:${c.id}`, details: 'version=5', utilisateur: 'gerant' });

    const second = await resolveConflictLocally({ ...c, local: record }, 'distant', 'gerant');
    expect(second.avis).toBe('Conflit résolu sur a1b2c3d4e5 (version distante appliquée).');
    expect((await db.fiches_reparations.get(c.id))?.version_enregistrement).toBe(6);
    expect((await db.journal.orderBy('horodatage').toArray()).at(-1)?.action).toBe('CONFLIT_RESOLU_DISTANT');
    expect(await verifyJournal()).toMatchObject({ intact: true });
  });

  it('writes neither record nor journal entry when the journal write fails', async () => {
    const fail = () => {
      throw new Error('journal plein');
    };
    db.journal.hook('creating', fail);
    try {
      const c = item({ ...envelope(2, 'op-l'), nom_client: 'L' }, { ...envelope(2, 'op-d'), nom_client: 'D' });
      await expect(resolveConflictLocally(c, 'distant', 'u')).rejects.toThrow();
    } finally {
      db.journal.hook('creating').unsubscribe(fail);
    }
    expect(await db.fiches_reparations.count()).toBe(0);
    expect(await db.journal.count()).toBe(0);
  });
});
