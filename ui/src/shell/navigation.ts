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

export function initialState(firstModule: string): NavigationState {
  return {
    ecran: 'accueil',
    moduleId: firstModule,
    pile: [],
    sousVue: 'liste',
    nonEnregistre: false,
    menuModules: false,
    menuPlus: false,
    enAttente: null,
  };
}

export function currentEntry(state: Pick<NavigationState, 'ecran' | 'moduleId'>): StackEntry {
  return state.ecran === 'module' ? { ecran: 'module', moduleId: state.moduleId } : { ecran: state.ecran };
}

function sameEntry(a: StackEntry, b: StackEntry): boolean {
  return a.ecran === b.ecran && (a.moduleId ?? null) === (b.moduleId ?? null);
}

/** Push rule: the current position joins the stack unless it is the target; 40 newest kept. */
export function pushEntry(stack: readonly StackEntry[], current: StackEntry, target: StackEntry): StackEntry[] {
  if (sameEntry(current, target)) return [...stack];
  const next = [...stack, current];
  return next.length > MAX_STACK_SIZE ? next.slice(next.length - MAX_STACK_SIZE) : next;
}

function targetOf(action: NavigationAction): StackEntry {
  return action.type === 'module' ? { ecran: 'module', moduleId: action.moduleId } : { ecran: action.ecran };
}

/** Performs a navigation change without the guard. */
export function applyNavigation(
  state: NavigationState,
  action: NavigationAction,
): { etat: NavigationState; effets: NavigationEffect[] } {
  const base = {
    ...state,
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
        pile: pushEntry(state.pile, currentEntry(state), targetOf(action)),
        moduleId: action.moduleId,
        ecran: 'module',
      },
      effets: ['haut-de-page'],
    };
  }
  const clear = action.reinitialiser === true || action.ecran === 'accueil';
  const effects: NavigationEffect[] = ['haut-de-page'];
  if (action.ecran === 'accueil') effects.push('recompter');
  if (action.ecran === 'parametres') effects.push('lire-orientation');
  if (action.ecran === 'equipe') effects.push('lire-comptes');
  return {
    etat: {
      ...base,
      pile: clear ? [] : pushEntry(state.pile, currentEntry(state), targetOf(action)),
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
  state: NavigationState,
  action: NavigationAction,
  perms: Permissions,
  collaborator: boolean,
): { etat: NavigationState; effets: NavigationEffect[] } {
  if (action.type === 'ecran' && !screenAllowed(action.ecran, perms, collaborator)) {
    return { etat: state, effets: [] };
  }
  if (state.ecran === 'module' && state.nonEnregistre) {
    return { etat: { ...state, menuModules: false, menuPlus: false, enAttente: action }, effets: [] };
  }
  return applyNavigation(state, action);
}

/** "Continuer la saisie": the pending change is dropped. */
export function continueEditing(state: NavigationState): NavigationState {
  return { ...state, enAttente: null };
}

/** "Quitter sans enregistrer": the flag is cleared and the pending change performed. */
export function leaveWithoutSaving(state: NavigationState): { etat: NavigationState; effets: NavigationEffect[] } {
  if (!state.enAttente) return { etat: state, effets: [] };
  return applyNavigation({ ...state, nonEnregistre: false }, state.enAttente);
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
export function backStep(state: NavigationState, facts: BackFacts): BackStep {
  if (facts.calendrierOuvert) return 'fermer-calendrier';
  if (state.enAttente) return 'fermer-dialogue-garde';
  if (facts.dialogueSauvegardeOuvert) return 'fermer-dialogue-sauvegarde';
  if (facts.conflitsEnAttente) return 'vider-conflits';
  if (state.menuModules || state.menuPlus) return 'fermer-menus';
  return 'module-puis-depiler';
}

/** The pop of the back chain: last stack entry, else home, else nothing at the root. */
export function pop(state: NavigationState): { etat: NavigationState; effets: NavigationEffect[] } {
  let target: StackEntry | null = null;
  let stack = state.pile;
  if (stack.length > 0) {
    target = stack[stack.length - 1];
    stack = stack.slice(0, -1);
  } else if (state.ecran !== 'accueil') {
    target = { ecran: 'accueil' };
    stack = [];
  }
  if (!target) return { etat: state, effets: [] };
  return {
    etat: {
      ...state,
      pile: stack,
      ecran: target.ecran,
      moduleId: target.ecran === 'module' && target.moduleId ? target.moduleId : state.moduleId,
      sousVue: 'liste',
      nonEnregistre: false,
    },
    effets: target.ecran === 'accueil' ? ['recompter'] : [],
  };
}
