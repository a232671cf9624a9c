// Root of the user interface: the start sequence, the face shown (loading,
// owner set-up, PIN lock, working shell), the lock rules, themes, display
// preferences and layout, and the navigation of the working shell.
import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState } from 'react';
import { AssistantInstallation } from '../access/SetupWizard';
import { EcranVerrouillage } from '../access/LockScreen';
import { type Compte } from '../access/credentials';
import { decisionDemarrage, trierParId } from '../access/lock';
import { AUCUNE_PERMISSION, permissionsDuRole } from '../access/roles';
import {
  controleInactivite,
  controleRetourPremierPlan,
  effacerMarqueurSession,
  ecrireMarqueurSession,
  lireMarqueurSession,
  PERIODE_SURVEILLANCE_MS,
  RAISON_MANUELLE,
} from '../access/session';
import { type JournalEntry, readLatestJournal } from '../access/journal';
import { BACK_CALENDAR_EVENT, isDatePickerOpen } from '../data/DateField';
import { db, openDatabase } from '../data/db';
import { countNonTrainingRecords } from '../data/recordStore';
import { FaceAcces } from './AccessFace';
import { EcranCourant } from './ScreenHost';
import { DialogueModifications } from './Dialogs';
import {
  appliquerVariablesAffichage,
  lirePreferencesAffichage,
  memoriserPreferencesAffichage,
  type PreferencesAffichage,
  valeursParDefaut,
} from './displayPrefs';
import {
  BarreContextuelle,
  BarreInferieure,
  barreInferieureVisible,
  BarreLaterale,
  EnTete,
  MenuModules,
  MenuPlus,
  type ActionsCadre,
  type ProprietesCadre,
} from './Frame';
import { NOM_PRODUIT } from './identity';
import { clavierOuvert, estDispositionTelephone, LARGEUR_TELEPHONE_MAX, lireViewport } from './layout';
import { MODULES_SHELL, PREMIER_MODULE } from './modules';
import {
  type ActionNavigation,
  continuerSaisie,
  demanderNavigation,
  depiler,
  type EffetNavigation,
  etapeRetour,
  etatInitial,
  type EtatNavigation,
  quitterSansEnregistrer,
} from './navigation';
import { lireProfil, type ProfilOrganisme, profilParDefaut } from './profile';
import { REGISTRE_ECRANS, type EcranId } from './screens';
import { appliquerThemeDocument, lireTheme, memoriserTheme, type Theme, themeInverse } from './theme';

export type Comptages = Record<string, number>;

export default function App() {
  const [pret, setPret] = useState(false);
  const [erreurBase, setErreurBase] = useState('');
  const [comptes, setComptes] = useState<Compte[]>([]);
  const [courant, setCourant] = useState<Compte | null>(null);
  const [verrouille, setVerrouille] = useState(false);
  const [raison, setRaison] = useState('');
  const [profil, setProfil] = useState<ProfilOrganisme>(profilParDefaut);
  const [comptages, setComptages] = useState<Comptages>({});
  const [nav, setNav] = useState<EtatNavigation>(() => etatInitial(PREMIER_MODULE));
  const [theme, setTheme] = useState<Theme>(() => lireTheme());
  const [viewport, setViewport] = useState(lireViewport);
  const telephone = estDispositionTelephone(viewport);
  const [prefs, setPrefs] = useState<PreferencesAffichage>(() => lirePreferencesAffichage(telephone));
  const [replie, setReplie] = useState(false);
  const [formation, setFormation] = useState(false);
  const [avisParametres, setAvisParametres] = useState('');
  const [journal, setJournal] = useState<JournalEntry[]>([]);
  // Collaborator devices are recognised by the LAN client; this window is the owner's.
  const collaborateur = false;

  const enSession = pret && courant !== null && !verrouille;
  const idSession = enSession ? courant.id : null;
  const perms = useMemo(() => (enSession ? permissionsDuRole(courant.role) : AUCUNE_PERMISSION), [enSession, courant]);
  const navRef = useRef(nav);
  navRef.current = nav;

  // ---------------------------------------------------------------- start

  const recompter = useCallback(async () => {
    const next: Comptages = {};
    for (const m of MODULES_SHELL) {
      try {
        next[m.id] = await countNonTrainingRecords(m.table);
      } catch {
        next[m.id] = 0;
      }
    }
    setComptages(next);
  }, []);

  const demarre = useRef(false);
  useEffect(() => {
    if (demarre.current) return;
    demarre.current = true;
    void (async () => {
      try {
        await openDatabase();
        const liste = trierParId(await db.comptes.toArray());
        const decision = decisionDemarrage(liste, lireMarqueurSession());
        setComptes(liste);
        setCourant(decision.courant);
        setVerrouille(decision.verrouille);
        setRaison(decision.raison);
        setProfil(await lireProfil());
        await recompter();
      } catch (error) {
        setErreurBase(error instanceof Error ? error.message : String(error));
      }
      setPret(true);
    })();
  }, [recompter]);

  // ------------------------------------------------------ theme and layout

  useLayoutEffect(() => appliquerThemeDocument(theme), [theme]);

  // When an account becomes current its own theme is read before anything is written under its key.
  useEffect(() => {
    if (!idSession) return;
    const t = lireTheme(idSession);
    memoriserTheme(t, idSession);
    setTheme(t);
  }, [idSession]);

  const basculerTheme = useCallback(() => {
    setTheme((t) => {
      const next = themeInverse(t);
      memoriserTheme(next, idSession);
      return next;
    });
  }, [idSession]);

  useEffect(() => {
    const lire = () => setViewport(lireViewport());
    window.addEventListener('resize', lire);
    window.addEventListener('orientationchange', lire);
    return () => {
      window.removeEventListener('resize', lire);
      window.removeEventListener('orientationchange', lire);
    };
  }, []);

  // Re-evaluated when the account, the ready flag, the lock or the screen changes.
  useEffect(() => setViewport(lireViewport()), [idSession, pret, verrouille, nav.ecran]);

  useEffect(() => {
    const p = lirePreferencesAffichage(telephone, idSession);
    setPrefs(idSession ? memoriserPreferencesAffichage(telephone, p, idSession) : p);
  }, [telephone, idSession]);

  useLayoutEffect(() => appliquerVariablesAffichage(prefs), [prefs]);

  const changerPrefs = useCallback(
    (hauteurChampPx: number, espacementLibellePx: number) => {
      setPrefs((p) => memoriserPreferencesAffichage(telephone, { ...p, hauteurChampPx, espacementLibellePx }, idSession));
    },
    [telephone, idSession],
  );
  const retablirPrefs = useCallback(() => {
    const d = valeursParDefaut(telephone);
    changerPrefs(d.hauteurChampPx, d.espacementLibellePx);
  }, [telephone, changerPrefs]);

  // On-screen keyboard class (below 640 px).
  useEffect(() => {
    const root = document.documentElement;
    let timer: ReturnType<typeof setTimeout> | undefined;
    const evaluer = () => {
      const active = document.activeElement as HTMLInputElement | null;
      const ouvert = clavierOuvert({
        width: lireViewport().width,
        innerHeight: window.innerHeight,
        visualViewportHeight: window.visualViewport?.height ?? null,
        focused: active && active !== document.body ? { tagName: active.tagName, type: active.type ?? null } : null,
      });
      root.classList.toggle('kovari-kb-open', ouvert && lireViewport().width <= LARGEUR_TELEPHONE_MAX);
    };
    const apresSortie = () => {
      clearTimeout(timer);
      timer = setTimeout(evaluer, 40);
    };
    const vv = window.visualViewport;
    vv?.addEventListener('resize', evaluer);
    window.addEventListener('resize', evaluer);
    document.addEventListener('focusin', evaluer);
    document.addEventListener('focusout', apresSortie);
    evaluer();
    return () => {
      clearTimeout(timer);
      vv?.removeEventListener('resize', evaluer);
      window.removeEventListener('resize', evaluer);
      document.removeEventListener('focusin', evaluer);
      document.removeEventListener('focusout', apresSortie);
      root.classList.remove('kovari-kb-open');
    };
  }, []);

  // ------------------------------------------------------ lock and unlock

  const verrouiller = useCallback((motif: string) => {
    effacerMarqueurSession();
    setRaison(motif);
    setVerrouille(true);
    setNav((n) => ({ ...n, menuModules: false, menuPlus: false, enAttente: null }));
    // The lock screen lists the accounts as they stand now.
    void db.comptes
      .toArray()
      .then((liste) => setComptes(trierParId(liste)))
      .catch(() => undefined);
  }, []);

  const ouvrirSession = useCallback(
    (compte: Compte) => {
      ecrireMarqueurSession(compte.id);
      setCourant(compte);
      setVerrouille(false);
      setRaison('');
      setNav(etatInitial(PREMIER_MODULE));
      setFormation(false);
      void recompter();
    },
    [recompter],
  );

  // Session watch: pointer or key presses restart the clock; checked every 15 s.
  useEffect(() => {
    if (!enSession) return undefined;
    let derniereActivite = Date.now();
    let cacheDepuis: number | null = null;
    const activite = () => {
      derniereActivite = Date.now();
    };
    const visibilite = () => {
      if (document.visibilityState === 'hidden') {
        cacheDepuis = Date.now();
        return;
      }
      const motif = controleRetourPremierPlan(cacheDepuis, Date.now());
      cacheDepuis = null;
      if (motif) verrouiller(motif);
    };
    const timer = setInterval(() => {
      const motif = controleInactivite(derniereActivite, Date.now());
      if (motif) verrouiller(motif);
    }, PERIODE_SURVEILLANCE_MS);
    window.addEventListener('pointerdown', activite, true);
    window.addEventListener('keydown', activite, true);
    document.addEventListener('visibilitychange', visibilite);
    return () => {
      clearInterval(timer);
      window.removeEventListener('pointerdown', activite, true);
      window.removeEventListener('keydown', activite, true);
      document.removeEventListener('visibilitychange', visibilite);
    };
  }, [enSession, idSession, verrouiller]);

  // ---------------------------------------------------------- navigation

  const executerEffets = useCallback(
    (effets: EffetNavigation[]) => {
      for (const effet of effets) {
        if (effet === 'recompter') void recompter();
        if (effet === 'haut-de-page') window.scrollTo?.(0, 0);
        if (effet === 'lire-comptes') {
          void db.comptes
            .toArray()
            .then((liste) => setComptes(trierParId(liste)))
            .catch(() => undefined);
        }
        if (effet === 'lire-journal') {
          void readLatestJournal()
            .then(setJournal)
            .catch(() => setJournal([]));
        }
        // 'lire-orientation': the document orientation preferences are read by their own section.
      }
    },
    [recompter],
  );

  const naviguer = useCallback(
    (action: ActionNavigation) => {
      const r = demanderNavigation(navRef.current, action, perms, collaborateur);
      navRef.current = r.etat;
      setNav(r.etat);
      executerEffets(r.effets);
    },
    [perms, collaborateur, executerEffets],
  );

  const retour = useCallback(() => {
    window.dispatchEvent(new Event('kovari-back'));
  }, []);

  useEffect(() => {
    if (!enSession) return undefined;
    const surRetour = () => {
      const etape = etapeRetour(navRef.current, {
        calendrierOuvert: isDatePickerOpen(),
        dialogueSauvegardeOuvert: false,
        conflitsEnAttente: false,
      });
      switch (etape) {
        case 'fermer-calendrier':
          window.dispatchEvent(new Event(BACK_CALENDAR_EVENT));
          return;
        case 'fermer-dialogue-garde':
          setNav((n) => continuerSaisie(n));
          return;
        case 'fermer-dialogue-sauvegarde':
        case 'vider-conflits':
          return;
        case 'fermer-menus':
          setNav((n) => ({ ...n, menuModules: false, menuPlus: false }));
          return;
        case 'module-puis-depiler': {
          const poursuivre = window.dispatchEvent(new Event('kovari-back-module', { cancelable: true }));
          if (!poursuivre) return;
          const r = depiler(navRef.current);
          navRef.current = r.etat;
          setNav(r.etat);
          executerEffets(r.effets);
        }
      }
    };
    window.addEventListener('kovari-back', surRetour);
    return () => window.removeEventListener('kovari-back', surRetour);
  }, [enSession, executerEffets]);

  const actions: ActionsCadre = useMemo(
    () => ({
      ouvrirModule: (id: string) => naviguer({ type: 'module', moduleId: id }),
      allerA: (ecran: EcranId, reinitialiser = false) => naviguer({ type: 'ecran', ecran, reinitialiser }),
      basculerMenuModules: () => setNav((n) => ({ ...n, menuModules: !n.menuModules, menuPlus: false })),
      basculerMenuPlus: () => setNav((n) => ({ ...n, menuPlus: !n.menuPlus, menuModules: false })),
      fermerMenus: () => setNav((n) => ({ ...n, menuModules: false, menuPlus: false })),
      basculerTheme,
      verrouiller: () => verrouiller(RAISON_MANUELLE),
      basculerRepli: () => setReplie((r) => !r),
      retour,
    }),
    [naviguer, basculerTheme, verrouiller, retour],
  );

  // --------------------------------------------------------------- faces

  if (!pret) return <p className="kovari-chargement">Chargement de {NOM_PRODUIT}...</p>;

  if (erreurBase) {
    return (
      <FaceAcces>
        <div className="kovari-carte-acces">
          <p className="kovari-alerte" role="alert">
            Base de données locale indisponible : {erreurBase}
          </p>
        </div>
      </FaceAcces>
    );
  }

  if (comptes.length === 0) {
    return (
      <FaceAcces>
        <AssistantInstallation
          onTermine={(compte, nouveauProfil) => {
            setComptes([compte]);
            setProfil(nouveauProfil);
            ouvrirSession(compte);
          }}
        />
      </FaceAcces>
    );
  }

  if (verrouille || !courant) {
    return (
      <FaceAcces>
        <EcranVerrouillage comptes={comptes} raison={raison} onDeverrouille={ouvrirSession} />
      </FaceAcces>
    );
  }

  const cadre: ProprietesCadre = {
    nav,
    perms,
    collaborateur,
    theme,
    identifiant: courant.identifiant,
    modules: MODULES_SHELL,
    replie,
    telephone,
    actions,
  };
  const entree = REGISTRE_ECRANS[nav.ecran];
  const barreInferieure = barreInferieureVisible(nav);

  return (
    <div className="kovari-app">
      {formation && (
        <div className="kovari-banniere kovari-banniere-formation">
          <span>Mode formation — Données fictives isolées</span>
          <button type="button" className="kovari-bouton" onClick={() => setFormation(false)}>
            Revenir au mode opérationnel
          </button>
        </div>
      )}
      <EnTete {...cadre} />
      {(nav.menuModules || nav.menuPlus) && <div className="kovari-voile-menu" onClick={actions.fermerMenus} aria-hidden="true" />}
      {nav.menuModules && <MenuModules {...cadre} />}
      <div className="kovari-corps">
        <BarreLaterale {...cadre} />
        <main className="kovari-principal">
          {entree.afficherBarreContextuelle && <BarreContextuelle {...cadre} />}
          <div className="kovari-contenu">
            <EcranCourant
              nav={nav}
              compte={courant}
              perms={perms}
              collaborateur={collaborateur}
              profil={profil}
              setProfil={setProfil}
              comptages={comptages}
              recompter={recompter}
              telephone={telephone}
              prefs={prefs}
              changerPrefs={changerPrefs}
              retablirPrefs={retablirPrefs}
              avisParametres={avisParametres}
              setAvisParametres={setAvisParametres}
              journal={journal}
              formation={formation}
              demarrerFormation={(moduleId: string) => {
                setFormation(true);
                actions.ouvrirModule(moduleId);
              }}
              signalerModule={{
                modificationsNonEnregistrees: (v: boolean) => setNav((n) => ({ ...n, nonEnregistre: v })),
                sousVue: (v: string) => setNav((n) => ({ ...n, sousVue: v })),
                entrainement: (moduleId: string) => {
                  setNav((n) => ({ ...n, moduleId }));
                  setFormation(true);
                },
                donneesModifiees: () => void recompter(),
              }}
              actions={actions}
            />
          </div>
        </main>
      </div>
      {nav.menuPlus && <MenuPlus {...cadre} />}
      {barreInferieure && <BarreInferieure {...cadre} />}
      {nav.enAttente && (
        <DialogueModifications
          onContinuer={() => setNav((n) => continuerSaisie(n))}
          onQuitter={() => {
            const r = quitterSansEnregistrer(navRef.current);
            navRef.current = r.etat;
            setNav(r.etat);
            executerEffets(r.effets);
          }}
        />
      )}
    </div>
  );
}
