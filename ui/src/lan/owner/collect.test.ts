import { describe, expect, it } from 'vitest';
import type { Account, ModuleRecord } from '../../data/db';
import { waitOf, customisedAccounts, updatedInvitations, readCollection } from './collect';
import { expectationHolds } from '../../data/envelope';

const account = (id: string, extra: Partial<Account> = {}): Account => ({
  id,
  identifiant: id,
  nom_affiche: id,
  nom_complet: `Nom ${id}`,
  role: 'operateur',
  sel_hex: 'a'.repeat(32),
  pin_hash_hex: 'b'.repeat(64),
  mot_de_passe_hash_hex: 'c'.repeat(64),
  actif: true,
  premier_acces: true,
  cree_le: '2026-12-13T10:00:00.000Z',
  ...extra,
});

const sheet = (version: number, op: string): ModuleRecord => ({
  id: 'f1',
  op_uuid: op,
  version_enregistrement: version,
  cree_le: '',
  modifie_le: '',
  est_exemple: false,
  est_formation: false,
});

describe('accounts taken from a collection', () => {
  it('takes the new salt and hashes of a first access, and nothing else of the server copy', () => {
    // The server's copy predates a revocation made on this device: it still says actif.
    const stored = [account('ama', { actif: false, role: 'lecteur' }), account('kofi')];
    const server = [
      {
        ...account('ama'),
        premier_acces: false,
        sel_hex: '1'.repeat(32),
        pin_hash_hex: '2'.repeat(64),
        mot_de_passe_hash_hex: '3'.repeat(64),
      },
      { ...account('kofi') },
    ];
    const updates = customisedAccounts(stored, server);
    expect(updates).toEqual([
      {
        ...stored[0],
        premier_acces: false,
        sel_hex: '1'.repeat(32),
        pin_hash_hex: '2'.repeat(64),
        mot_de_passe_hash_hex: '3'.repeat(64),
      },
    ]);
    expect(updates[0].actif).toBe(false);
    expect(updates[0].role).toBe('lecteur');
  });

  it('never undoes a first access, never adds an account, ignores accounts without hashes', () => {
    const stored = [account('ama', { premier_acces: false, sel_hex: '9'.repeat(32) }), account('yao')];
    const server = [
      { ...account('ama'), premier_acces: true },
      { ...account('inconnu'), premier_acces: false },
      { ...account('yao'), premier_acces: false, sel_hex: '', pin_hash_hex: '' },
    ];
    expect(customisedAccounts(stored, server)).toEqual([]);
  });
});

describe('invitations taken from a collection', () => {
  const invitation = (code: string, status: string, created = '2026-12-13T10:00:00.000Z') => ({
    code,
    collaborateur_id: 'ama',
    cree_le: created,
    expire_le: '2026-12-13T10:15:00.000Z',
    statut: status,
  });

  it('keeps an invitation made since the last push and takes the statuses the server moved forward', () => {
    const fresh = invitation('111111', 'active', '2026-12-13T10:05:00.000Z');
    const stored = [fresh, invitation('222222', 'active'), invitation('333333', 'active')];
    const server = [invitation('222222', 'reservee'), invitation('333333', 'consommee')];
    const r = updatedInvitations(stored, server);
    expect(r.change).toBe(true);
    expect(r.liste.map((i) => [i.code, i.statut])).toEqual([
      ['111111', 'active'],
      ['222222', 'reservee'],
      ['333333', 'consommee'],
    ]);
  });

  it.each([
    ['consommee', 'active'],
    ['consommee', 'reservee'],
    ['annulee', 'active'],
    ['reservee', 'active'],
    ['reservee', 'reservee'],
  ])("a stored %s is not set back to the server's %s", (local, remote) => {
    const r = updatedInvitations([invitation('222222', local)], [invitation('222222', remote)]);
    expect(r).toEqual({ liste: [invitation('222222', local)], change: false });
  });

  it('matches an invitation by code, collaborator and creation time', () => {
    const r = updatedInvitations(
      [invitation('222222', 'active')],
      [invitation('222222', 'consommee', '2026-12-13T09:00:00.000Z')],
    );
    expect(r.change).toBe(false);
  });
});

describe("collected changes against the owner's own edits", () => {
  // The server tags each change with the record it held when it accepted it.
  it.each([
    ['a new record, nothing stored', {}, undefined, true],
    ['a new record, but the owner holds one with that id', {}, sheet(1, 'o'), false],
    ['the stored record is the one the server held', { base_op_uuid: 'o', base_version: 3 }, sheet(3, 'o'), true],
    [
      'the owner saved it since (same number, another operation)',
      { base_op_uuid: 'o', base_version: 3 },
      sheet(3, 'p'),
      false,
    ],
    ['the owner saved it since', { base_op_uuid: 'o', base_version: 3 }, sheet(4, 'p'), false],
    ['the owner deleted it since', { base_op_uuid: 'o', base_version: 3 }, undefined, false],
    [
      'built on another collected change the owner stored',
      { base_op_uuid: 'm1', base_version: 4 },
      sheet(4, 'm1'),
      true,
    ],
    ['old data without an operation id, same version', { base_version: 2 }, { ...sheet(2, 'x'), op_uuid: '' }, true],
  ] as const)('%s', (_name, tags, stored, applied) => {
    expect(expectationHolds(stored, waitOf(tags))).toBe(applied);
  });

  it('reads the tags and the counters of a collection', () => {
    const c = readCollection(
      JSON.stringify({
        mutations: [
          {
            op_uuid: 'a',
            type: 'upsert',
            table: 'fiches_reparations',
            record: { id: 'r' },
            base_op_uuid: 'o',
            base_version: 3,
          },
          { op_uuid: 'b', type: 'delete', table: 'fiches_reparations', id: 'r', base_version: -1 },
        ],
        comptes_maj: null,
        invitations_maj: [],
        comptes_jeton: 2,
        invitations_jeton: 5,
        revision: 9,
      }),
    );
    expect(c.mutations.map((m) => [m.base_op_uuid, m.base_version])).toEqual([
      ['o', 3],
      [undefined, undefined],
    ]);
    expect([c.comptes_jeton, c.invitations_jeton]).toEqual([2, 5]);
  });
});
