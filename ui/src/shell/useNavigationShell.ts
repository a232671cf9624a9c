// The navigation state of the working shell: requests through the guard, the
// effects of a change, the unsaved-changes dialog's two answers and the
// callbacks the module workspace reports through. Every function returned is
// stable across renders, so screens may list them in their effects.
import { useCallback, useMemo, useRef, useState } from 'react';
import type { Permissions } from '../data/roles';
import { FIRST_MODULE } from './modules';
import {
  type NavigationAction,
  continueEditing,
  requestNavigation,
  pop,
  type NavigationEffect,
  initialState,
  type NavigationState,
  leaveWithoutSaving,
} from './navigation';
import type { ConflictItem } from '../data/conflictItem';
import type { WorkspaceSignals } from '../workspace/Workspace';

export interface NavigationEffects {
  recompter(): void;
  /** A form's save met a record that moved on: the conflict dialog shows it. */
  conflit(item: ConflictItem): void;
  relireComptes(): void;
  /** The workspace asked to train on its form. */
  activerFormation(): void;
}

export function useNavigationShell(perms: Permissions, collaborateur: boolean, effets: NavigationEffects) {
  const [nav, setNav] = useState<NavigationState>(() => initialState(FIRST_MODULE));
  const navRef = useRef(nav);
  navRef.current = nav;
  // The newest rights and effect handlers, read when a request runs.
  const contexte = useRef({ perms, collaborateur, effets });
  contexte.current = { perms, collaborateur, effets };

  const appliquer = useCallback((r: { etat: NavigationState; effets: NavigationEffect[] }) => {
    navRef.current = r.etat;
    setNav(r.etat);
    const e = contexte.current.effets;
    for (const effet of r.effets) {
      if (effet === 'recompter') e.recompter();
      if (effet === 'haut-de-page') window.scrollTo?.(0, 0);
      if (effet === 'lire-comptes') e.relireComptes();
      // 'lire-orientation': the document orientation preferences are read by their own section.
    }
  }, []);

  const modifier = useCallback((f: (n: NavigationState) => NavigationState) => {
    navRef.current = f(navRef.current);
    setNav(navRef.current);
  }, []);

  const naviguer = useCallback(
    (action: NavigationAction) => {
      const { perms: p, collaborateur: c } = contexte.current;
      appliquer(requestNavigation(navRef.current, action, p, c));
    },
    [appliquer],
  );

  const commandes = useMemo(
    () => ({
      naviguer,
      /** Pops the back stack (the last step of the back chain). */
      depiler: () => appliquer(pop(navRef.current)),
      continuerSaisie: () => modifier(continueEditing),
      quitterSansEnregistrer: () => appliquer(leaveWithoutSaving(navRef.current)),
      basculerMenuModules: () => modifier((n) => ({ ...n, menuModules: !n.menuModules, menuPlus: false })),
      basculerMenuPlus: () => modifier((n) => ({ ...n, menuPlus: !n.menuPlus, menuModules: false })),
      fermerMenus: () => modifier((n) => ({ ...n, menuModules: false, menuPlus: false })),
      /** At a lock: menus and a pending change are dropped. */
      auVerrouillage: () => modifier((n) => ({ ...n, menuModules: false, menuPlus: false, enAttente: null })),
      /** At an unlock: the home screen with an empty stack. */
      reinitialiser: () => modifier(() => initialState(FIRST_MODULE)),
      lire: () => navRef.current,
    }),
    [naviguer, appliquer, modifier],
  );

  const signalerModule: Required<WorkspaceSignals> = useMemo(
    () => ({
      unsavedChanges: (v: boolean) => modifier((n) => ({ ...n, nonEnregistre: v })),
      subView: (v: string) => modifier((n) => ({ ...n, sousVue: v })),
      training: (moduleId: string) => {
        modifier((n) => ({ ...n, moduleId }));
        contexte.current.effets.activerFormation();
      },
      dataChanged: () => contexte.current.effets.recompter(),
      conflict: (item: ConflictItem) => contexte.current.effets.conflit(item),
    }),
    [modifier],
  );

  return { nav, ...commandes, signalerModule };
}
