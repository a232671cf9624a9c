/**
 * One action at a time on a screen. An action that writes or takes time runs
 * through `run`: while it runs, `pending` names it (with its progress, when it
 * reports one), the screen disables its buttons, and any further activation —
 * a double click, a second file chosen — does nothing and returns undefined.
 */
import { useCallback, useRef, useState } from 'react';
import { groupThousands } from '../data/numbers';

export interface RunningAction {
  action: string;
  done?: number;
  total?: number;
}

/** Progress is shown at most this often (ms), so that a long import is not slowed by drawing it. */
const PROGRESS_EVERY_MS = 100;

export function useActionGuard() {
  const running = useRef(false);
  const lastReport = useRef(0);
  const [pending, setCurrent] = useState<RunningAction | null>(null);
  const run = useCallback(
    async <T>(
      action: string,
      work: (progress: (done: number, total: number) => void) => Promise<T>,
    ): Promise<T | undefined> => {
      if (running.current) return undefined;
      running.current = true;
      setCurrent({ action });
      const progress = (done: number, total: number) => {
        const now = Date.now();
        if (done < total && now - lastReport.current < PROGRESS_EVERY_MS) return;
        lastReport.current = now;
        setCurrent({ action, done, total });
      };
      try {
        return await work(progress);
      } finally {
        running.current = false;
        setCurrent(null);
      }
    },
    [],
  );
  /** True from the start of an action to its end, without waiting for a render. */
  const isRunning = useCallback(() => running.current, []);
  return { pending, busy: pending !== null, run, isRunning };
}

/** "Import…", then "Import… 1 200 / 2 000" once the action reports its progress. */
export function progressLabel(text: string, e: RunningAction | null): string {
  if (e?.done === undefined || e.total === undefined) return `${text}…`;
  return `${text}… ${groupThousands(String(e.done))} / ${groupThousands(String(e.total))}`;
}
