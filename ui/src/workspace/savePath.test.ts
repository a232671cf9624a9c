import { beforeEach, describe, expect, it } from 'vitest';
import type { RemoteChange, RemoteResult } from '../contracts/remoteChange';
import { UUID_V4_PATTERN } from '../data/crypto';
import { clearAllTables, db } from '../data/db';
import { deleteRecords, readTombstones, saveRecord } from '../data/recordStore';
import {
  deleteMessage,
  deleteThroughWorkspace,
  saveThroughWorkspace,
  DELETE_CONFLICT_MESSAGE,
  type ExternalMutationSink,
} from './savePath';

const T = 'fiches_reparations';

beforeEach(async () => {
  await clearAllTables();
});

/** A fake of the LAN client's remote-change function: answers in turn, records what it got. */
function fakeSink(...answers: RemoteResult[]): ExternalMutationSink & { got: RemoteChange[] } {
  const got: RemoteChange[] = [];
  const sink = (async (change: RemoteChange) => {
    got.push(change);
    return answers.length > 1 ? answers.shift()! : answers[0];
  }) as ExternalMutationSink & { got: RemoteChange[] };
  sink.got = got;
  return sink;
}

describe('saving on the owner device', () => {
  it('goes to the record store with the user and the training flag', async () => {
    const r = await saveThroughWorkspace(
      { table: T, user: 'awa', training: true },
      { nom_client: 'A', est_exemple: false },
      null,
    );
    expect(r.ok).toBe(true);
    const stored = await db.fiches_reparations.get(String(r.record!.id));
    expect(stored).toMatchObject({
      nom_client: 'A',
      est_formation: true,
      est_exemple: false,
      version_enregistrement: 1,
    });
  });

  it('an edited example stops being an example', async () => {
    await db.fiches_reparations.put({
      id: 'ex-module1-1',
      op_uuid: 'op-ex-module1-1',
      version_enregistrement: 1,
      cree_le: 'a',
      modifie_le: 'a',
      est_exemple: true,
      est_formation: false,
      nom_client: 'X',
    });
    await saveThroughWorkspace(
      { table: T, user: 'awa', training: false },
      { id: 'ex-module1-1', nom_client: 'Y', est_exemple: false },
      { version: 1, op_uuid: 'op-ex-module1-1' },
    );
    expect(await db.fiches_reparations.get('ex-module1-1')).toMatchObject({
      est_exemple: false,
      version_enregistrement: 2,
    });
  });

  it('a repeated submit of the same operation is stored once', async () => {
    const ctx = { table: T, user: 'awa', training: false };
    const values = { id: 'r1', op_uuid: 'op-1', nom_client: 'A', est_exemple: false };
    await Promise.all([saveThroughWorkspace(ctx, values, null), saveThroughWorkspace(ctx, values, null)]);
    expect(await db.fiches_reparations.count()).toBe(1);
    expect(await db.fiches_reparations.get('r1')).toMatchObject({ version_enregistrement: 1 });
    expect(await db.journal.count()).toBe(1);
  });

  it.each([
    [
      'a collected change moved it on',
      { op_uuid: 'op-collecte', version_enregistrement: 4, montant_verse: 8000 },
      'Par le téléphone',
    ],
    [
      'another tab saved it at the same number',
      { op_uuid: 'op-onglet', version_enregistrement: 3, montant_verse: 0 },
      'Par le téléphone',
    ],
    ['it was deleted', null, undefined],
  ])('a form opened at version 3 never overwrites a record that moved on: %s', async (_name, moved, stillThere) => {
    const ctx = { table: T, user: 'proprietaire', training: false };
    const opened = {
      id: 'r1',
      op_uuid: 'op-ouvert',
      version_enregistrement: 3,
      cree_le: 'a',
      modifie_le: 'a',
      est_exemple: false,
      est_formation: false,
      nom_client: 'Avant',
      montant_verse: 5000,
    };
    await db.fiches_reparations.put(opened);
    if (moved) await db.fiches_reparations.put({ ...opened, ...moved, nom_client: 'Par le téléphone' });
    else await deleteRecords(T, ['r1'], 'gerant');

    const r = await saveThroughWorkspace(
      ctx,
      { id: 'r1', op_uuid: 'op-form', nom_client: 'Par le propriétaire', est_exemple: false },
      { version: 3, op_uuid: 'op-ouvert' },
    );
    expect(r.ok).toBe(false);
    expect(r.localConflict).toMatchObject({
      table: T,
      id: 'r1',
      source: 'formulaire',
      local: { nom_client: 'Par le propriétaire', version_enregistrement: 4 },
    });
    expect(r.localConflict?.supprime).toBe(moved ? undefined : 'distant');
    expect((await db.fiches_reparations.get('r1'))?.nom_client).toBe(stillThere);
  });

  it('a form saves over the version it opened', async () => {
    const ctx = { table: T, user: 'proprietaire', training: false };
    await db.fiches_reparations.put({
      id: 'r1',
      op_uuid: 'op-ouvert',
      version_enregistrement: 3,
      cree_le: 'a',
      modifie_le: 'a',
      est_exemple: false,
      est_formation: false,
    });
    const r = await saveThroughWorkspace(
      ctx,
      { id: 'r1', op_uuid: 'op-form', nom_client: 'B' },
      { version: 3, op_uuid: 'op-ouvert' },
    );
    expect(r).toMatchObject({ ok: true, record: { version_enregistrement: 4, nom_client: 'B' } });
  });

  it('ignores the sink in training mode', async () => {
    const sink = fakeSink({ ok: true });
    await saveThroughWorkspace({ table: T, user: 'awa', training: true, sink }, { nom_client: 'A' }, null);
    expect(sink.got).toEqual([]);
    expect(await db.fiches_reparations.count()).toBe(1);
  });
});

describe('saving on a collaborator device', () => {
  it('completes the envelope and sends an upsert with the base version', async () => {
    const sink = fakeSink({ ok: true, message: 'Modification acceptée.' });
    const r = await saveThroughWorkspace(
      { table: T, user: 'awa', training: false, sink },
      { id: 'r1', nom_client: 'A', est_exemple: false },
      { version: 3 },
    );
    expect(sink.got).toHaveLength(1);
    const change = sink.got[0] as Extract<RemoteChange, { type: 'upsert' }>;
    expect(change).toMatchObject({ type: 'upsert', table: T, base_version: 3 });
    expect(change.record).toMatchObject({
      id: 'r1',
      nom_client: 'A',
      version_enregistrement: 4,
      est_formation: false,
      est_exemple: false,
    });
    expect(change.record.op_uuid).toMatch(UUID_V4_PATTERN);
    expect(change.record.cree_le).toBe(change.record.modifie_le);
    expect(r).toMatchObject({ ok: true, message: 'Modification acceptée.', record: change.record });
    expect(await db.fiches_reparations.count()).toBe(0);
  });

  it('gives a new record a fresh id, and keeps a given creation time', async () => {
    const sink = fakeSink({ ok: true });
    await saveThroughWorkspace(
      { table: T, user: 'awa', training: false, sink },
      { nom_client: 'A', cree_le: '2026-01-01T00:00:00.000Z' },
      null,
    );
    const record = (sink.got[0] as Extract<RemoteChange, { type: 'upsert' }>).record;
    expect(record.id).toMatch(UUID_V4_PATTERN);
    expect(record.version_enregistrement).toBe(1);
    expect(record.cree_le).toBe('2026-01-01T00:00:00.000Z');
  });

  it.each<[RemoteResult, { ok: boolean; message: string | undefined; conflict?: boolean; waiting?: boolean }]>([
    [
      { ok: false, conflit: true },
      { ok: false, conflict: true, message: 'Conflit détecté : choisissez la version dans la fenêtre de résolution.' },
    ],
    [
      { ok: false, conflit: true, message: 'Conflit (409)' },
      { ok: false, conflict: true, message: 'Conflit (409)' },
    ],
    [
      { ok: true, horsLigne: true },
      {
        ok: true,
        waiting: true,
        message: 'Hors ligne : fiche enregistrée en brouillon et mise en attente de synchronisation.',
      },
    ],
    [{ ok: true }, { ok: true, message: undefined }],
    [{ ok: false }, { ok: false, message: "Enregistrement refusé par l'appareil maître." }],
    [
      { ok: false, message: 'Action refusée pour votre rôle.' },
      { ok: false, message: 'Action refusée pour votre rôle.' },
    ],
  ])('reads %o as %o', async (answer, expected) => {
    const r = await saveThroughWorkspace(
      { table: T, user: 'awa', training: false, sink: fakeSink(answer) },
      { nom_client: 'A' },
      null,
    );
    expect(r).toMatchObject(expected);
  });
});

describe('deleting', () => {
  it('on the owner device: one transaction, two tombstones and one journal entry', async () => {
    const ctx = { table: T, user: 'awa', training: false };
    const a = await saveRecord(T, { nom_client: 'A' }, 'awa');
    const b = await saveRecord(T, { nom_client: 'B' }, 'awa');
    const before = await db.journal.count();
    const r = await deleteThroughWorkspace(ctx, [a.id, b.id]);
    expect(r.message).toBe('2 élément(s) supprimé(s) définitivement.');
    expect((await readTombstones()).map((t) => t.id)).toEqual([a.id, b.id]);
    expect(await db.journal.count()).toBe(before + 1);
    expect(await db.fiches_reparations.count()).toBe(0);
  });

  it('on the owner device: a record changed since the list showed it is kept, and offered as a conflict', async () => {
    const a = await saveRecord(T, { nom_client: 'A' }, 'awa');
    const b = await saveRecord(T, { nom_client: 'B' }, 'awa');
    const seen = new Map(
      [a, b].map((r) => [String(r.id), { version: Number(r.version_enregistrement), op_uuid: String(r.op_uuid) }]),
    );
    // A collaborator's change of B is stored while the owner confirms the deletion.
    await saveRecord(T, { ...b, nom_client: 'B (payé)', op_uuid: 'op-ama' }, 'ama');
    const before = await db.journal.count();
    const ctx = { table: T, user: 'proprietaire', training: false };
    const r = await deleteThroughWorkspace(ctx, [String(a.id), String(b.id)], (id) => seen.get(id));
    expect(r.deleted).toEqual([a.id]);
    expect(await db.fiches_reparations.get(String(b.id))).toMatchObject({ nom_client: 'B (payé)' });
    expect((await readTombstones()).map((t) => t.id)).toEqual([a.id]);
    expect(await db.journal.count()).toBe(before + 1);
    expect(r.conflicts).toEqual([
      expect.objectContaining({
        id: b.id,
        supprime: 'local',
        source: 'formulaire',
        distant: expect.objectContaining({ nom_client: 'B (payé)' }),
      }),
    ]);
    expect(r.message).toBe(`1 élément(s) supprimé(s) définitivement. ${DELETE_CONFLICT_MESSAGE}`);
  });

  it('on a collaborator device: the deletion names the record as the list showed it', async () => {
    const sink = fakeSink({ ok: true }, { ok: true });
    await deleteThroughWorkspace({ table: T, user: 'awa', training: false, sink }, ['a', 'b'], (id) =>
      id === 'a' ? { version: 3, op_uuid: 'op-vu' } : undefined,
    );
    expect(sink.got).toEqual([
      { type: 'delete', table: T, id: 'a', base_version: 3, base_op_uuid: 'op-vu' },
      { type: 'delete', table: T, id: 'b' },
    ]);
  });

  it('on a collaborator device: one change per id, stopping at the first refusal', async () => {
    const sink = fakeSink({ ok: true }, { ok: false, message: 'Action refusée pour votre rôle.' }, { ok: true });
    const r = await deleteThroughWorkspace({ table: T, user: 'awa', training: false, sink }, ['a', 'b', 'c']);
    expect(sink.got).toEqual([
      { type: 'delete', table: T, id: 'a' },
      { type: 'delete', table: T, id: 'b' },
    ]);
    expect(r).toMatchObject({
      deleted: ['a'],
      refusal: 'Action refusée pour votre rôle.',
      message: 'Action refusée pour votre rôle.',
    });
  });

  it('a refusal without a message gets the default text', async () => {
    const r = await deleteThroughWorkspace({ table: T, user: 'awa', training: false, sink: fakeSink({ ok: false }) }, [
      'a',
    ]);
    expect(r.message).toBe("Suppression refusée par l'appareil maître.");
  });

  it('never calls queued deletes "deleted for good"', async () => {
    const sink = fakeSink({ ok: true, horsLigne: true });
    const r = await deleteThroughWorkspace({ table: T, user: 'awa', training: false, sink }, ['a', 'b']);
    expect(r).toMatchObject({ deleted: ['a', 'b'], waiting: 2 });
    expect(r.message).toBe('Hors ligne : 2 suppression(s) mise(s) en attente de synchronisation.');
    expect(r.message).not.toContain('définitivement');
  });

  it.each([
    [2, 0, '2 élément(s) supprimé(s) définitivement.'],
    [
      1,
      1,
      '1 élément(s) supprimé(s) définitivement. Hors ligne : 1 suppression(s) mise(s) en attente de synchronisation.',
    ],
    [0, 0, '0 élément(s) supprimé(s) définitivement.'],
  ])('%i applied and %i queued: "%s"', (applied, queued, text) => {
    expect(deleteMessage(applied, queued)).toBe(text);
  });
});
