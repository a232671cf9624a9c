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
export function shownFace(state: {
  pret: boolean;
  erreurBase: string;
  comptes: readonly unknown[];
  courant: unknown;
  verrouille: boolean;
}): StartFace {
  if (!state.pret) return 'chargement';
  if (state.erreurBase) return 'erreur';
  if (state.comptes.length === 0) return 'installation';
  if (state.verrouille || !state.courant) return 'verrouillage';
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
export function useStartFace(teamSteps?: (profile: OrganisationProfile) => Promise<void>, ownerDevice = true) {
  const steps = useRef(teamSteps);
  steps.current = teamSteps;
  const [ready, setReady] = useState(false);
  const [databaseError, setDatabaseError] = useState('');
  const [accounts, setAccounts] = useState<Account[]>([]);
  const [current, setCurrent] = useState<Account | null>(null);
  const [locked, setLocked] = useState(false);
  const [reason, setReason] = useState('');
  const [profile, setProfile] = useState<OrganisationProfile>(defaultProfile);
  const [counts, setCounts] = useState<Counts>({});

  const recount = useCallback(async () => setCounts(await countModules()), []);

  // The counts follow the store: any write to a module table, from any screen,
  // a collected change or another tab, counts again.
  useEffect(() => {
    if (!ownerDevice) return;
    return onTablesWritten(db, (tables) => {
      if ([...tables].some(isModuleTable)) void recount().catch(() => undefined);
    });
  }, [recount, ownerDevice]);

  /** Reads the accounts again (the lock screen and the team screen show them as they stand). */
  const rereadAccounts = useCallback(async () => {
    try {
      setAccounts(sortById(await db.comptes.toArray()));
    } catch {
      /* the list shown stays as it was */
    }
  }, []);

  const started = useRef(false);
  useEffect(() => {
    // A collaborator's device keeps nothing of the owner's in this browser.
    if (started.current || !ownerDevice) return;
    started.current = true;
    void (async () => {
      try {
        await openDatabase();
        const list = sortById(await db.comptes.toArray());
        const decision = startDecision(list, readSessionMarker());
        setAccounts(list);
        setCurrent(decision.courant);
        setLocked(decision.verrouille);
        setReason(decision.raison);
        const lu = await readProfile();
        setProfile(lu);
        try {
          await steps.current?.(lu);
        } catch {
          /* the team screen starts with an empty invitation list */
        }
        await recount();
      } catch (error) {
        setDatabaseError(error instanceof Error ? error.message : String(error));
      }
      setReady(true);
    })();
  }, [recount, ownerDevice]);

  const lock = useCallback(
    (motif: string) => {
      clearSessionMarker();
      setReason(motif);
      setLocked(true);
      void rereadAccounts();
    },
    [rereadAccounts],
  );

  const unlock = useCallback(
    (account: Account) => {
      writeSessionMarker(account.id);
      setCurrent(account);
      setLocked(false);
      setReason('');
      void recount();
    },
    [recount],
  );

  /** The owner set-up stored the account and the profile: take them and open the session. */
  const setupDone = useCallback(
    (account: Account, newProfile: OrganisationProfile) => {
      setAccounts([account]);
      setProfile(newProfile);
      unlock(account);
    },
    [unlock],
  );

  const face = shownFace({
    pret: ready,
    erreurBase: databaseError,
    comptes: accounts,
    courant: current,
    verrouille: locked,
  });
  return {
    face,
    erreurBase: databaseError,
    comptes: accounts,
    courant: current,
    raison: reason,
    profil: profile,
    setProfil: setProfile,
    comptages: counts,
    recompter: recount,
    relireComptes: rereadAccounts,
    verrouiller: lock,
    deverrouiller: unlock,
    installationTerminee: setupDone,
  };
}
