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
    // Each source has its own badge: the owner must tell a phone's edit from a packet's.
    expect((['wifi', 'wifi-collecte', 'formulaire', 'paquet'] as const).map((s) => [s, sourceLabel(s)])).toEqual([
      ['wifi', 'Conflit Wi-Fi (HTTP 409)'],
      ['wifi-collecte', "Conflit Wi-Fi (modification d'un collaborateur)"],
      ['formulaire', 'Fiche modifiée pendant votre saisie'],
      ['paquet', 'Conflit paquet local (.json)'],
    ]);
    expect(moduleLabel('table_inconnue')).toBe('table_inconnue');
    expect(moduleLabel(T)).not.toBe(T);
  });

  it('queues at the end', () => {
    const a = item({}, {});
    const b = { ...a, id: 'b' };
    const c = { ...a, id: 'c' };
    expect(queueConflicts([a], [b, c]).map((i) => i.id)).toEqual([a.id, 'b', 'c']);
  });

  it('merges the same conflict raised again into its place, and keeps conflicts with another other side', () => {
    const a = item({ nom_client: 'A1' }, { op_uuid: 'op-d' });
    const b = { ...a, id: 'b' };
    const a2 = item({ nom_client: 'A2' }, { op_uuid: 'op-d' });
    const q = queueConflicts(queueConflicts([], [a, b]), [a2, a2]);
    expect(q).toHaveLength(2);
    expect(q[0]).toBe(a2);
    expect(q[1]).toBe(b);
    // Another collaborator's change to the same record is a conflict of its own.
    const autre = item({ nom_client: 'A2' }, { op_uuid: 'op-autre' });
    expect(queueConflicts(q, [autre])).toEqual([a2, b, autre]);
  });
});

describe('local resolution', () => {
  it.each([
    ['both at 4, keep local', 4, 4, 'local' as const, 5, 'Awa (local)'],
    ['both at 4, take remote', 4, 4, 'distant' as const, 5, 'Awa (distant)'],
    ['local without version against remote 3', undefined, 3, 'local' as const, 4, 'Awa (local)'],
    ['local 7 against remote 2', 7, 2, 'distant' as const, 8, 'Awa (distant)'],
  ])('%s', (_label, lv, dv, choice, version, name) => {
    const c = item(
      { ...envelope(lv, 'op-l'), nom_client: 'Awa (local)' },
      { ...envelope(dv, 'op-d'), nom_client: 'Awa (distant)' },
    );
    const r = resolvedRecord(c, choice, '2026-12-13T10:00:00.000Z', 'op-new');
    const chosen = choice === 'local' ? c.local : c.distant;
    expect(r).toEqual({
      ...chosen,
      version_enregistrement: version,
      op_uuid: 'op-new',
      modifie_le: '2026-12-13T10:00:00.000Z',
    });
    expect(r.nom_client).toBe(name);
    expect(r.cree_le).toBe(chosen.cree_le);
  });

  it('writes the chosen side over the stored record, journals it, and leaves other tombstones alone', async () => {
    vi.useFakeTimers({ toFake: ['Date'] });
    vi.setSystemTime(new Date('2026-12-13T10:00:00.000Z'));
    await deleteRecords(T, ['autre'], 'u');
    const tombstones = await readTombstones();
    const c = item(
      { ...envelope(4, 'op-l'), nom_client: 'Awa (local)' },
      { ...envelope(4, 'op-d'), nom_client: 'Awa (distant)', accessoires: 'chargeur' },
    );
    await db.fiches_reparations.put(c.local as never);

    const r = await resolveConflictLocally(c, 'local', 'gerant');
    expect(r).toEqual({ done: true, avis: 'Conflit résolu sur a1b2c3d4e5 (version locale conservée).' });
    const stored = await db.fiches_reparations.get(c.id);
    expect(stored).toEqual({
      ...c.local,
      version_enregistrement: 5,
      op_uuid: stored?.op_uuid,
      modifie_le: '2026-12-13T10:00:00.000Z',
    });
    expect(stored?.op_uuid).toMatch(UUID_V4_PATTERN);
    expect(await readTombstones()).toEqual(tombstones);
    const last = (await db.journal.orderBy('horodatage').toArray()).at(-1);
    expect(last).toMatchObject({
      action: 'CONFLIT_RESOLU_LOCAL',
      cible: `${T}:${c.id}`,
      details: 'version=5',
      utilisateur: 'gerant',
    });

    // Taking the other side replaces the record whole: a field only the stored side had goes.
    const second = await resolveConflictLocally(
      { ...c, local: stored!, distant: { ...c.distant, accessoires: undefined } },
      'distant',
      'gerant',
    );
    expect(second.avis).toBe('Conflit résolu sur a1b2c3d4e5 (version distante appliquée).');
    expect(await db.fiches_reparations.get(c.id)).toMatchObject({
      version_enregistrement: 6,
      nom_client: 'Awa (distant)',
    });
    expect((await db.journal.orderBy('horodatage').toArray()).at(-1)?.action).toBe('CONFLIT_RESOLU_DISTANT');
    expect(await verifyJournal()).toMatchObject({ intact: true });
  });

  it('settles against the present: a record that moved on since the conflict is shown again, never written back', async () => {
    // Raised at version 3; the owner saved twice since (version 5).
    const c = item({ ...envelope(3, 'op-l'), nom_client: 'Ancien' }, { ...envelope(3, 'op-d'), nom_client: 'Paquet' });
    await db.fiches_reparations.put({
      ...c.local,
      version_enregistrement: 5,
      op_uuid: 'op-plus-tard',
      nom_client: 'Récent',
    } as never);
    const journal = await db.journal.count();

    const r = await resolveConflictLocally(c, 'local', 'u');
    expect(r.done).toBe(false);
    if (r.done) return;
    expect(r.item.local).toMatchObject({ version_enregistrement: 5, nom_client: 'Récent' });
    expect(r.item.distant).toBe(c.distant);
    expect(await db.fiches_reparations.get(c.id)).toMatchObject({ version_enregistrement: 5, nom_client: 'Récent' });
    expect(await db.journal.count()).toBe(journal);

    // Chosen on the present sides, the version goes above all of them.
    const again = await resolveConflictLocally(r.item, 'distant', 'u');
    expect(again.done).toBe(true);
    expect(await db.fiches_reparations.get(c.id)).toMatchObject({ version_enregistrement: 6, nom_client: 'Paquet' });
  });

  it.each([
    [
      'recreates a record the owner deleted, without its tombstone',
      'distant' as const,
      { nom_client: 'Téléphone' },
      false,
    ],
    ['keeps the deletion', 'local' as const, undefined, true],
  ])('a collected edit of a deleted record: %s', async (_label, choice, stored, tombstone) => {
    await db.fiches_reparations.put({ ...envelope(2, 'op-o'), nom_client: 'Avant' } as never);
    await deleteRecords(T, ['a1b2c3d4e5f6a7b8'], 'proprietaire');
    const c: ConflictItem = {
      ...item({}, { ...envelope(3, 'op-tel'), nom_client: 'Téléphone' }),
      source: 'wifi-collecte',
      supprime: 'local',
    };
    const r = await resolveConflictLocally(c, choice, 'proprietaire');
    expect(r.done).toBe(true);
    const now = await db.fiches_reparations.get(c.id);
    if (stored) expect(now).toMatchObject({ ...stored, version_enregistrement: 4 });
    else expect(now).toBeUndefined();
    expect((await readTombstones()).some((t) => t.id === c.id)).toBe(tombstone);
  });

  it("settles a form's conflict against the stored side: the form's values over the record that moved on", async () => {
    const moved = { ...envelope(4, 'op-collecte'), nom_client: 'Par le téléphone', montant_verse: 8000 };
    await db.fiches_reparations.put(moved as never);
    const c: ConflictItem = {
      ...item({ ...envelope(4, 'op-form'), nom_client: 'Par le propriétaire' }, moved),
      source: 'formulaire',
    };
    expect(await resolveConflictLocally(c, 'local', 'proprietaire')).toMatchObject({ done: true });
    expect(await db.fiches_reparations.get(c.id)).toMatchObject({
      nom_client: 'Par le propriétaire',
      version_enregistrement: 5,
    });
  });

  it('writes neither record nor journal entry when the journal write fails', async () => {
    const fail = () => {
      throw new Error('journal plein');
    };
    const c = item({ ...envelope(2, 'op-l'), nom_client: 'L' }, { ...envelope(2, 'op-d'), nom_client: 'D' });
    await db.fiches_reparations.put(c.local as never);
    db.journal.hook('creating', fail);
    try {
      await expect(resolveConflictLocally(c, 'distant', 'u')).rejects.toThrow();
    } finally {
      db.journal.hook('creating').unsubscribe(fail);
    }
    expect(await db.fiches_reparations.get(c.id)).toEqual(c.local);
    expect(await db.journal.count()).toBe(0);
  });
});
