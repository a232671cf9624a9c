// What the shell keeps for the backup and exchange features: the open backup
// dialog, the conflict queue with its dialog (shown over every screen), and
// the notice box of the team screen where packet and conflict messages go.
import { useCallback, useMemo, useRef, useState } from 'react';
import type { Account } from '../access/credentials';
import { mergeProfile, type OrganisationProfile } from '../data/profile';
import type { RestoreResult } from '../data/recordStore';
import { restoreNotice, BackupDialog, type OpenBackupDialog } from '../exchange/BackupDialog';
import { ConflictDialog, useConflictQueue } from '../exchange/ConflictDialog';
import { resolveConflictLocally, type ConflictChoice, type ConflictItem } from '../exchange/conflicts';

export interface Exchanges {
  sauvegarde: OpenBackupDialog | null;
  ouvrirSauvegarde: (d: OpenBackupDialog) => void;
  fermerSauvegarde: () => void;
  conflits: ConflictItem[];
  ajouterConflits: (items: readonly ConflictItem[]) => void;
  retirerConflit: (item: ConflictItem) => void;
  remplacerConflit: (item: ConflictItem, present: ConflictItem) => void;
  viderConflits: () => void;
  avisEquipe: string;
  setAvisEquipe: (t: string) => void;
  /** Stable views for the back chain, which reads them when the back request comes. */
  retour: {
    sauvegardeOuverte: () => boolean;
    fermerSauvegarde: () => void;
    conflitsEnAttente: () => boolean;
    viderConflits: () => void;
  };
}

export interface ExchangesContext {
  compte: Account | null;
  /** Settles a conflict of the LAN with the owner's server (collaborator's device). */
  resoudreWifi?: (item: ConflictItem & { source: 'wifi' }, choix: ConflictChoice) => Promise<ConflictItem | void>;
  recompter: () => Promise<void>;
  setProfil: (p: OrganisationProfile) => void;
  setAvisParametres: (t: string) => void;
  /** A conflict was settled on this device (the LAN sharing forgets the one it kept). */
  apresResolution?: (item: ConflictItem) => Promise<void> | void;
}

export function useExchanges(): Exchanges {
  const [sauvegarde, setSauvegarde] = useState<OpenBackupDialog | null>(null);
  const [avisEquipe, setAvisEquipe] = useState('');
  const file = useConflictQueue();
  const fermerSauvegarde = useCallback(() => setSauvegarde(null), []);
  const etat = useRef({ sauvegarde, conflits: file.file });
  etat.current = { sauvegarde, conflits: file.file };
  const { reporter } = file;
  const back = useMemo(
    () => ({
      sauvegardeOuverte: () => etat.current.sauvegarde !== null,
      fermerSauvegarde,
      conflitsEnAttente: () => etat.current.conflits.length > 0,
      viderConflits: reporter,
    }),
    [fermerSauvegarde, reporter],
  );
  return {
    retour: back,
    sauvegarde,
    ouvrirSauvegarde: setSauvegarde,
    fermerSauvegarde,
    conflits: file.file,
    ajouterConflits: file.ajouter,
    retirerConflit: file.retirer,
    remplacerConflit: file.remplacer,
    viderConflits: file.reporter,
    avisEquipe,
    setAvisEquipe,
  };
}

const userOf = (compte: Account | null) => compte?.identifiant || 'proprietaire';

/** The two dialogs, drawn over the working shell. */
export function ExchangeLayers({
  echanges,
  profil,
  contexte,
}: {
  echanges: Exchanges;
  profil: OrganisationProfile;
  contexte: ExchangesContext;
}) {
  const { compte, recompter, setProfil, setAvisParametres, apresResolution, resoudreWifi } = contexte;
  const { setAvisEquipe } = echanges;

  const resoudre = useCallback(
    async (item: ConflictItem, choix: ConflictChoice) => {
      // A LAN conflict is settled with the owner's server only, never in this
      // browser's own tables: without a session it stays for the next one.
      if (item.source === 'wifi') {
        if (!resoudreWifi)
          throw new Error("Session Wi-Fi non active : reconnectez-vous à l'équipe pour résoudre ce conflit.");
        return resoudreWifi({ ...item, source: 'wifi' }, choix);
      }
      const r = await resolveConflictLocally(item, choix, userOf(compte));
      if (!r.done) return r.item;
      await apresResolution?.(item);
      setAvisEquipe(r.avis);
    },
    [compte, setAvisEquipe, apresResolution, resoudreWifi],
  );

  const restaure = useCallback(
    async (r: RestoreResult) => {
      if (r.structure) setProfil(mergeProfile(r.structure));
      await recompter();
      setAvisParametres(restoreNotice(r));
    },
    [recompter, setProfil, setAvisParametres],
  );

  return (
    <>
      {echanges.sauvegarde && (
        <BackupDialog
          // A new dialog (new phrase fields) for every opening.
          key={`${echanges.sauvegarde.mode}-${echanges.sauvegarde.contenu?.length ?? 0}`}
          dialogue={echanges.sauvegarde}
          profil={profil}
          utilisateur={userOf(compte)}
          fermer={echanges.fermerSauvegarde}
          exporte={setAvisParametres}
          restaure={restaure}
        />
      )}
      <ConflictDialog
        file={echanges.conflits}
        resoudre={resoudre}
        retirer={echanges.retirerConflit}
        remplacer={echanges.remplacerConflit}
        reporter={echanges.viderConflits}
      />
    </>
  );
}
