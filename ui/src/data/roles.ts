// Roles and the five permissions every screen asks before it offers an action.
// The permissions depend on the role alone; an unknown or missing role reads as
// "lecteur" (no permission at all).

export type Role = 'proprietaire' | 'gestionnaire' | 'operateur' | 'lecteur';

export interface Permissions {
  canWrite: boolean;
  canDelete: boolean;
  canManageTeam: boolean;
  canManageSettings: boolean;
  canViewAudit: boolean;
}

const TABLE: Record<Role, Permissions> = {
  proprietaire: {
    canWrite: true,
    canDelete: true,
    canManageTeam: true,
    canManageSettings: true,
    canViewAudit: true,
  },
  gestionnaire: {
    canWrite: true,
    canDelete: true,
    canManageTeam: false,
    canManageSettings: false,
    canViewAudit: true,
  },
  operateur: {
    canWrite: true,
    canDelete: false,
    canManageTeam: false,
    canManageSettings: false,
    canViewAudit: false,
  },
  lecteur: {
    canWrite: false,
    canDelete: false,
    canManageTeam: false,
    canManageSettings: false,
    canViewAudit: false,
  },
};

const LABELS: Record<Role, string> = {
  proprietaire: 'Propriétaire',
  gestionnaire: 'Gestionnaire',
  operateur: 'Opérateur',
  lecteur: 'Lecteur',
};

/** The role a stored value stands for: anything unexpected is a reader. */
export function normalizeRole(role: unknown): Role {
  return role === 'proprietaire' || role === 'gestionnaire' || role === 'operateur' ? role : 'lecteur';
}

/** The five permissions of a role (a fresh object each time). */
export function permissionsOf(role: unknown): Permissions {
  return { ...TABLE[normalizeRole(role)] };
}

/** The French label of a role, as the screens print it. */
export function roleLabel(role: unknown): string {
  return LABELS[normalizeRole(role)];
}

/** No permission at all: what the screens get while no account is current. */
export const NO_PERMISSION: Readonly<Permissions> = Object.freeze({ ...TABLE.lecteur });

/** Roles offered when the owner creates a collaborator, in their order; "operateur" preselected. */
export const COLLABORATOR_ROLES: ReadonlyArray<{ role: Role; libelle: string }> = [
  { role: 'gestionnaire', libelle: 'Gestionnaire (écriture + suppression + audit)' },
  { role: 'operateur', libelle: 'Opérateur (saisie, sans suppression)' },
  { role: 'lecteur', libelle: 'Lecteur (consultation seule)' },
];
export const DEFAULT_COLLABORATOR_ROLE: Role = 'operateur';
