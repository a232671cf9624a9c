// The session watch: pointer or key presses restart the inactivity clock,
// checked every 15 s; coming back after a long time hidden ends the session
// too. It runs while a session is open and starts afresh at each unlock. The
// owner's device locks; a collaborator's device gives its own checks.
import { useEffect } from 'react';
import { idleCheck, foregroundCheck, WATCH_PERIOD_MS } from '../access/session';

export interface SessionChecks {
  inactivite: (lastActivity: number, now: number) => string | null;
  retour: (hiddenSince: number | null, now: number) => string | null;
}

const OWNER_CHECKS: SessionChecks = { inactivite: idleCheck, retour: foregroundCheck };

export function useSessionWatch(
  sessionId: string | null,
  lock: (reason: string) => void,
  checks: SessionChecks = OWNER_CHECKS,
) {
  useEffect(() => {
    if (!sessionId) return undefined;
    let lastActivity = Date.now();
    let hiddenSince: number | null = null;
    const activity = () => {
      lastActivity = Date.now();
    };
    const visibility = () => {
      if (document.visibilityState === 'hidden') {
        hiddenSince = Date.now();
        return;
      }
      const reason = checks.retour(hiddenSince, Date.now());
      hiddenSince = null;
      if (reason) lock(reason);
    };
    const timer = setInterval(() => {
      const reason = checks.inactivite(lastActivity, Date.now());
      if (reason) lock(reason);
    }, WATCH_PERIOD_MS);
    window.addEventListener('pointerdown', activity, true);
    window.addEventListener('keydown', activity, true);
    document.addEventListener('visibilitychange', visibility);
    return () => {
      clearInterval(timer);
      window.removeEventListener('pointerdown', activity, true);
      window.removeEventListener('keydown', activity, true);
      document.removeEventListener('visibilitychange', visibility);
    };
  }, [sessionId, lock, checks]);
}
