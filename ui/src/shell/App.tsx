// Root of the user interface: composes the start-up face, theme and layout,
// the session watch, the navigation and the back chain, and draws the face the
// start sequence leads to.
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { SetupWizard } from '../access/SetupWizard';
import { LockScreen } from '../access/LockScreen';
import { REASON_MANUAL } from '../access/session';
import { useTeam } from '../access/useTeam';
import { AccessFace } from '../components/AccessFace';
import { UnsavedChangesDialog } from '../components/Dialogs';
import { LOADING_TEXT } from '../data/identity';
import { NO_PERMISSION, permissionsOf } from '../data/roles';
import type { OrganisationProfile } from '../data/profile';
import {
  ContextBar,
  BottomBar,
  bottomBarVisible,
  Sidebar,
  Header,
  ModulesMenu,
  MoreMenu,
  type FrameActions,
  type FrameProps,
} from './Frame';
import { SHELL_MODULES } from './modules';
import { ScreenHost } from './ScreenHost';
import { SCREEN_REGISTRY, type ScreenId } from './screens';
import { requestBack, useBackChain } from './useBackChain';
import { useStartFace } from './useStartFace';
import { useNavigationShell } from './useNavigationShell';
import { useSessionWatch } from './useSessionWatch';
import { ExchangeLayers, useExchanges } from './useExchanges';
import { useThemeAndLayout } from './useThemeAndLayout';
import { useOwnerSharing } from '../lan/owner/useOwnerSharing';
import type { ConflictItem } from '../exchange/conflicts';
import type { CollaboratorInfo } from '../lan/collaborator/detection';
import { collaboratorControls } from '../lan/collaborator/inactivity';
import { JoinScreen } from '../lan/collaborator/JoinScreen';
import { CollaboratorBanner, useCollaborator } from '../lan/collaborator/useCollaborator';

export type { Counts } from './useStartFace';

/** `collaborateur`: the join information when the LAN client recognised a collaborator's device. */
export default function App({
  collaborateur: collaboratorInfo = null,
}: { collaborateur?: CollaboratorInfo | null } = {}) {
  const team = useTeam();
  const { demarrer: startTeam, suivrePays: followCountry } = team;
  const collaborator = collaboratorInfo !== null;
  // The start steps read the LAN server's state through this late-bound door (the sharing needs the start's state).
  const readLanState = useRef<() => Promise<void>>(async () => {});
  const owner = useStartFace(
    useCallback(
      async (profile: OrganisationProfile) => {
        await startTeam(profile.paysCode);
        await readLanState.current();
      },
      [startTeam],
    ),
    !collaborator,
  );
  const [collapsed, setCollapsed] = useState(false);
  const [training, setTraining] = useState(false);
  const [settingsNotice, setSettingsNotice] = useState('');
  const exchanges = useExchanges();
  const collab = useCollaborator(collaboratorInfo, {
    add: exchanges.addConflicts,
    clear: exchanges.clearConflicts,
  });
  // On a collaborator's device the account, the profile and the counts come from the owner's server.
  const access = useMemo(
    () =>
      collaborator
        ? {
            ...owner,
            face: collaboratorFace(collab.state.ready, collab.state.account !== null),
            courant: collab.state.account,
            profil: collab.state.profile,
            comptages: collab.state.counts,
            recompter: async (): Promise<void> => undefined,
          }
        : owner,
    [collaborator, owner, collab.state],
  );
  const { face, courant: current } = access;
  const lan = useOwnerSharing(
    {
      user: () => current?.identifiant || 'proprietaire',
      memory: () => ({ profil: access.profil, invitations: team.etat.invitations }),
      accountsChanged: () => access.relireComptes(),
      invitationsChanged: (invitations) => team.modifier({ invitations: invitations as typeof team.etat.invitations }),
      conflicts: (items) => exchanges.addConflicts(items),
    },
    !collaborator,
  );
  readLanState.current = lan.readState;

  // A WhatsApp number still holding only a dialling prefix follows the shop's country.
  const countryCode = access.profil.paysCode;
  useEffect(() => followCountry(countryCode), [followCountry, countryCode]);

  const inSession = face === 'travail' && current !== null;
  const sessionId = inSession ? current.id : null;
  const perms = useMemo(() => (inSession ? permissionsOf(current.role) : NO_PERMISSION), [inSession, current]);

  const navigation = useNavigationShell(perms, collaborator, {
    recount: () => void access.recompter(),
    conflict: (item) => exchanges.addConflicts([item]),
    rereadAccounts: () => void access.relireComptes(),
    activerFormation: () => setTraining(true),
  });
  const { nav } = navigation;

  const { theme, toggleTheme, phone, prefs, changePrefs, restorePrefs } = useThemeAndLayout(
    sessionId,
    `${face}|${nav.ecran}`,
  );

  const { verrouiller: lockAccess, deverrouiller: unlock, installationTerminee: setupDone } = access;
  const { auVerrouillage: onLock, reinitialiser: reset } = navigation;
  const { session: lanSession } = collab;
  const lock = useCallback(
    (reason: string) => {
      if (lanSession) lanSession.signOut(reason);
      else lockAccess(reason);
      onLock();
    },
    [lockAccess, onLock, lanSession],
  );
  const openSession = useCallback(
    (account: Parameters<typeof unlock>[0]) => {
      unlock(account);
      reset();
    },
    [unlock, reset],
  );

  useSessionWatch(sessionId, lock, collaborator ? collaboratorControls : undefined);

  // Conflicts raised by collected changes wait in the store until settled: offered again at every unlock.
  const shownConflicts = useRef<readonly ConflictItem[]>([]);
  shownConflicts.current = exchanges.conflits;
  const { waitingConflicts: pendingConflicts } = lan;
  const { addConflicts } = exchanges;
  useEffect(() => {
    if (!sessionId || collaborator) return;
    let alive = true;
    void pendingConflicts()
      .then((items) => {
        const deja = new Set(shownConflicts.current.map((c) => `${c.source}|${c.table}|${c.id}`));
        const added = items.filter((c) => !deja.has(`${c.source}|${c.table}|${c.id}`));
        if (alive && added.length > 0) addConflicts(added);
      })
      .catch(() => {});
    return () => {
      alive = false;
    };
  }, [sessionId, collaborator, pendingConflicts, addConflicts]);
  useBackChain(inSession, navigation, exchanges.retour);

  const { navigate, toggleModulesMenu, toggleMoreMenu, closeMenus } = navigation;
  const actions: FrameActions = useMemo(
    () => ({
      ouvrirModule: (id: string) => navigate({ type: 'module', moduleId: id }),
      allerA: (screen: ScreenId, resetStack = false) =>
        navigate({ type: 'ecran', ecran: screen, reinitialiser: resetStack }),
      toggleModulesMenu,
      toggleMoreMenu,
      closeMenus,
      toggleTheme,
      lock: () => (lanSession ? lanSession.signOut() : lock(REASON_MANUAL)),
      basculerRepli: () => setCollapsed((r) => !r),
      retour: requestBack,
    }),
    [navigate, toggleModulesMenu, toggleMoreMenu, closeMenus, toggleTheme, lock, lanSession],
  );

  // --------------------------------------------------------------- faces

  if (face === 'chargement') return <p className="kovari-chargement">{LOADING_TEXT}</p>;

  if (face === 'rejoindre' && collaboratorInfo && lanSession) {
    return (
      <AccessFace>
        <JoinScreen
          organisationName={collaboratorInfo.structureNom}
          invite={collaboratorInfo.invite}
          initialMessage={collab.state.joinMessage}
          onSignedIn={(c) => {
            lanSession.signedIn(c);
            reset();
          }}
        />
      </AccessFace>
    );
  }

  if (face === 'erreur') {
    return (
      <AccessFace>
        <div className="kovari-carte-acces">
          <p className="kovari-alerte" role="alert">
            Base de données locale indisponible : {access.erreurBase}
          </p>
        </div>
      </AccessFace>
    );
  }

  if (face === 'installation') {
    return (
      <AccessFace>
        <SetupWizard
          onTermine={(account, newProfile) => {
            setupDone(account, newProfile);
            reset();
          }}
        />
      </AccessFace>
    );
  }

  if (face === 'verrouillage' || !current) {
    return (
      <AccessFace>
        <LockScreen comptes={access.comptes} raison={access.raison} onDeverrouille={openSession} />
      </AccessFace>
    );
  }

  const frame: FrameProps = {
    nav,
    perms,
    collaborateur: collaborator,
    theme,
    login: current.identifiant,
    modules: SHELL_MODULES,
    replie: collapsed,
    phone,
    actions,
  };
  const entry = SCREEN_REGISTRY[nav.ecran];
  const bottomBar = bottomBarVisible(nav);

  return (
    <div className="kovari-app">
      <CollaboratorBanner c={collab} />
      {training && (
        <div className="kovari-banniere kovari-banniere-formation">
          <span>Mode formation — Données fictives isolées</span>
          <button type="button" className="kovari-bouton" onClick={() => setTraining(false)}>
            Revenir au mode opérationnel
          </button>
        </div>
      )}
      <Header {...frame} />
      {(nav.menuModules || nav.menuPlus) && (
        <div className="kovari-voile-menu" onClick={actions.closeMenus} aria-hidden="true" />
      )}
      {nav.menuModules && <ModulesMenu {...frame} />}
      <div className="kovari-corps">
        <Sidebar {...frame} />
        <main className="kovari-principal">
          {entry.afficherBarreContextuelle && <ContextBar {...frame} />}
          <div className="kovari-contenu">
            <ScreenHost
              nav={nav}
              account={current}
              accounts={access.comptes}
              rereadAccounts={access.relireComptes}
              equipe={team}
              perms={perms}
              collaborateur={collaborator}
              profile={access.profil}
              setProfile={access.setProfil}
              counts={access.comptages}
              recount={access.recompter}
              lan={lan}
              phone={phone}
              prefs={prefs}
              changePrefs={changePrefs}
              restorePrefs={restorePrefs}
              avisParametres={settingsNotice}
              setAvisParametres={setSettingsNotice}
              formation={training}
              demarrerFormation={(moduleId: string) => {
                setTraining(true);
                actions.ouvrirModule(moduleId);
              }}
              reportModule={navigation.signalerModule}
              actions={actions}
              echanges={exchanges}
              remote={
                collaborator
                  ? { tables: collab.state.tables, sink: collab.change, enLigne: collab.state.online }
                  : undefined
              }
            />
          </div>
        </main>
      </div>
      {nav.menuPlus && <MoreMenu {...frame} />}
      {bottomBar && <BottomBar {...frame} />}
      <ExchangeLayers
        echanges={exchanges}
        profile={access.profil}
        context={{
          account: current,
          recount: access.recompter,
          setProfile: access.setProfil,
          setAvisParametres: setSettingsNotice,
          afterResolution: (item) => (item.source === 'wifi-collecte' ? lan.conflictResolved(item) : undefined),
          resolveWifi: collaborator ? collab.resolve : undefined,
        }}
      />
      {nav.enAttente && (
        <UnsavedChangesDialog onContinue={navigation.continueTyping} onQuit={navigation.quitterSansEnregistrer} />
      )}
    </div>
  );
}

/** The face of a collaborator's device: loading, the join screen, or the working shell. */
function collaboratorFace(ready: boolean, connected: boolean): 'chargement' | 'rejoindre' | 'travail' {
  if (!ready) return 'chargement';
  return connected ? 'travail' : 'rejoindre';
}
