import { describe, expect, it } from 'vitest';
import { libelleRole, permissionsDuRole, ROLES_COLLABORATEUR, ROLE_COLLABORATEUR_PAR_DEFAUT } from './roles';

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
  ])('%s', (role, ecrire, supprimer, equipe, parametres, audit, libelle) => {
    expect(permissionsDuRole(role)).toEqual({
      peutEcrire: ecrire,
      peutSupprimer: supprimer,
      peutGererEquipe: equipe,
      peutGererParametres: parametres,
      peutVoirAudit: audit,
    });
    expect(libelleRole(role)).toBe(libelle);
  });

  it('gives a fresh object, so one screen cannot grant rights to another', () => {
    const p = permissionsDuRole('lecteur');
    p.peutEcrire = true;
    expect(permissionsDuRole('lecteur').peutEcrire).toBe(false);
  });

  it('never offers the owner role to a collaborator; "operateur" is preselected', () => {
    expect(ROLES_COLLABORATEUR.map((r) => r.role)).toEqual(['gestionnaire', 'operateur', 'lecteur']);
    expect(ROLE_COLLABORATEUR_PAR_DEFAUT).toBe('operateur');
  });
});
