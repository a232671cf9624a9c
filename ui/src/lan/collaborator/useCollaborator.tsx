// The collaborator's session as the shell uses it: its state, the 4-second
// work, the workspace's sink, the conflict resolver, the banner and the
// inactivity rules of a collaborator's device.
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { roleLabel } from '../../data/roles';
import type { LanConflict } from '../protocol';
import type { CollaboratorInfo } from './detection';
import type { LanClient } from './client';
import type { RemoteChange, RemoteResult } from '../../contracts/remoteChange';
import {
  emptyCollaboratorState,
  collaboratorSession,
  type CollaboratorState,
  type CollaboratorSession,
} from './session';

/** How often a logged-in collaborator's device sends its queue or reads the owner's data. */
export const COLLABORATOR_PERIOD_MS = 4000;

export interface Collaborator {
  /** This window is a collaborator's device. */
  active: boolean;
  info: CollaboratorInfo | null;
  state: CollaboratorState;
  session: CollaboratorSession | null;
  change: (c: RemoteChange) => Promise<RemoteResult>;
  /** Resolves with the conflict's present sides when the record moved on on the server. */
  resolve: (item: LanConflict, choice: 'local' | 'distant') => Promise<LanConflict | void>;
}

// The owner's window has no session: nothing to wait for.
const OWNER_STATE = emptyCollaboratorState(true);

export function useCollaborator(
  info: CollaboratorInfo | null,
  conflicts: { add: (items: readonly LanConflict[]) => void; clear: () => void },
  client?: LanClient,
): Collaborator {
  const [state, setState] = useState<CollaboratorState>(() => (info ? emptyCollaboratorState(false) : OWNER_STATE));
  const conflictsRef = useRef(conflicts);
  conflictsRef.current = conflicts;
  const [session] = useState<CollaboratorSession | null>(() =>
    info
      ? collaboratorSession({
          client,
          ajouterConflits: (items) => conflictsRef.current.add(items),
          viderConflits: () => conflictsRef.current.clear(),
          publier: setState,
        })
      : null,
  );

  const started = useRef(false);
  useEffect(() => {
    if (!session || started.current) return;
    started.current = true;
    void session.start();
  }, [session]);

  const accountId = state.account?.id ?? null;
  useEffect(() => {
    if (!session || !accountId) return undefined;
    const t = setInterval(() => void session.cycle(), COLLABORATOR_PERIOD_MS);
    return () => clearInterval(t);
  }, [session, accountId]);

  const change = useCallback(
    (c: RemoteChange) =>
      session ? session.change(c) : Promise.resolve({ ok: false, message: 'Session Wi-Fi non active.' }),
    [session],
  );
  const resolve = useCallback(
    async (item: LanConflict, choice: 'local' | 'distant') => {
      if (!session) throw new Error('Session Wi-Fi non active.');
      return session.resolve(item, choice);
    },
    [session],
  );

  return useMemo(
    () => ({ active: info !== null, info, state, session, change, resolve }),
    [info, state, session, change, resolve],
  );
}

/** The banner above a collaborator's working shell, and the refused changes until they are dismissed. */
export function CollaboratorBanner({ c }: { c: Collaborator }) {
  const { state, session } = c;
  if (!c.active || !state.account || !session) return null;
  return (
    <>
      <div className={`kovari-banniere-collaborateur${state.online ? '' : ' kovari-hors-ligne'}`} role="status">
        <span>
          {state.online ? 'Connecté au Wi-Fi équipe' : 'Hors ligne (brouillons locaux actifs)'} ·{' '}
          {state.account.nom_complet} ({roleLabel(state.account.role)})
          {state.waiting > 0 && <strong> · {state.waiting} opération(s) en attente</strong>}
        </span>
        <button
          type="button"
          className="kovari-bouton"
          onClick={() => {
            session.showConflicts();
            void session.cycle();
          }}
        >
          Synchroniser
        </button>
        <button type="button" className="kovari-bouton" onClick={() => session.signOut()}>
          Déconnexion
        </button>
      </div>
      {state.refusals.length > 0 && (
        <div className="kovari-refus-lan" role="alert">
          <strong>Modification(s) refusée(s) par l'appareil maître :</strong>
          <ul>
            {state.refusals.map((r) => (
              <li key={r.mutation.op_uuid}>
                {r.erreur} ({r.mutation.type === 'delete' ? 'suppression' : 'fiche'}{' '}
                {String(r.mutation.record?.id ?? r.mutation.id ?? '').slice(0, 10)}, {r.mutation.table})
              </li>
            ))}
          </ul>
          <button type="button" className="kovari-bouton" onClick={() => session.closeRefusal()}>
            Fermer
          </button>
        </div>
      )}
    </>
  );
}
