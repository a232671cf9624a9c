/**
 * One action at a time on a screen. An action that writes or takes time runs
 * through `run`: while it runs, `enCours` names it (with its progress, when it
 * reports one), the screen disables its buttons, and any further activation —
 * a double click, a second file chosen — does nothing and returns undefined.
 */
import { useCallback, useRef, useState } from 'react';
import { groupThousands } from '../data/numbers';

export interface RunningAction {
  action: string;
  fait?: number;
  total?: number;
}

/** Progress is shown at most this often (ms), so that a long import is not slowed by drawing it. */
const PROGRESS_EVERY_MS = 100;

export function useActionGuard() {
  const running = useRef(false);
  const lastReport = useRef(0);
  const [enCours, setEnCours] = useState<RunningAction | null>(null);
  const run = useCallback(
    async <T>(
      action: string,
      work: (progres: (fait: number, total: number) => void) => Promise<T>,
    ): Promise<T | undefined> => {
      if (running.current) return undefined;
      running.current = true;
      setEnCours({ action });
      const progres = (fait: number, total: number) => {
        const now = Date.now();
        if (fait < total && now - lastReport.current < PROGRESS_EVERY_MS) return;
        lastReport.current = now;
        setEnCours({ action, fait, total });
      };
      try {
        return await work(progres);
      } finally {
        running.current = false;
        setEnCours(null);
      }
    },
    [],
  );
  /** True from the start of an action to its end, without waiting for a render. */
  const actif = useCallback(() => running.current, []);
  return { enCours, occupe: enCours !== null, run, actif };
}

/** "Import…", then "Import… 1 200 / 2 000" once the action reports its progress. */
export function progressLabel(texte: string, e: RunningAction | null): string {
  if (e?.fait === undefined || e.total === undefined) return `${texte}…`;
  return `${texte}… ${groupThousands(String(e.fait))} / ${groupThousands(String(e.total))}`;
}
