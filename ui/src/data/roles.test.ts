import { describe, expect, it } from 'vitest';
import { roleLabel, permissionsOf, COLLABORATOR_ROLES, DEFAULT_COLLABORATOR_ROLE } from './roles';

describe('permissions per role', () => {
  it.each([
    // role, écrire, supprimer, équipe, paramètres, audit, libellé
    ['proprietaire', true, true, true, true, true, 'Propriétaire'],
    ['gestionnaire', true, true, false, false, true, 'Gestionnaire'],
    ['operateur', true, false, false, false, false, 'Opérateur'],
    ['lecteur', false, false, false, false, false, 'Lecteur'],
    ['admin', false, false, false, false, false, 'Lecteur'],
    ['Proprietaire', false, false, false, false, false, 'Lecteur'],
    [undefined, false, false, false, false, false, 'Lecteur'],
    [null, false, false, false, false, false, 'Lecteur'],
  ])('%s', (role, canWrite, canDelete, canManageTeam, canManageSettings, canViewAudit, label) => {
    expect(permissionsOf(role)).toEqual({
      canWrite,
      canDelete,
      canManageTeam,
      canManageSettings,
      canViewAudit,
    });
    expect(roleLabel(role)).toBe(label);
  });

  it('gives a fresh object, so one screen cannot grant rights to another', () => {
    const p = permissionsOf('lecteur');
    p.canWrite = true;
    expect(permissionsOf('lecteur').canWrite).toBe(false);
  });

  it('never offers the owner role to a collaborator; "operateur" is preselected', () => {
    expect(COLLABORATOR_ROLES.map((r) => r.role)).toEqual(['gestionnaire', 'operateur', 'lecteur']);
    expect(DEFAULT_COLLABORATOR_ROLE).toBe('operateur');
  });
});
