import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { sha256Hex, UUID_V4_PATTERN } from './crypto';
import { clearAllTables, db, type JournalEntry } from './db';
import {
  GENESIS_HASH,
  appendJournal,
  entryHash,
  nextEntryStamp,
  readLatestJournal,
  uuidAfter,
  verificationMessage,
  verifyJournal,
} from './journal';

beforeEach(async () => {
  await clearAllTables();
});

afterEach(() => {
  vi.useRealTimers();
});

async function appendMany(n: number): Promise<JournalEntry[]> {
  const out: JournalEntry[] = [];
  for (let i = 0; i < n; i++) out.push(await appendJournal('proprietaire', 'MAJ_PARAMETRES', 'structure', `n=${i}`));
  return out;
}

const chain = () => db.journal.orderBy('horodatage').toArray();

describe('append', () => {
  it('starts the chain at 64 zeros and links each entry to the one before', async () => {
    const [a, b] = await appendMany(2);
    expect(a.hash_precedent).toBe(GENESIS_HASH);
    expect(b.hash_precedent).toBe(a.hash_courant);
    expect(a.id).toMatch(UUID_V4_PATTERN);
    expect(a.horodatage).toMatch(/^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}\.\d{3}Z$/);
    expect(await db.journal.count()).toBe(2);
  });

  it('hashes the stored texts exactly: the digest can be recomputed from the visible fields', async () => {
    const e = await appendJournal('Awa|K', 'INITIALISATION', 'appareil_maitre', 'Atelier Élec « Joie »');
    const stored = (await db.journal.get(e.id))!;
    const text = [
      stored.hash_precedent,
      stored.horodatage,
      stored.utilisateur,
      stored.action,
      stored.cible,
      stored.details,
    ].join('|');
    expect(await sha256Hex(text)).toBe(stored.hash_courant);
  });

  it('keeps the order of appends made within one millisecond', async () => {
    vi.useFakeTimers({ toFake: ['Date'] });
    vi.setSystemTime(new Date('2026-12-01T02:31:22.573Z'));
    const entries = await appendMany(40);
    expect(new Set(entries.map((e) => e.horodatage))).toEqual(new Set(['2026-12-01T02:31:22.573Z']));
    expect((await chain()).map((e) => e.id)).toEqual(entries.map((e) => e.id));
    expect(await verifyJournal()).toEqual({ intact: true, total: 40 });
  });

  it('serialises concurrent appends: no two entries share a predecessor', async () => {
    const all = await Promise.all(
      Array.from({ length: 30 }, (_, i) => appendJournal('collab_wifi', 'CREATION', `t:${i}`, 'version=1')),
    );
    expect(new Set(all.map((e) => e.hash_precedent)).size).toBe(30);
    expect(await verifyJournal()).toEqual({ intact: true, total: 30 });
  });
});

describe('verification', () => {
  it('finds an empty journal intact, and words a one-entry chain as the screen shows it', async () => {
    expect(await verifyJournal()).toEqual({ intact: true, total: 0 });
    await appendMany(1);
    const r = await verifyJournal();
    expect(r).toEqual({ intact: true, total: 1 });
    expect(verificationMessage(r)).toBe('Chaîne SHA-256 intacte (1 entrées).');
    expect(verificationMessage({ intact: false, total: 5, anomalyIndex: 2 })).toBe("Anomalie détectée à l'index 2.");
  });

  type Tamper = (entries: JournalEntry[]) => Promise<unknown>;
  it.each<[string, number, Tamper]>([
    ['details of the third entry changed', 2, (entries) => db.journal.update(entries[2].id, { details: 'nb=999' })],
    ['user of the first entry changed', 0, (entries) => db.journal.update(entries[0].id, { utilisateur: 'intrus' })],
    ['second entry removed', 1, (entries) => db.journal.delete(entries[1].id)],
    ['last digest rewritten', 4, (entries) => db.journal.update(entries[4].id, { hash_courant: 'f'.repeat(64) })],
    [
      'entry inserted with its own valid digest',
      4,
      async (entries) => {
        const forged = {
          hash_precedent: entries[2].hash_courant,
          horodatage: entries[2].horodatage,
          utilisateur: 'x',
          action: 'CREATION',
          cible: 'c',
          details: 'd',
        };
        // sorts right after the third entry (same instant, greater id)
        await db.journal.add({ ...forged, id: uuidAfter(entries[2].id)!, hash_courant: entryHash(forged) });
      },
    ],
    [
      'field removed from an entry',
      3,
      (entries) => db.journal.update(entries[3].id, { cible: undefined as unknown as string }),
    ],
  ])('%s: anomaly at index %i', async (_name, index, tamper) => {
    vi.useFakeTimers({ toFake: ['Date'] });
    const t0 = Date.parse('2026-12-01T08:00:00.000Z');
    const entries: JournalEntry[] = [];
    for (let i = 0; i < 5; i++) {
      vi.setSystemTime(t0 + i * 1000);
      entries.push(await appendJournal('proprietaire', 'CREATION', `t:${i}`, 'version=1'));
    }
    await tamper(entries);
    const r = await verifyJournal();
    expect(r.intact).toBe(false);
    expect(r.anomalyIndex).toBe(index);
  });

  it('reports an entry stamped before the head (clock set back) at its position', async () => {
    vi.useFakeTimers({ toFake: ['Date'] });
    vi.setSystemTime(new Date('2026-12-01T10:00:00.000Z'));
    await appendMany(3);
    vi.setSystemTime(new Date('2026-12-01T09:00:00.000Z'));
    await appendMany(1);
    expect(await verifyJournal()).toEqual({ intact: false, total: 4, anomalyIndex: 0 });
  });
});

describe('same-millisecond ids', () => {
  it.each([
    '00000000-0000-4000-8000-000000000000',
    '7c9e6679-7425-40de-944b-e07fc1f90ae7',
    'ffffffff-ffff-4fff-bfff-fffffffffffe',
    '6ba7b810-9dad-11d1-80b4-00c04fd430c8',
    'abc',
    '',
  ])('draws a v4 UUID above %j', (previous) => {
    for (let i = 0; i < 20; i++) {
      const id = uuidAfter(previous)!;
      expect(id).toMatch(UUID_V4_PATTERN);
      expect(id > previous).toBe(true);
    }
  });

  it('gives up above the greatest UUID, and the stamp then moves one millisecond on', () => {
    const top = 'ffffffff-ffff-4fff-bfff-ffffffffffff';
    expect(uuidAfter(top)).toBeUndefined();
    expect(uuidAfter('zzzz')).toBeUndefined();
    const now = new Date('2026-12-01T02:31:22.573Z');
    const stamp = nextEntryStamp({ horodatage: now.toISOString(), id: top }, now);
    expect(stamp.horodatage).toBe('2026-12-01T02:31:22.574Z');
    expect(nextEntryStamp({ horodatage: '2026-12-01T02:31:22.572Z', id: top }, now).horodatage).toBe(
      '2026-12-01T02:31:22.573Z',
    );
  });
});

describe('screen reading', () => {
  it('gives the 80 newest entries, newest first', async () => {
    vi.useFakeTimers({ toFake: ['Date'] });
    const t0 = Date.parse('2026-12-01T00:00:00.000Z');
    for (let i = 0; i < 85; i++) {
      vi.setSystemTime(t0 + i * 7);
      await appendJournal('proprietaire', 'CREATION', `t:${i}`, 'version=1');
    }
    const rows = await readLatestJournal();
    expect(rows).toHaveLength(80);
    expect(rows[0].cible).toBe('t:84');
    expect(rows[79].cible).toBe('t:5');
  });
});
