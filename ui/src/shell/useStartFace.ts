// The start sequence and the face it leads to: loading, local database error,
// owner set-up, PIN lock or the working shell. Holds the account list, the
// current account, the lock state, the organisation profile and the counts.
import { useCallback, useEffect, useRef, useState } from 'react';
import type { Account } from '../access/credentials';
import { startDecision, sortById } from '../access/lock';
import { clearSessionMarker, writeSessionMarker, readSessionMarker } from '../access/session';
import { isModuleTable } from '../data/catalogue';
import { db, onTablesWritten, openDatabase } from '../data/db';
import { readProfile, type OrganisationProfile, defaultProfile } from '../data/profile';
import { countNonTrainingRecords } from '../data/recordStore';
import { SHELL_MODULES } from './modules';

export type Counts = Record<string, number>;

export type StartFace = 'chargement' | 'erreur' | 'installation' | 'verrouillage' | 'travail';

/** The face shown at each redraw: the first that applies. */
export function shownFace(etat: {
  pret: boolean;
  erreurBase: string;
  comptes: readonly unknown[];
  courant: unknown;
  verrouille: boolean;
}): StartFace {
  if (!etat.pret) return 'chargement';
  if (etat.erreurBase) return 'erreur';
  if (etat.comptes.length === 0) return 'installation';
  if (etat.verrouille || !etat.courant) return 'verrouillage';
  return 'travail';
}

/** Per-module counts of the records that are not training records; an unreadable table counts 0. */
export async function countModules(): Promise<Counts> {
  const next: Counts = {};
  for (const m of SHELL_MODULES) {
    try {
      next[m.id] = await countNonTrainingRecords(m.table);
    } catch {
      next[m.id] = 0;
    }
  }
  return next;
}

/**
 * `etapesEquipe` runs during the start, once the profile is read: the team
 * screen presets its WhatsApp number for the shop's country and reads the
 * invitation list. Its failure does not stop the start.
 */
export function useStartFace(
  etapesEquipe?: (profil: OrganisationProfile) => Promise<void>,
  appareilProprietaire = true,
) {
  const etapes = useRef(etapesEquipe);
  etapes.current = etapesEquipe;
  const [pret, setPret] = useState(false);
  const [erreurBase, setErreurBase] = useState('');
  const [comptes, setComptes] = useState<Account[]>([]);
  const [courant, setCourant] = useState<Account | null>(null);
  const [verrouille, setVerrouille] = useState(false);
  const [raison, setRaison] = useState('');
  const [profil, setProfil] = useState<OrganisationProfile>(defaultProfile);
  const [comptages, setComptages] = useState<Counts>({});

  const recompter = useCallback(async () => setComptages(await countModules()), []);

  // The counts follow the store: any write to a module table, from any screen,
  // a collected change or another tab, counts again.
  useEffect(() => {
    if (!appareilProprietaire) return;
    return onTablesWritten(db, (tables) => {
      if ([...tables].some(isModuleTable)) void recompter().catch(() => undefined);
    });
  }, [recompter, appareilProprietaire]);

  /** Reads the accounts again (the lock screen and the team screen show them as they stand). */
  const relireComptes = useCallback(async () => {
    try {
      setComptes(sortById(await db.comptes.toArray()));
    } catch {
      /* the list shown stays as it was */
    }
  }, []);

  const demarre = useRef(false);
  useEffect(() => {
    // A collaborator's device keeps nothing of the owner's in this browser.
    if (demarre.current || !appareilProprietaire) return;
    demarre.current = true;
    void (async () => {
      try {
        await openDatabase();
        const liste = sortById(await db.comptes.toArray());
        const decision = startDecision(liste, readSessionMarker());
        setComptes(liste);
        setCourant(decision.courant);
        setVerrouille(decision.verrouille);
        setRaison(decision.raison);
        const lu = await readProfile();
        setProfil(lu);
        try {
          await etapes.current?.(lu);
        } catch {
          /* the team screen starts with an empty invitation list */
        }
        await recompter();
      } catch (error) {
        setErreurBase(error instanceof Error ? error.message : String(error));
      }
      setPret(true);
    })();
  }, [recompter, appareilProprietaire]);

  const verrouiller = useCallback(
    (motif: string) => {
      clearSessionMarker();
      setRaison(motif);
      setVerrouille(true);
      void relireComptes();
    },
    [relireComptes],
  );

  const deverrouiller = useCallback(
    (compte: Account) => {
      writeSessionMarker(compte.id);
      setCourant(compte);
      setVerrouille(false);
      setRaison('');
      void recompter();
    },
    [recompter],
  );

  /** The owner set-up stored the account and the profile: take them and open the session. */
  const installationTerminee = useCallback(
    (compte: Account, nouveauProfil: OrganisationProfile) => {
      setComptes([compte]);
      setProfil(nouveauProfil);
      deverrouiller(compte);
    },
    [deverrouiller],
  );

  const face = shownFace({ pret, erreurBase, comptes, courant, verrouille });
  return {
    face,
    erreurBase,
    comptes,
    courant,
    raison,
    profil,
    setProfil,
    comptages,
    recompter,
    relireComptes,
    verrouiller,
    deverrouiller,
    installationTerminee,
  };
}
