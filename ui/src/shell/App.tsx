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
  collaborateur: infosCollaborateur = null,
}: { collaborateur?: CollaboratorInfo | null } = {}) {
  const equipe = useTeam();
  const { demarrer: demarrerEquipe, suivrePays } = equipe;
  const collaborateur = infosCollaborateur !== null;
  // The start steps read the LAN server's state through this late-bound door (the sharing needs the start's state).
  const lireEtatLan = useRef<() => Promise<void>>(async () => {});
  const proprietaire = useStartFace(
    useCallback(
      async (profil: OrganisationProfile) => {
        await demarrerEquipe(profil.paysCode);
        await lireEtatLan.current();
      },
      [demarrerEquipe],
    ),
    !collaborateur,
  );
  const [replie, setReplie] = useState(false);
  const [formation, setFormation] = useState(false);
  const [avisParametres, setAvisParametres] = useState('');
  const echanges = useExchanges();
  const collab = useCollaborator(infosCollaborateur, {
    add: echanges.ajouterConflits,
    clear: echanges.viderConflits,
  });
  // On a collaborator's device the account, the profile and the counts come from the owner's server.
  const acces = useMemo(
    () =>
      collaborateur
        ? {
            ...proprietaire,
            face: collaboratorFace(collab.state.ready, collab.state.account !== null),
            courant: collab.state.account,
            profil: collab.state.profile,
            comptages: collab.state.counts,
            recompter: async (): Promise<void> => undefined,
          }
        : proprietaire,
    [collaborateur, proprietaire, collab.state],
  );
  const { face, courant } = acces;
  const lan = useOwnerSharing(
    {
      user: () => courant?.identifiant || 'proprietaire',
      memory: () => ({ profil: acces.profil, invitations: equipe.etat.invitations }),
      accountsChanged: () => acces.relireComptes(),
      invitationsChanged: (invitations) =>
        equipe.modifier({ invitations: invitations as typeof equipe.etat.invitations }),
      conflicts: (items) => echanges.ajouterConflits(items),
    },
    !collaborateur,
  );
  lireEtatLan.current = lan.readState;

  // A WhatsApp number still holding only a dialling prefix follows the shop's country.
  const paysCode = acces.profil.paysCode;
  useEffect(() => suivrePays(paysCode), [suivrePays, paysCode]);

  const enSession = face === 'travail' && courant !== null;
  const idSession = enSession ? courant.id : null;
  const perms = useMemo(() => (enSession ? permissionsOf(courant.role) : NO_PERMISSION), [enSession, courant]);

  const navigation = useNavigationShell(perms, collaborateur, {
    recompter: () => void acces.recompter(),
    conflit: (item) => echanges.ajouterConflits([item]),
    relireComptes: () => void acces.relireComptes(),
    activerFormation: () => setFormation(true),
  });
  const { nav } = navigation;

  const { theme, basculerTheme, telephone, prefs, changerPrefs, retablirPrefs } = useThemeAndLayout(
    idSession,
    `${face}|${nav.ecran}`,
  );

  const { verrouiller: verrouillerAcces, deverrouiller, installationTerminee } = acces;
  const { auVerrouillage, reinitialiser } = navigation;
  const { session: sessionLan } = collab;
  const verrouiller = useCallback(
    (motif: string) => {
      if (sessionLan) sessionLan.signOut(motif);
      else verrouillerAcces(motif);
      auVerrouillage();
    },
    [verrouillerAcces, auVerrouillage, sessionLan],
  );
  const ouvrirSession = useCallback(
    (compte: Parameters<typeof deverrouiller>[0]) => {
      deverrouiller(compte);
      reinitialiser();
    },
    [deverrouiller, reinitialiser],
  );

  useSessionWatch(idSession, verrouiller, collaborateur ? collaboratorControls : undefined);

  // Conflicts raised by collected changes wait in the store until settled: offered again at every unlock.
  const conflitsAffiches = useRef<readonly ConflictItem[]>([]);
  conflitsAffiches.current = echanges.conflits;
  const { waitingConflicts: conflitsEnAttente } = lan;
  const { ajouterConflits } = echanges;
  useEffect(() => {
    if (!idSession || collaborateur) return;
    let vivant = true;
    void conflitsEnAttente()
      .then((items) => {
        const deja = new Set(conflitsAffiches.current.map((c) => `${c.source}|${c.table}|${c.id}`));
        const nouveaux = items.filter((c) => !deja.has(`${c.source}|${c.table}|${c.id}`));
        if (vivant && nouveaux.length > 0) ajouterConflits(nouveaux);
      })
      .catch(() => {});
    return () => {
      vivant = false;
    };
  }, [idSession, collaborateur, conflitsEnAttente, ajouterConflits]);
  useBackChain(enSession, navigation, echanges.retour);

  const { naviguer, basculerMenuModules, basculerMenuPlus, fermerMenus } = navigation;
  const actions: FrameActions = useMemo(
    () => ({
      ouvrirModule: (id: string) => naviguer({ type: 'module', moduleId: id }),
      allerA: (ecran: ScreenId, reinitialiserPile = false) =>
        naviguer({ type: 'ecran', ecran, reinitialiser: reinitialiserPile }),
      basculerMenuModules,
      basculerMenuPlus,
      fermerMenus,
      basculerTheme,
      verrouiller: () => (sessionLan ? sessionLan.signOut() : verrouiller(REASON_MANUAL)),
      basculerRepli: () => setReplie((r) => !r),
      retour: requestBack,
    }),
    [naviguer, basculerMenuModules, basculerMenuPlus, fermerMenus, basculerTheme, verrouiller, sessionLan],
  );

  // --------------------------------------------------------------- faces

  if (face === 'chargement') return <p className="kovari-chargement">{LOADING_TEXT}</p>;

  if (face === 'rejoindre' && infosCollaborateur && sessionLan) {
    return (
      <AccessFace>
        <JoinScreen
          organisationName={infosCollaborateur.structureNom}
          invite={infosCollaborateur.invite}
          initialMessage={collab.state.joinMessage}
          onSignedIn={(c) => {
            sessionLan.signedIn(c);
            reinitialiser();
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
            Base de données locale indisponible : {acces.erreurBase}
          </p>
        </div>
      </AccessFace>
    );
  }

  if (face === 'installation') {
    return (
      <AccessFace>
        <SetupWizard
          onTermine={(compte, nouveauProfil) => {
            installationTerminee(compte, nouveauProfil);
            reinitialiser();
          }}
        />
      </AccessFace>
    );
  }

  if (face === 'verrouillage' || !courant) {
    return (
      <AccessFace>
        <LockScreen comptes={acces.comptes} raison={acces.raison} onDeverrouille={ouvrirSession} />
      </AccessFace>
    );
  }

  const cadre: FrameProps = {
    nav,
    perms,
    collaborateur,
    theme,
    identifiant: courant.identifiant,
    modules: SHELL_MODULES,
    replie,
    telephone,
    actions,
  };
  const entree = SCREEN_REGISTRY[nav.ecran];
  const barreInferieure = bottomBarVisible(nav);

  return (
    <div className="kovari-app">
      <CollaboratorBanner c={collab} />
      {formation && (
        <div className="kovari-banniere kovari-banniere-formation">
          <span>Mode formation — Données fictives isolées</span>
          <button type="button" className="kovari-bouton" onClick={() => setFormation(false)}>
            Revenir au mode opérationnel
          </button>
        </div>
      )}
      <Header {...cadre} />
      {(nav.menuModules || nav.menuPlus) && (
        <div className="kovari-voile-menu" onClick={actions.fermerMenus} aria-hidden="true" />
      )}
      {nav.menuModules && <ModulesMenu {...cadre} />}
      <div className="kovari-corps">
        <Sidebar {...cadre} />
        <main className="kovari-principal">
          {entree.afficherBarreContextuelle && <ContextBar {...cadre} />}
          <div className="kovari-contenu">
            <ScreenHost
              nav={nav}
              compte={courant}
              comptes={acces.comptes}
              relireComptes={acces.relireComptes}
              equipe={equipe}
              perms={perms}
              collaborateur={collaborateur}
              profil={acces.profil}
              setProfil={acces.setProfil}
              comptages={acces.comptages}
              recompter={acces.recompter}
              lan={lan}
              telephone={telephone}
              prefs={prefs}
              changerPrefs={changerPrefs}
              retablirPrefs={retablirPrefs}
              avisParametres={avisParametres}
              setAvisParametres={setAvisParametres}
              formation={formation}
              demarrerFormation={(moduleId: string) => {
                setFormation(true);
                actions.ouvrirModule(moduleId);
              }}
              signalerModule={navigation.signalerModule}
              actions={actions}
              echanges={echanges}
              distant={
                collaborateur
                  ? { tables: collab.state.tables, sink: collab.change, enLigne: collab.state.online }
                  : undefined
              }
            />
          </div>
        </main>
      </div>
      {nav.menuPlus && <MoreMenu {...cadre} />}
      {barreInferieure && <BottomBar {...cadre} />}
      <ExchangeLayers
        echanges={echanges}
        profil={acces.profil}
        contexte={{
          compte: courant,
          recompter: acces.recompter,
          setProfil: acces.setProfil,
          setAvisParametres,
          apresResolution: (item) => (item.source === 'wifi-collecte' ? lan.conflictResolved(item) : undefined),
          resoudreWifi: collaborateur ? collab.resolve : undefined,
        }}
      />
      {nav.enAttente && (
        <UnsavedChangesDialog onContinue={navigation.continuerSaisie} onQuit={navigation.quitterSansEnregistrer} />
      )}
    </div>
  );
}

/** The face of a collaborator's device: loading, the join screen, or the working shell. */
function collaboratorFace(pret: boolean, connecte: boolean): 'chargement' | 'rejoindre' | 'travail' {
  if (!pret) return 'chargement';
  return connecte ? 'travail' : 'rejoindre';
}
