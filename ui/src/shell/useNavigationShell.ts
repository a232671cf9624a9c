// The navigation state of the working shell: requests through the guard, the
// effects of a change, the unsaved-changes dialog's two answers and the
// callbacks the module workspace reports through. Every function returned is
// stable across renders, so screens may list them in their effects.
import { useCallback, useMemo, useRef, useState } from 'react';
import type { Permissions } from '../data/roles';
import { PREMIER_MODULE } from './modules';
import {
  type ActionNavigation,
  continuerSaisie,
  demanderNavigation,
  depiler,
  type EffetNavigation,
  etatInitial,
  type EtatNavigation,
  quitterSansEnregistrer,
} from './navigation';
import type { ConflictItem } from '../data/conflictItem';
import type { WorkspaceSignals } from '../workspace/Workspace';

export interface EffetsNavigation {
  recompter(): void;
  /** A form's save met a record that moved on: the conflict dialog shows it. */
  conflit(item: ConflictItem): void;
  relireComptes(): void;
  /** The workspace asked to train on its form. */
  activerFormation(): void;
}

export function useNavigationShell(perms: Permissions, collaborateur: boolean, effets: EffetsNavigation) {
  const [nav, setNav] = useState<EtatNavigation>(() => etatInitial(PREMIER_MODULE));
  const navRef = useRef(nav);
  navRef.current = nav;
  // The newest rights and effect handlers, read when a request runs.
  const contexte = useRef({ perms, collaborateur, effets });
  contexte.current = { perms, collaborateur, effets };

  const appliquer = useCallback((r: { etat: EtatNavigation; effets: EffetNavigation[] }) => {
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

  const modifier = useCallback((f: (n: EtatNavigation) => EtatNavigation) => {
    navRef.current = f(navRef.current);
    setNav(navRef.current);
  }, []);

  const naviguer = useCallback(
    (action: ActionNavigation) => {
      const { perms: p, collaborateur: c } = contexte.current;
      appliquer(demanderNavigation(navRef.current, action, p, c));
    },
    [appliquer],
  );

  const commandes = useMemo(
    () => ({
      naviguer,
      /** Pops the back stack (the last step of the back chain). */
      depiler: () => appliquer(depiler(navRef.current)),
      continuerSaisie: () => modifier(continuerSaisie),
      quitterSansEnregistrer: () => appliquer(quitterSansEnregistrer(navRef.current)),
      basculerMenuModules: () => modifier((n) => ({ ...n, menuModules: !n.menuModules, menuPlus: false })),
      basculerMenuPlus: () => modifier((n) => ({ ...n, menuPlus: !n.menuPlus, menuModules: false })),
      fermerMenus: () => modifier((n) => ({ ...n, menuModules: false, menuPlus: false })),
      /** At a lock: menus and a pending change are dropped. */
      auVerrouillage: () => modifier((n) => ({ ...n, menuModules: false, menuPlus: false, enAttente: null })),
      /** At an unlock: the home screen with an empty stack. */
      reinitialiser: () => modifier(() => etatInitial(PREMIER_MODULE)),
      lire: () => navRef.current,
    }),
    [naviguer, appliquer, modifier],
  );

  const signalerModule: Required<WorkspaceSignals> = useMemo(
    () => ({
      modificationsNonEnregistrees: (v: boolean) => modifier((n) => ({ ...n, nonEnregistre: v })),
      sousVue: (v: string) => modifier((n) => ({ ...n, sousVue: v })),
      entrainement: (moduleId: string) => {
        modifier((n) => ({ ...n, moduleId }));
        contexte.current.effets.activerFormation();
      },
      donneesModifiees: () => contexte.current.effets.recompter(),
      conflit: (item: ConflictItem) => contexte.current.effets.conflit(item),
    }),
    [modifier],
  );

  return { nav, ...commandes, signalerModule };
}
