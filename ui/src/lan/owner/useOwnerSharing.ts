// The owner's LAN sharing as the shell holds it: the server's status, the
// 2-second exchange while it runs, and what the screens call after a change.
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import type { ConflictItem } from '../../data/conflictItem';
import { hasDesktopHost } from '../../host/bridge';
import { lireConflitsCollectes, oublierConflit, type ConflitCollecte } from './pending';
import { PartageMaitre, type RappelsPartage } from './sharing';
import { baseInvitations, statutParDefaut, type SessionLan, type StatutLan } from './status';

/** Period of the exchange with the server while it runs. */
export const PERIODE_ECHANGE_MS = 2000;

export interface PartageLanMaitre {
  statut: StatutLan;
  /** The base of invitation links, given the page's own address. */
  baseInvitations: (adressePage: string) => string;
  basculer: () => Promise<string>;
  revoquer: (session: SessionLan) => Promise<string>;
  /** Start-up: reads the server's state from the host. */
  lireEtat: () => Promise<void>;
  /** An account was created, an invitation made, an access changed. */
  equipeChangee: (quoi: 'compte' | 'invitation' | 'acces') => void;
  /** The owner settled a conflict raised by a collected change. */
  conflitResolu: (item: ConflictItem) => Promise<void>;
  /** The conflicts still waiting for the owner, to offer again. */
  conflitsEnAttente: () => Promise<ConflitCollecte[]>;
}

/**
 * `rappels` may change at every render; the sharing reads the latest. `actif`
 * false (a collaborator's device) keeps the timer off.
 */
export function usePartageMaitre(rappels: Omit<RappelsPartage, 'statutChange'>, actif = true): PartageLanMaitre {
  const [statut, setStatut] = useState<StatutLan>(statutParDefaut);
  const courants = useRef(rappels);
  courants.current = rappels;
  const partage = useMemo(
    () =>
      new PartageMaitre({
        utilisateur: () => courants.current.utilisateur(),
        memoire: () => courants.current.memoire(),
        statutChange: setStatut,
        comptesChanges: () => courants.current.comptesChanges(),
        invitationsChangees: (l) => courants.current.invitationsChangees(l),
        conflits: (items) => courants.current.conflits(items),
      }),
    [],
  );

  useEffect(() => () => void partage.detacher(), [partage]);

  const enMarche = actif && statut.actif && hasDesktopHost();
  useEffect(() => {
    if (!enMarche) return;
    const minuterie = setInterval(() => void partage.echanger(), PERIODE_ECHANGE_MS);
    return () => clearInterval(minuterie);
  }, [enMarche, partage]);

  // An account made, an invitation made, an access revoked or given back: one exchange
  // at once, which ends with a fresh snapshot (so the server refuses a revoked account
  // from its next request on), and runs after any exchange in progress.
  const equipeChangee = useCallback(
    (_quoi: 'compte' | 'invitation' | 'acces') => {
      partage.marquerChange();
      void partage.echanger();
    },
    [partage],
  );

  return {
    statut,
    baseInvitations: useCallback((adresse: string) => baseInvitations(statut, adresse), [statut]),
    basculer: useCallback(() => partage.basculer(), [partage]),
    revoquer: useCallback((s: SessionLan) => partage.revoquer(s), [partage]),
    lireEtat: useCallback(async () => void (await partage.lireEtat()), [partage]),
    equipeChangee,
    conflitResolu: useCallback(
      async (item: ConflictItem) => {
        await oublierConflit(item);
        void partage.echanger();
      },
      [partage],
    ),
    conflitsEnAttente: useCallback(() => lireConflitsCollectes(), []),
  };
}
