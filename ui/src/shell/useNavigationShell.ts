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
  recount(): void;
  /** A form's save met a record that moved on: the conflict dialog shows it. */
  conflict(item: ConflictItem): void;
  rereadAccounts(): void;
  /** The workspace asked to train on its form. */
  activerFormation(): void;
}

export function useNavigationShell(perms: Permissions, collaborator: boolean, effects: NavigationEffects) {
  const [nav, setNav] = useState<NavigationState>(() => initialState(FIRST_MODULE));
  const navRef = useRef(nav);
  navRef.current = nav;
  // The newest rights and effect handlers, read when a request runs.
  const context = useRef({ perms, collaborateur: collaborator, effets: effects });
  context.current = { perms, collaborateur: collaborator, effets: effects };

  const apply = useCallback((r: { etat: NavigationState; effets: NavigationEffect[] }) => {
    navRef.current = r.etat;
    setNav(r.etat);
    const e = context.current.effets;
    for (const effect of r.effets) {
      if (effect === 'recompter') e.recount();
      if (effect === 'haut-de-page') window.scrollTo?.(0, 0);
      if (effect === 'lire-comptes') e.rereadAccounts();
      // 'lire-orientation': the document orientation preferences are read by their own section.
    }
  }, []);

  const edit = useCallback((f: (n: NavigationState) => NavigationState) => {
    navRef.current = f(navRef.current);
    setNav(navRef.current);
  }, []);

  const navigate = useCallback(
    (action: NavigationAction) => {
      const { perms: p, collaborateur: c } = context.current;
      apply(requestNavigation(navRef.current, action, p, c));
    },
    [apply],
  );

  const commands = useMemo(
    () => ({
      navigate,
      /** Pops the back stack (the last step of the back chain). */
      popEntry: () => apply(pop(navRef.current)),
      continueTyping: () => edit(continueEditing),
      quitterSansEnregistrer: () => apply(leaveWithoutSaving(navRef.current)),
      toggleModulesMenu: () => edit((n) => ({ ...n, menuModules: !n.menuModules, menuPlus: false })),
      toggleMoreMenu: () => edit((n) => ({ ...n, menuPlus: !n.menuPlus, menuModules: false })),
      closeMenus: () => edit((n) => ({ ...n, menuModules: false, menuPlus: false })),
      /** At a lock: menus and a pending change are dropped. */
      auVerrouillage: () => edit((n) => ({ ...n, menuModules: false, menuPlus: false, enAttente: null })),
      /** At an unlock: the home screen with an empty stack. */
      reinitialiser: () => edit(() => initialState(FIRST_MODULE)),
      read: () => navRef.current,
    }),
    [navigate, apply, edit],
  );

  const reportModule: Required<WorkspaceSignals> = useMemo(
    () => ({
      unsavedChanges: (v: boolean) => edit((n) => ({ ...n, nonEnregistre: v })),
      subView: (v: string) => edit((n) => ({ ...n, sousVue: v })),
      training: (moduleId: string) => {
        edit((n) => ({ ...n, moduleId }));
        context.current.effets.activerFormation();
      },
      dataChanged: () => context.current.effets.recount(),
      conflict: (item: ConflictItem) => context.current.effets.conflict(item),
    }),
    [edit],
  );

  return { nav, ...commands, signalerModule: reportModule };
}
