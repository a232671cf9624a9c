// Roles and the five permissions every screen asks before it offers an action.
// The permissions depend on the role alone; an unknown or missing role reads as
// "lecteur" (no permission at all).

export type Role = 'proprietaire' | 'gestionnaire' | 'operateur' | 'lecteur';

export interface Permissions {
  peutEcrire: boolean;
  peutSupprimer: boolean;
  peutGererEquipe: boolean;
  peutGererParametres: boolean;
  peutVoirAudit: boolean;
}

const TABLE: Record<Role, Permissions> = {
  proprietaire: {
    peutEcrire: true,
    peutSupprimer: true,
    peutGererEquipe: true,
    peutGererParametres: true,
    peutVoirAudit: true,
  },
  gestionnaire: {
    peutEcrire: true,
    peutSupprimer: true,
    peutGererEquipe: false,
    peutGererParametres: false,
    peutVoirAudit: true,
  },
  operateur: {
    peutEcrire: true,
    peutSupprimer: false,
    peutGererEquipe: false,
    peutGererParametres: false,
    peutVoirAudit: false,
  },
  lecteur: {
    peutEcrire: false,
    peutSupprimer: false,
    peutGererEquipe: false,
    peutGererParametres: false,
    peutVoirAudit: false,
  },
};

const LABELS: Record<Role, string> = {
  proprietaire: 'Propriétaire',
  gestionnaire: 'Gestionnaire',
  operateur: 'Opérateur',
  lecteur: 'Lecteur',
};

/** The role a stored value stands for: anything unexpected is a reader. */
export function normaliserRole(role: unknown): Role {
  return role === 'proprietaire' || role === 'gestionnaire' || role === 'operateur' ? role : 'lecteur';
}

/** The five permissions of a role (a fresh object each time). */
export function permissionsDuRole(role: unknown): Permissions {
  return { ...TABLE[normaliserRole(role)] };
}

/** The French label of a role, as the screens print it. */
export function libelleRole(role: unknown): string {
  return LABELS[normaliserRole(role)];
}

/** No permission at all: what the screens get while no account is current. */
export const AUCUNE_PERMISSION: Readonly<Permissions> = Object.freeze({ ...TABLE.lecteur });

/** Roles offered when the owner creates a collaborator, in their order; "operateur" preselected. */
export const ROLES_COLLABORATEUR: ReadonlyArray<{ role: Role; libelle: string }> = [
  { role: 'gestionnaire', libelle: 'Gestionnaire (écriture + suppression + audit)' },
  { role: 'operateur', libelle: 'Opérateur (saisie, sans suppression)' },
  { role: 'lecteur', libelle: 'Lecteur (consultation seule)' },
];
export const ROLE_COLLABORATEUR_PAR_DEFAUT: Role = 'operateur';
