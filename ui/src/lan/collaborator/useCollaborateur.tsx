// The collaborator's session as the shell uses it: its state, the 4-second
// work, the workspace's sink, the conflict resolver, the banner and the
// inactivity rules of a collaborator's device.
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { roleLabel } from '../../data/roles';
import type { ConflitLan } from '../protocol';
import type { InfosCollaborateur } from './detection';
import type { ClientLan } from './client';
import {
  etatCollaborateurVide,
  sessionCollaborateur,
  type ChangementDistant,
  type EtatCollaborateur,
  type ResultatChangement,
  type SessionCollaborateur,
} from './session';

/** How often a logged-in collaborator's device sends its queue or reads the owner's data. */
export const PERIODE_COLLABORATEUR_MS = 4000;

export interface Collaborateur {
  /** This window is a collaborator's device. */
  actif: boolean;
  infos: InfosCollaborateur | null;
  etat: EtatCollaborateur;
  session: SessionCollaborateur | null;
  changer: (c: ChangementDistant) => Promise<ResultatChangement>;
  /** Resolves with the conflict's present sides when the record moved on on the server. */
  resoudre: (item: ConflitLan, choix: 'local' | 'distant') => Promise<ConflitLan | void>;
}

// The owner's window has no session: nothing to wait for.
const ETAT_PROPRIETAIRE = etatCollaborateurVide(true);

export function useCollaborateur(
  infos: InfosCollaborateur | null,
  conflits: { ajouter: (items: readonly ConflitLan[]) => void; vider: () => void },
  client?: ClientLan,
): Collaborateur {
  const [etat, setEtat] = useState<EtatCollaborateur>(() => (infos ? etatCollaborateurVide(false) : ETAT_PROPRIETAIRE));
  const refConflits = useRef(conflits);
  refConflits.current = conflits;
  const [session] = useState<SessionCollaborateur | null>(() =>
    infos
      ? sessionCollaborateur({
          client,
          ajouterConflits: (items) => refConflits.current.ajouter(items),
          viderConflits: () => refConflits.current.vider(),
          publier: setEtat,
        })
      : null,
  );

  const demarre = useRef(false);
  useEffect(() => {
    if (!session || demarre.current) return;
    demarre.current = true;
    void session.demarrer();
  }, [session]);

  const idCompte = etat.compte?.id ?? null;
  useEffect(() => {
    if (!session || !idCompte) return undefined;
    const t = setInterval(() => void session.cycle(), PERIODE_COLLABORATEUR_MS);
    return () => clearInterval(t);
  }, [session, idCompte]);

  const changer = useCallback(
    (c: ChangementDistant) =>
      session ? session.changer(c) : Promise.resolve({ ok: false, message: 'Session Wi-Fi non active.' }),
    [session],
  );
  const resoudre = useCallback(
    async (item: ConflitLan, choix: 'local' | 'distant') => {
      if (!session) throw new Error('Session Wi-Fi non active.');
      return session.resoudre(item, choix);
    },
    [session],
  );

  return useMemo(
    () => ({ actif: infos !== null, infos, etat, session, changer, resoudre }),
    [infos, etat, session, changer, resoudre],
  );
}

/** The banner above a collaborator's working shell, and the refused changes until they are dismissed. */
export function BanniereCollaborateur({ c }: { c: Collaborateur }) {
  const { etat, session } = c;
  if (!c.actif || !etat.compte || !session) return null;
  return (
    <>
      <div className={`kovari-banniere-collaborateur${etat.enLigne ? '' : ' kovari-hors-ligne'}`} role="status">
        <span>
          {etat.enLigne ? 'Connecté au Wi-Fi équipe' : 'Hors ligne (brouillons locaux actifs)'} ·{' '}
          {etat.compte.nom_complet} ({roleLabel(etat.compte.role)})
          {etat.attente > 0 && <strong> · {etat.attente} opération(s) en attente</strong>}
        </span>
        <button
          type="button"
          className="kovari-bouton"
          onClick={() => {
            session.montrerConflits();
            void session.cycle();
          }}
        >
          Synchroniser
        </button>
        <button type="button" className="kovari-bouton" onClick={() => session.deconnecter()}>
          Déconnexion
        </button>
      </div>
      {etat.refus.length > 0 && (
        <div className="kovari-refus-lan" role="alert">
          <strong>Modification(s) refusée(s) par l'appareil maître :</strong>
          <ul>
            {etat.refus.map((r) => (
              <li key={r.mutation.op_uuid}>
                {r.erreur} ({r.mutation.type === 'delete' ? 'suppression' : 'fiche'}{' '}
                {String(r.mutation.record?.id ?? r.mutation.id ?? '').slice(0, 10)}, {r.mutation.table})
              </li>
            ))}
          </ul>
          <button type="button" className="kovari-bouton" onClick={() => session.fermerRefus()}>
            Fermer
          </button>
        </div>
      )}
    </>
  );
}
