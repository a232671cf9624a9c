import { describe, expect, it } from 'vitest';
import type { Compte, ModuleRecord } from '../../data/db';
import { comptesPersonnalises, deciderEcriture, deciderSuppression, invitationsMisesAJour, lireCollecte, utilisateurDe } from './collect';

const compte = (id: string, extra: Partial<Compte> = {}): Compte => ({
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

const fiche = (version: number, op: string): ModuleRecord => ({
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
    const stockes = [compte('ama', { actif: false, role: 'lecteur' }), compte('kofi')];
    const serveur = [
      { ...compte('ama'), premier_acces: false, sel_hex: '1'.repeat(32), pin_hash_hex: '2'.repeat(64), mot_de_passe_hash_hex: '3'.repeat(64) },
      { ...compte('kofi') },
    ];
    const maj = comptesPersonnalises(stockes, serveur);
    expect(maj).toEqual([
      { ...stockes[0], premier_acces: false, sel_hex: '1'.repeat(32), pin_hash_hex: '2'.repeat(64), mot_de_passe_hash_hex: '3'.repeat(64) },
    ]);
    expect(maj[0].actif).toBe(false);
    expect(maj[0].role).toBe('lecteur');
  });

  it('never undoes a first access, never adds an account, ignores accounts without hashes', () => {
    const stockes = [compte('ama', { premier_acces: false, sel_hex: '9'.repeat(32) }), compte('yao')];
    const serveur = [
      { ...compte('ama'), premier_acces: true },
      { ...compte('inconnu'), premier_acces: false },
      { ...compte('yao'), premier_acces: false, sel_hex: '', pin_hash_hex: '' },
    ];
    expect(comptesPersonnalises(stockes, serveur)).toEqual([]);
  });
});

describe('invitations taken from a collection', () => {
  const inv = (code: string, statut: string, cree = '2026-12-13T10:00:00.000Z') => ({
    code,
    collaborateur_id: 'ama',
    cree_le: cree,
    expire_le: '2026-12-13T10:15:00.000Z',
    statut,
  });

  it('keeps an invitation made since the last push and takes the statuses the server moved forward', () => {
    const nouvelle = inv('111111', 'active', '2026-12-13T10:05:00.000Z');
    const stockees = [nouvelle, inv('222222', 'active'), inv('333333', 'active')];
    const serveur = [inv('222222', 'reservee'), inv('333333', 'consommee')];
    const r = invitationsMisesAJour(stockees, serveur);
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
  ])('a stored %s is not set back to the server\'s %s', (local, distant) => {
    const r = invitationsMisesAJour([inv('222222', local)], [inv('222222', distant)]);
    expect(r).toEqual({ liste: [inv('222222', local)], change: false });
  });

  it('matches an invitation by code, collaborator and creation time', () => {
    const r = invitationsMisesAJour([inv('222222', 'active')], [inv('222222', 'consommee', '2026-12-13T09:00:00.000Z')]);
    expect(r.change).toBe(false);
  });
});

describe('collected changes against the owner\'s own edits', () => {
  it.each([
    ['a new record', undefined, 5, true, 'appliquer'],
    ['nothing pushed yet in this window', fiche(4, 'o'), 3, false, 'appliquer'],
    ['the stored record is the one pushed', fiche(3, 'o'), 3, true, 'appliquer'],
    ['the same change collected twice', fiche(4, 'm'), 3, true, 'appliquer'],
    ['the owner saved it after the push', fiche(4, 'o'), 3, true, 'conflit'],
    ['the owner made it after the push', fiche(1, 'o'), undefined, true, 'conflit'],
  ] as const)('upsert, %s: %s', (_cas, stockee, poussee, suivi, attendu) => {
    expect(deciderEcriture(stockee, fiche(4, 'm'), poussee, suivi)).toBe(attendu);
  });

  it.each([
    [undefined, 3, 'appliquer'],
    [fiche(3, 'o'), 3, 'appliquer'],
    [fiche(4, 'o'), 3, 'garder'],
  ] as const)('delete of %o pushed at %s: %s', (stockee, poussee, attendu) => {
    expect(deciderSuppression(stockee, poussee, true)).toBe(attendu);
  });
});

describe('reading the collected changes', () => {
  it('keeps the changes it can apply, in order, and the status members', () => {
    const c = lireCollecte(
      JSON.stringify({
        mutations: [
          { op_uuid: 'o1', type: 'upsert', table: 't', record: { id: 'r1' }, utilisateur: 'ama' },
          { op_uuid: 'o2', type: 'upsert', table: 't', record: { id: '' } },
          { op_uuid: 'o3', type: 'delete', table: 't', id: 'r2' },
          { op_uuid: 'o4', type: 'rename', table: 't', id: 'r2' },
          'x',
        ],
        comptes_maj: null,
        invitations_maj: [],
        sessions: [{ token: 'abc' }, { token: '' }],
        revision: 7,
      }),
    );
    expect(c.mutations.map((m) => m.op_uuid)).toEqual(['o1', 'o3']);
    expect(c.mutations.map(utilisateurDe)).toEqual(['ama', 'collab_wifi']);
    expect(c.comptes_maj).toBeNull();
    expect(c.invitations_maj).toEqual([]);
    expect(c.sessions).toEqual([{ token: 'abc' }]);
    expect(c.revision).toBe(7);
  });
});
