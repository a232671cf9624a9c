// The session watch: pointer or key presses restart the inactivity clock,
// checked every 15 s; coming back after a long time hidden ends the session
// too. It runs while a session is open and starts afresh at each unlock. The
// owner's device locks; a collaborator's device gives its own checks.
import { useEffect } from 'react';
import { idleCheck, foregroundCheck, WATCH_PERIOD_MS } from '../access/session';

export interface SessionChecks {
  inactivite: (derniereActivite: number, maintenant: number) => string | null;
  retour: (cacheDepuis: number | null, maintenant: number) => string | null;
}

const OWNER_CHECKS: SessionChecks = { inactivite: idleCheck, retour: foregroundCheck };

export function useSessionWatch(
  idSession: string | null,
  verrouiller: (motif: string) => void,
  controles: SessionChecks = OWNER_CHECKS,
) {
  useEffect(() => {
    if (!idSession) return undefined;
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
      const motif = controles.retour(cacheDepuis, Date.now());
      cacheDepuis = null;
      if (motif) verrouiller(motif);
    };
    const timer = setInterval(() => {
      const motif = controles.inactivite(derniereActivite, Date.now());
      if (motif) verrouiller(motif);
    }, WATCH_PERIOD_MS);
    window.addEventListener('pointerdown', activite, true);
    window.addEventListener('keydown', activite, true);
    document.addEventListener('visibilitychange', visibilite);
    return () => {
      clearInterval(timer);
      window.removeEventListener('pointerdown', activite, true);
      window.removeEventListener('keydown', activite, true);
      document.removeEventListener('visibilitychange', visibilite);
    };
  }, [idSession, verrouiller, controles]);
}
