// The owner's LAN sharing as the shell holds it: the server's status, the
// 2-second exchange while it runs, and what the screens call after a change.
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import type { ConflictItem } from '../../data/conflictItem';
import { hasDesktopHost } from '../../host/bridge';
import { readCollectedConflicts, forgetConflict, type CollectedConflict } from './pending';
import { OwnerSharing, type SharingCallbacks } from './sharing';
import { invitationBase, defaultStatus, type LanSession, type LanStatus } from './status';

/** Period of the exchange with the server while it runs. */
export const EXCHANGE_PERIOD_MS = 2000;

export interface OwnerLanSharing {
  status: LanStatus;
  /** The base of invitation links, given the page's own address. */
  invitationBase: (pageAddress: string) => string;
  toggle: () => Promise<string>;
  revoke: (session: LanSession) => Promise<string>;
  /** Start-up: reads the server's state from the host. */
  readState: () => Promise<void>;
  /** An account was created, an invitation made, an access changed. */
  teamChanged: (what: 'compte' | 'invitation' | 'acces') => void;
  /** The owner settled a conflict raised by a collected change. */
  conflictResolved: (item: ConflictItem) => Promise<void>;
  /** The conflicts still waiting for the owner, to offer again. */
  waitingConflicts: () => Promise<CollectedConflict[]>;
}

/**
 * `rappels` may change at every render; the sharing reads the latest. `actif`
 * false (a collaborator's device) keeps the timer off.
 */
export function useOwnerSharing(callbacks: Omit<SharingCallbacks, 'statusChanged'>, active = true): OwnerLanSharing {
  const [status, setStatus] = useState<LanStatus>(defaultStatus);
  const currentOnes = useRef(callbacks);
  currentOnes.current = callbacks;
  const sharing = useMemo(
    () =>
      new OwnerSharing({
        user: () => currentOnes.current.user(),
        memory: () => currentOnes.current.memory(),
        statusChanged: setStatus,
        accountsChanged: () => currentOnes.current.accountsChanged(),
        invitationsChanged: (l) => currentOnes.current.invitationsChanged(l),
        conflicts: (items) => currentOnes.current.conflicts(items),
      }),
    [],
  );

  useEffect(() => () => void sharing.detach(), [sharing]);

  const running = active && status.actif && hasDesktopHost();
  useEffect(() => {
    if (!running) return;
    const timer = setInterval(() => void sharing.exchange(), EXCHANGE_PERIOD_MS);
    return () => clearInterval(timer);
  }, [running, sharing]);

  // An account made, an invitation made, an access revoked or given back: one exchange
  // at once, which ends with a fresh snapshot (so the server refuses a revoked account
  // from its next request on), and runs after any exchange in progress.
  const teamChanged = useCallback(
    (_what: 'compte' | 'invitation' | 'acces') => {
      sharing.markChanged();
      void sharing.exchange();
    },
    [sharing],
  );

  return {
    status,
    invitationBase: useCallback((address: string) => invitationBase(status, address), [status]),
    toggle: useCallback(() => sharing.toggle(), [sharing]),
    revoke: useCallback((s: LanSession) => sharing.revoke(s), [sharing]),
    readState: useCallback(async () => void (await sharing.readState()), [sharing]),
    teamChanged,
    conflictResolved: useCallback(
      async (item: ConflictItem) => {
        await forgetConflict(item);
        void sharing.exchange();
      },
      [sharing],
    ),
    waitingConflicts: useCallback(() => readCollectedConflicts(), []),
  };
}
