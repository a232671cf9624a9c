// The screen registry: every screen of the working shell with the bars it shows
// and who may reach it. The frame offers, and the navigation accepts, exactly
// the screens `screenAllowed` allows.
import type { Permissions } from '../data/roles';

export type ScreenId = 'accueil' | 'module' | 'parametres' | 'equipe' | 'journal' | 'formation' | 'aide' | 'apropos';

export interface RegistryEntry {
  ecran: ScreenId;
  role: 'racine' | 'module_principal' | 'secondaire';
  titreDefaut: string;
  estSecondaire: boolean;
  protectionSaisie: boolean;
  afficherBarreContextuelle: boolean;
  afficherBarreInferieure: boolean;
  afficherBoutonAccueil: boolean;
  /** The permission the screen needs; none when every role may reach it. */
  permissionRequise: keyof Permissions | null;
  /** Reached on the owner's device only, never from a collaborator's. */
  appareilProprietaireSeulement: boolean;
  // Descriptive only: nothing is driven by these.
  pointsEntree: string[];
  destinationsSortie: string[];
  barresRequises: string[];
  comportementRetour: string;
  comportementFermer: string;
}

function secondary(
  screen: ScreenId,
  defaultTitle: string,
  entryPoints: string[],
  requiredPermission: keyof Permissions | null = null,
): RegistryEntry {
  return {
    ecran: screen,
    role: 'secondaire',
    titreDefaut: defaultTitle,
    estSecondaire: true,
    protectionSaisie: false,
    afficherBarreContextuelle: true,
    afficherBarreInferieure: false,
    afficherBoutonAccueil: true,
    permissionRequise: requiredPermission,
    appareilProprietaireSeulement: requiredPermission !== null,
    pointsEntree: entryPoints,
    destinationsSortie: ['accueil', 'retour'],
    barresRequises: ['entete', 'barre_contextuelle'],
    comportementRetour: "Dépile l'historique réel, sinon revient au tableau de bord",
    comportementFermer: 'Retour au tableau de bord',
  };
}

export const SCREEN_REGISTRY: Readonly<Record<ScreenId, RegistryEntry>> = {
  accueil: {
    ecran: 'accueil',
    role: 'racine',
    titreDefaut: 'Tableau de bord',
    estSecondaire: false,
    protectionSaisie: false,
    afficherBarreContextuelle: false,
    afficherBarreInferieure: true,
    afficherBoutonAccueil: false,
    permissionRequise: null,
    appareilProprietaireSeulement: false,
    pointsEntree: ['demarrage', 'deverrouillage', 'menu', 'barre_laterale'],
    destinationsSortie: ['module', 'aide', 'parametres', 'equipe', 'journal', 'formation', 'apropos'],
    barresRequises: ['entete', 'barre_inferieure'],
    comportementRetour: 'Aucun bouton Retour fictif à la racine',
    comportementFermer: 'Aucun',
  },
  module: {
    ecran: 'module',
    role: 'module_principal',
    titreDefaut: 'Module métier',
    estSecondaire: false,
    protectionSaisie: true,
    afficherBarreContextuelle: false,
    afficherBarreInferieure: true,
    afficherBoutonAccueil: true,
    permissionRequise: null,
    appareilProprietaireSeulement: false,
    pointsEntree: ['accueil', 'menu', 'barre_laterale', 'barre_inferieure', 'aide', 'formation'],
    destinationsSortie: ['accueil', 'retour'],
    barresRequises: ['entete', 'barre_inferieure'],
    comportementRetour:
      "Dépile l'historique réel ou ferme la sous-vue (formulaire/fiche/PDF) avec conservation du contexte",
    comportementFermer: 'Ferme la sous-vue ouverte',
  },
  parametres: secondary('parametres', 'Paramètres', ['entete', 'menu'], 'canManageSettings'),
  equipe: secondary('equipe', 'Équipe & Wi-Fi local', ['menu', 'barre_laterale'], 'canManageTeam'),
  journal: secondary('journal', "Journal d'audit SHA-256", ['menu', 'barre_laterale'], 'canViewAudit'),
  formation: secondary('formation', 'Formation hors ligne', ['menu', 'barre_laterale']),
  aide: secondary('aide', 'Aide interactive', ['menu', 'barre_laterale', 'accueil']),
  apropos: secondary('apropos', 'À propos', ['menu', 'barre_laterale']),
};

export const SCREENS: readonly ScreenId[] = Object.keys(SCREEN_REGISTRY) as ScreenId[];

export function isScreen(value: unknown): value is ScreenId {
  return typeof value === 'string' && Object.prototype.hasOwnProperty.call(SCREEN_REGISTRY, value);
}

/** Whether a role (on the owner's device or a collaborator's) may reach a screen. */
export function screenAllowed(screen: ScreenId, perms: Permissions, collaborator: boolean): boolean {
  const entry = SCREEN_REGISTRY[screen];
  if (collaborator && entry.appareilProprietaireSeulement) return false;
  return entry.permissionRequise === null || perms[entry.permissionRequise];
}
