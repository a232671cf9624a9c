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
  addConflicts: (items: readonly ConflictItem[]) => void;
  retirerConflit: (item: ConflictItem) => void;
  remplacerConflit: (item: ConflictItem, present: ConflictItem) => void;
  clearConflicts: () => void;
  avisEquipe: string;
  setAvisEquipe: (t: string) => void;
  /** Stable views for the back chain, which reads them when the back request comes. */
  retour: {
    backupOpen: () => boolean;
    closeBackup: () => void;
    pendingConflicts: () => boolean;
    clearConflicts: () => void;
  };
}

export interface ExchangesContext {
  account: Account | null;
  /** Settles a conflict of the LAN with the owner's server (collaborator's device). */
  resolveWifi?: (item: ConflictItem & { source: 'wifi' }, choice: ConflictChoice) => Promise<ConflictItem | void>;
  recount: () => Promise<void>;
  setProfile: (p: OrganisationProfile) => void;
  setAvisParametres: (t: string) => void;
  /** A conflict was settled on this device (the LAN sharing forgets the one it kept). */
  afterResolution?: (item: ConflictItem) => Promise<void> | void;
}

export function useExchanges(): Exchanges {
  const [backup, setBackup] = useState<OpenBackupDialog | null>(null);
  const [teamNotice, setTeamNotice] = useState('');
  const file = useConflictQueue();
  const closeBackup = useCallback(() => setBackup(null), []);
  const state = useRef({ sauvegarde: backup, conflits: file.file });
  state.current = { sauvegarde: backup, conflits: file.file };
  const { reporter: report } = file;
  const back = useMemo(
    () => ({
      backupOpen: () => state.current.sauvegarde !== null,
      closeBackup,
      pendingConflicts: () => state.current.conflits.length > 0,
      clearConflicts: report,
    }),
    [closeBackup, report],
  );
  return {
    retour: back,
    sauvegarde: backup,
    ouvrirSauvegarde: setBackup,
    fermerSauvegarde: closeBackup,
    conflits: file.file,
    addConflicts: file.ajouter,
    retirerConflit: file.retirer,
    remplacerConflit: file.remplacer,
    clearConflicts: file.reporter,
    avisEquipe: teamNotice,
    setAvisEquipe: setTeamNotice,
  };
}

const userOf = (account: Account | null) => account?.identifiant || 'proprietaire';

/** The two dialogs, drawn over the working shell. */
export function ExchangeLayers({
  echanges: exchanges,
  profile,
  context,
}: {
  echanges: Exchanges;
  profile: OrganisationProfile;
  context: ExchangesContext;
}) {
  const { account, recount, setProfile, setAvisParametres: setSettingsNotice, afterResolution, resolveWifi } = context;
  const { setAvisEquipe: setTeamNotice } = exchanges;

  const resolveConflict = useCallback(
    async (item: ConflictItem, choice: ConflictChoice) => {
      // A LAN conflict is settled with the owner's server only, never in this
      // browser's own tables: without a session it stays for the next one.
      if (item.source === 'wifi') {
        if (!resolveWifi)
          throw new Error("Session Wi-Fi non active : reconnectez-vous à l'équipe pour résoudre ce conflit.");
        return resolveWifi({ ...item, source: 'wifi' }, choice);
      }
      const r = await resolveConflictLocally(item, choice, userOf(account));
      if (!r.done) return r.item;
      await afterResolution?.(item);
      setTeamNotice(r.avis);
    },
    [account, setTeamNotice, afterResolution, resolveWifi],
  );

  const restored = useCallback(
    async (r: RestoreResult) => {
      if (r.structure) setProfile(mergeProfile(r.structure));
      await recount();
      setSettingsNotice(restoreNotice(r));
    },
    [recount, setProfile, setSettingsNotice],
  );

  return (
    <>
      {exchanges.sauvegarde && (
        <BackupDialog
          // A new dialog (new phrase fields) for every opening.
          key={`${exchanges.sauvegarde.mode}-${exchanges.sauvegarde.contenu?.length ?? 0}`}
          dialogue={exchanges.sauvegarde}
          profil={profile}
          utilisateur={userOf(account)}
          fermer={exchanges.fermerSauvegarde}
          exporte={setSettingsNotice}
          restaure={restored}
        />
      )}
      <ConflictDialog
        file={exchanges.conflits}
        resoudre={resolveConflict}
        retirer={exchanges.retirerConflit}
        remplacer={exchanges.remplacerConflit}
        reporter={exchanges.clearConflicts}
      />
    </>
  );
}
