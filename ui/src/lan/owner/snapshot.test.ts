import { beforeEach, describe, expect, it } from 'vitest';
import { MODULES } from '../../data/catalogue';
import { clearAllTables, db, META_INVITATIONS, META_TOMBSTONES, PARAM_STRUCTURE, type Account } from '../../data/db';
import { defaultProfile } from '../../data/profile';
import { deleteRecords, saveRecord } from '../../data/recordStore';
import { buildSnapshot, readSnapshotData } from './snapshot';

const T = 'fiches_reparations';

beforeEach(async () => {
  await clearAllTables();
});

describe("snapshot of the owner's data", () => {
  const profileInMemory = { ...defaultProfile(), nomOrganisme: 'En mémoire' };
  const invitationInMemory = { code: '999999', expire_le: '2026-12-13T10:15:00.000Z' };

  it('takes the stored profile over the defaults, every account, the stored invitations and the tombstones', async () => {
    await db.parametres.put({ cle: PARAM_STRUCTURE, valeur: { nomOrganisme: 'Atelier Nord', inconnu: 1 } });
    const account = {
      id: 'c1',
      identifiant: 'ama',
      sel_hex: 's',
      pin_hash_hex: 'p',
      actif: false,
    } as unknown as Account;
    await db.comptes.put(account);
    await db.meta.put({
      cle: META_INVITATIONS,
      valeur: [
        { code: '111111', expire_le: '2026-12-13T10:15:00.000Z' },
        { code: '222222', expire_le: 'plus tard', expire_le_ms: 42 },
        { code: '333333', expire_le: 'illisible' },
        'pas une invitation',
      ],
    });
    await db.meta.put({
      cle: META_TOMBSTONES,
      valeur: [{ table: T, id: 'x', deleted_at: 'd', deleted_by: 'u' }, { id: 'sans table' }],
    });
    const s = buildSnapshot(await readSnapshotData(), {
      profil: profileInMemory,
      invitations: [invitationInMemory],
    });

    expect(s.app_nom).toBe('KOVARI Trelix');
    expect(s.app_version).toBe('1.0.1');
    expect(s.identifiant_paquet).toBe('com.kovari.trelix');
    expect(s.structure.nomOrganisme).toBe('Atelier Nord');
    expect(s.structure.devise).toBe(defaultProfile().devise);
    expect(s.comptes).toEqual([account]);
    expect(s.invitations.map((i) => i.expire_le_ms)).toEqual([Date.parse('2026-12-13T10:15:00.000Z'), 42, 1]);
    expect(s.tombstones).toEqual([{ table: T, id: 'x', deleted_at: 'd', deleted_by: 'u' }]);
  });

  it('uses the profile and invitations in memory when none are stored', async () => {
    const s = buildSnapshot(await readSnapshotData(), {
      profil: profileInMemory,
      invitations: [invitationInMemory],
    });
    expect(s.structure).toEqual(profileInMemory);
    expect(s.invitations).toEqual([{ ...invitationInMemory, expire_le_ms: Date.parse(invitationInMemory.expire_le) }]);
  });

  it('carries every module table, without training records, examples included', async () => {
    await saveRecord(T, { id: 'vrai', nom_client: 'A' }, 'u');
    await saveRecord(T, { id: 'exemple', nom_client: 'B', est_exemple: true }, 'u');
    await saveRecord(T, { id: 'formation', nom_client: 'C' }, 'u', true);
    await saveRecord(T, { id: 'vrai', nom_client: 'A2' }, 'u');
    const s = buildSnapshot(await readSnapshotData(), { profil: profileInMemory, invitations: [] });
    expect(Object.keys(s.tables)).toEqual(MODULES.map((m) => m.table));
    expect(s.tables[T].map((r) => r.id).sort()).toEqual(['exemple', 'vrai']);
    expect(s.tables[T].map((r) => [r.id, r.version_enregistrement]).sort()).toEqual([
      ['exemple', 1],
      ['vrai', 2],
    ]);
  });

  it('is one consistent state when a deletion lands while it reads', async () => {
    for (let pause = 0; pause < 12; pause++) {
      await clearAllTables();
      await saveRecord(T, { id: 'a', nom_client: 'A' }, 'u');
      await readSnapshotData();
      await saveRecord(T, { id: 'a', nom_client: 'A2' }, 'u');
      const read = readSnapshotData();
      for (let i = 0; i < pause; i++) await new Promise((r) => setTimeout(r, 0));
      await deleteRecords(T, ['a'], 'u');
      const s = buildSnapshot(await read, { profil: profileInMemory, invitations: [] });
      const present = s.tables[T].some((r) => r.id === 'a');
      const buried = s.tombstones.some((t) => t.id === 'a');
      expect(present !== buried, `pause ${pause}`).toBe(true);
    }
  });
});
