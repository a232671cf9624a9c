// The session watch of the owner's device: pointer or key presses restart the
// inactivity clock, checked every 15 s; coming back after a long time hidden
// locks too. It runs while a session is open and starts afresh at each unlock.
import { useEffect } from 'react';
import { controleInactivite, controleRetourPremierPlan, PERIODE_SURVEILLANCE_MS } from '../access/session';

export function useSurveillanceSession(idSession: string | null, verrouiller: (motif: string) => void) {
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
  }, [idSession, verrouiller]);
}
