// Navigation state of the working shell and its rules, as pure functions: the
// back stack push rule, the unsaved-changes guard and the back chain. Who may
// reach a screen is the registry's rule. The shell applies the effects these return.
import type { Permissions } from '../data/roles';
import { screenAllowed, type ScreenId } from './screens';

export interface StackEntry {
  ecran: ScreenId;
  moduleId?: string;
}

export type NavigationAction =
  { type: 'module'; moduleId: string } | { type: 'ecran'; ecran: ScreenId; reinitialiser?: boolean };

export interface NavigationState {
  ecran: ScreenId;
  moduleId: string;
  pile: StackEntry[];
  sousVue: string;
  nonEnregistre: boolean;
  menuModules: boolean;
  menuPlus: boolean;
  /** The change held while the unsaved-changes dialog is open. */
  enAttente: NavigationAction | null;
}

/** What the shell does after a navigation besides redrawing. */
/** (The journal screen reads its rows itself each time it is entered.) */
export type NavigationEffect = 'recompter' | 'lire-orientation' | 'lire-comptes' | 'haut-de-page';

export const MAX_STACK_SIZE = 40;

export function initialState(premierModule: string): NavigationState {
  return {
    ecran: 'accueil',
    moduleId: premierModule,
    pile: [],
    sousVue: 'liste',
    nonEnregistre: false,
    menuModules: false,
    menuPlus: false,
    enAttente: null,
  };
}

export function currentEntry(etat: Pick<NavigationState, 'ecran' | 'moduleId'>): StackEntry {
  return etat.ecran === 'module' ? { ecran: 'module', moduleId: etat.moduleId } : { ecran: etat.ecran };
}

function sameEntry(a: StackEntry, b: StackEntry): boolean {
  return a.ecran === b.ecran && (a.moduleId ?? null) === (b.moduleId ?? null);
}

/** Push rule: the current position joins the stack unless it is the target; 40 newest kept. */
export function empiler(pile: readonly StackEntry[], courante: StackEntry, cible: StackEntry): StackEntry[] {
  if (sameEntry(courante, cible)) return [...pile];
  const next = [...pile, courante];
  return next.length > MAX_STACK_SIZE ? next.slice(next.length - MAX_STACK_SIZE) : next;
}

function targetOf(action: NavigationAction): StackEntry {
  return action.type === 'module' ? { ecran: 'module', moduleId: action.moduleId } : { ecran: action.ecran };
}

/** Performs a navigation change without the guard. */
export function applyNavigation(
  etat: NavigationState,
  action: NavigationAction,
): { etat: NavigationState; effets: NavigationEffect[] } {
  const base = {
    ...etat,
    nonEnregistre: false,
    sousVue: 'liste',
    menuModules: false,
    menuPlus: false,
    enAttente: null,
  };
  if (action.type === 'module') {
    return {
      etat: {
        ...base,
        pile: empiler(etat.pile, currentEntry(etat), targetOf(action)),
        moduleId: action.moduleId,
        ecran: 'module',
      },
      effets: ['haut-de-page'],
    };
  }
  const vider = action.reinitialiser === true || action.ecran === 'accueil';
  const effects: NavigationEffect[] = ['haut-de-page'];
  if (action.ecran === 'accueil') effects.push('recompter');
  if (action.ecran === 'parametres') effects.push('lire-orientation');
  if (action.ecran === 'equipe') effects.push('lire-comptes');
  return {
    etat: {
      ...base,
      pile: vider ? [] : empiler(etat.pile, currentEntry(etat), targetOf(action)),
      ecran: action.ecran,
    },
    effets: effects,
  };
}

/**
 * A navigation request: ignored when the target is not allowed; held behind the
 * unsaved-changes dialog when a module form has unsaved changes; else applied.
 */
export function requestNavigation(
  etat: NavigationState,
  action: NavigationAction,
  perms: Permissions,
  collaborateur: boolean,
): { etat: NavigationState; effets: NavigationEffect[] } {
  if (action.type === 'ecran' && !screenAllowed(action.ecran, perms, collaborateur)) {
    return { etat, effets: [] };
  }
  if (etat.ecran === 'module' && etat.nonEnregistre) {
    return { etat: { ...etat, menuModules: false, menuPlus: false, enAttente: action }, effets: [] };
  }
  return applyNavigation(etat, action);
}

/** "Continuer la saisie": the pending change is dropped. */
export function continueEditing(etat: NavigationState): NavigationState {
  return { ...etat, enAttente: null };
}

/** "Quitter sans enregistrer": the flag is cleared and the pending change performed. */
export function leaveWithoutSaving(etat: NavigationState): { etat: NavigationState; effets: NavigationEffect[] } {
  if (!etat.enAttente) return { etat, effets: [] };
  return applyNavigation({ ...etat, nonEnregistre: false }, etat.enAttente);
}

export interface BackFacts {
  calendrierOuvert: boolean;
  dialogueSauvegardeOuvert: boolean;
  conflitsEnAttente: boolean;
}

export type BackStep =
  | 'fermer-calendrier'
  | 'fermer-dialogue-garde'
  | 'fermer-dialogue-sauvegarde'
  | 'vider-conflits'
  | 'fermer-menus'
  | 'module-puis-depiler';

/** The first step of the back chain that applies. */
export function backStep(etat: NavigationState, faits: BackFacts): BackStep {
  if (faits.calendrierOuvert) return 'fermer-calendrier';
  if (etat.enAttente) return 'fermer-dialogue-garde';
  if (faits.dialogueSauvegardeOuvert) return 'fermer-dialogue-sauvegarde';
  if (faits.conflitsEnAttente) return 'vider-conflits';
  if (etat.menuModules || etat.menuPlus) return 'fermer-menus';
  return 'module-puis-depiler';
}

/** The pop of the back chain: last stack entry, else home, else nothing at the root. */
export function pop(etat: NavigationState): { etat: NavigationState; effets: NavigationEffect[] } {
  let cible: StackEntry | null = null;
  let pile = etat.pile;
  if (pile.length > 0) {
    cible = pile[pile.length - 1];
    pile = pile.slice(0, -1);
  } else if (etat.ecran !== 'accueil') {
    cible = { ecran: 'accueil' };
    pile = [];
  }
  if (!cible) return { etat, effets: [] };
  return {
    etat: {
      ...etat,
      pile,
      ecran: cible.ecran,
      moduleId: cible.ecran === 'module' && cible.moduleId ? cible.moduleId : etat.moduleId,
      sousVue: 'liste',
      nonEnregistre: false,
    },
    effets: cible.ecran === 'accueil' ? ['recompter'] : [],
  };
}
