// Navigation state of the working shell and its rules, as pure functions: the
// back stack push rule, the unsaved-changes guard and the back chain. Who may
// reach a screen is the registry's rule. The shell applies the effects these return.
import type { Permissions } from '../data/roles';
import { ecranAutorise, type EcranId } from './screens';

export interface EntreePile {
  ecran: EcranId;
  moduleId?: string;
}

export type ActionNavigation =
  { type: 'module'; moduleId: string } | { type: 'ecran'; ecran: EcranId; reinitialiser?: boolean };

export interface EtatNavigation {
  ecran: EcranId;
  moduleId: string;
  pile: EntreePile[];
  sousVue: string;
  nonEnregistre: boolean;
  menuModules: boolean;
  menuPlus: boolean;
  /** The change held while the unsaved-changes dialog is open. */
  enAttente: ActionNavigation | null;
}

/** What the shell does after a navigation besides redrawing. */
/** (The journal screen reads its rows itself each time it is entered.) */
export type EffetNavigation = 'recompter' | 'lire-orientation' | 'lire-comptes' | 'haut-de-page';

export const TAILLE_PILE_MAX = 40;

export function etatInitial(premierModule: string): EtatNavigation {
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

export function entreeCourante(etat: Pick<EtatNavigation, 'ecran' | 'moduleId'>): EntreePile {
  return etat.ecran === 'module' ? { ecran: 'module', moduleId: etat.moduleId } : { ecran: etat.ecran };
}

function memeEntree(a: EntreePile, b: EntreePile): boolean {
  return a.ecran === b.ecran && (a.moduleId ?? null) === (b.moduleId ?? null);
}

/** Push rule: the current position joins the stack unless it is the target; 40 newest kept. */
export function empiler(pile: readonly EntreePile[], courante: EntreePile, cible: EntreePile): EntreePile[] {
  if (memeEntree(courante, cible)) return [...pile];
  const next = [...pile, courante];
  return next.length > TAILLE_PILE_MAX ? next.slice(next.length - TAILLE_PILE_MAX) : next;
}

function cibleDe(action: ActionNavigation): EntreePile {
  return action.type === 'module' ? { ecran: 'module', moduleId: action.moduleId } : { ecran: action.ecran };
}

/** Performs a navigation change without the guard. */
export function appliquerNavigation(
  etat: EtatNavigation,
  action: ActionNavigation,
): { etat: EtatNavigation; effets: EffetNavigation[] } {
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
        pile: empiler(etat.pile, entreeCourante(etat), cibleDe(action)),
        moduleId: action.moduleId,
        ecran: 'module',
      },
      effets: ['haut-de-page'],
    };
  }
  const vider = action.reinitialiser === true || action.ecran === 'accueil';
  const effets: EffetNavigation[] = ['haut-de-page'];
  if (action.ecran === 'accueil') effets.push('recompter');
  if (action.ecran === 'parametres') effets.push('lire-orientation');
  if (action.ecran === 'equipe') effets.push('lire-comptes');
  return {
    etat: {
      ...base,
      pile: vider ? [] : empiler(etat.pile, entreeCourante(etat), cibleDe(action)),
      ecran: action.ecran,
    },
    effets,
  };
}

/**
 * A navigation request: ignored when the target is not allowed; held behind the
 * unsaved-changes dialog when a module form has unsaved changes; else applied.
 */
export function demanderNavigation(
  etat: EtatNavigation,
  action: ActionNavigation,
  perms: Permissions,
  collaborateur: boolean,
): { etat: EtatNavigation; effets: EffetNavigation[] } {
  if (action.type === 'ecran' && !ecranAutorise(action.ecran, perms, collaborateur)) {
    return { etat, effets: [] };
  }
  if (etat.ecran === 'module' && etat.nonEnregistre) {
    return { etat: { ...etat, menuModules: false, menuPlus: false, enAttente: action }, effets: [] };
  }
  return appliquerNavigation(etat, action);
}

/** "Continuer la saisie": the pending change is dropped. */
export function continuerSaisie(etat: EtatNavigation): EtatNavigation {
  return { ...etat, enAttente: null };
}

/** "Quitter sans enregistrer": the flag is cleared and the pending change performed. */
export function quitterSansEnregistrer(etat: EtatNavigation): { etat: EtatNavigation; effets: EffetNavigation[] } {
  if (!etat.enAttente) return { etat, effets: [] };
  return appliquerNavigation({ ...etat, nonEnregistre: false }, etat.enAttente);
}

export interface FaitsRetour {
  calendrierOuvert: boolean;
  dialogueSauvegardeOuvert: boolean;
  conflitsEnAttente: boolean;
}

export type EtapeRetour =
  | 'fermer-calendrier'
  | 'fermer-dialogue-garde'
  | 'fermer-dialogue-sauvegarde'
  | 'vider-conflits'
  | 'fermer-menus'
  | 'module-puis-depiler';

/** The first step of the back chain that applies. */
export function etapeRetour(etat: EtatNavigation, faits: FaitsRetour): EtapeRetour {
  if (faits.calendrierOuvert) return 'fermer-calendrier';
  if (etat.enAttente) return 'fermer-dialogue-garde';
  if (faits.dialogueSauvegardeOuvert) return 'fermer-dialogue-sauvegarde';
  if (faits.conflitsEnAttente) return 'vider-conflits';
  if (etat.menuModules || etat.menuPlus) return 'fermer-menus';
  return 'module-puis-depiler';
}

/** The pop of the back chain: last stack entry, else home, else nothing at the root. */
export function depiler(etat: EtatNavigation): { etat: EtatNavigation; effets: EffetNavigation[] } {
  let cible: EntreePile | null = null;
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
