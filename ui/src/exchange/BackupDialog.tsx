// The encrypted backup: the two buttons of the settings card and the dialog
// that asks for the phrase. Exporting asks for the phrase twice, because a
// mistyped phrase would make the file impossible to open; restoring asks once.
import { useEffect, useRef, useState } from 'react';
import type { RestoreResult } from '../data/recordStore';
import { useFocusTrap } from '../components/Dialogs';
import { Icon } from '../components/Icon';
import { createBackupFile, phraseLength, PHRASE_MIN_CHARS, restoreBackupFile } from './backup';
import { saveFile } from '../host/saveFile';
import { readFileBytes } from './readFile';
import { FilePicker } from '../components/FilePicker';
import { LabelledField } from '../components/LabelledField';
import './exchange.css';

export type BackupMode = 'export' | 'import';

/** An open backup dialog: its mode and, when restoring, the chosen file's bytes. */
export interface OpenBackupDialog {
  mode: BackupMode;
  contenu?: Uint8Array;
}

export const ERROR_DIALOG_PHRASE = 'La phrase secrète doit contenir au moins 6 caractères.';
export const ERROR_CONFIRMATION = 'Les deux phrases secrètes ne sont pas identiques.';
export const ERROR_RESTORE = 'Phrase secrète incorrecte ou fichier de sauvegarde invalide.';
export const ERROR_BACKUP = 'Échec de la sauvegarde.';

export function backupCreatedNotice(ok: boolean, message: string): string {
  return ok ? `Sauvegarde chiffrée AES-256-GCM créée. ${message}` : message;
}

export function restoreNotice(r: RestoreResult): string {
  return `Sauvegarde restaurée : ${r.tablesRestored} module(s), ${r.recordsRestored} fiche(s).`;
}

/** The two buttons; the restore button opens the file picker first. */
export function BackupButtons({ ouvrir }: { ouvrir: (d: OpenBackupDialog) => void }) {
  return (
    <>
      <button type="button" className="kovari-bouton" onClick={() => ouvrir({ mode: 'export' })}>
        <Icon name="cadenas" size={16} />
        Exporter sauvegarde AES-256-GCM
      </button>
      <FilePicker
        accept="application/json,.json"
        label="Restaurer sauvegarde"
        onFile={(file) => {
          void readFileBytes(file).then(
            (contenu) => ouvrir({ mode: 'import', contenu }),
            // An unreadable file still opens the dialog: restoring it reports the file as invalid.
            () => ouvrir({ mode: 'import', contenu: new Uint8Array(0) }),
          );
        }}
      >
        <Icon name="importer" size={16} />
        Restaurer sauvegarde
      </FilePicker>
    </>
  );
}

export interface BackupDialogProps {
  dialogue: OpenBackupDialog;
  /** The organisation profile in use, written into the backup. */
  profil: object;
  utilisateur: string;
  /** The save-file operation; tests hand in their own. */
  enregistrer?: typeof saveFile;
  fermer: () => void;
  /** After an export: the notice for the settings screen. */
  exporte: (avis: string) => void;
  /** After the store was restored: the caller refreshes the profile and the counts. */
  restaure: (r: RestoreResult) => Promise<void>;
}

export function BackupDialog({
  dialogue,
  profil,
  utilisateur,
  enregistrer = saveFile,
  fermer,
  exporte,
  restaure,
}: BackupDialogProps) {
  const exporter = dialogue.mode === 'export';
  const [phrase, setPhrase] = useState('');
  const [confirmation, setConfirmation] = useState('');
  const [erreur, setErreur] = useState('');
  const [occupe, setOccupe] = useState(false);
  const champ = useRef<HTMLInputElement>(null);
  const boite = useRef<HTMLFormElement>(null);
  // Escape closes the dialog unless it is encrypting or restoring; the phrase field takes the focus.
  useFocusTrap(boite, occupe ? undefined : fermer, { focusFirstButton: false });

  useEffect(() => {
    champ.current?.focus();
  }, []);

  const saisir = (set: (v: string) => void) => (e: React.ChangeEvent<HTMLInputElement>) => {
    set(e.target.value);
    setErreur('');
  };

  const valider = async () => {
    if (phraseLength(phrase) < PHRASE_MIN_CHARS) {
      setErreur(ERROR_DIALOG_PHRASE);
      return;
    }
    if (exporter && confirmation !== phrase) {
      setErreur(ERROR_CONFIRMATION);
      return;
    }
    setOccupe(true);
    try {
      if (exporter) {
        let avis: string;
        try {
          const f = await createBackupFile(profil, phrase);
          const r = await enregistrer(f.nomFichier, f.typeMime, f.contenu, false);
          avis = backupCreatedNotice(r.ok, r.message);
        } catch (error) {
          setErreur((error instanceof Error && error.message) || ERROR_BACKUP);
          return;
        }
        fermer();
        exporte(avis);
      } else {
        try {
          const r = await restoreBackupFile(dialogue.contenu ?? new Uint8Array(0), phrase, utilisateur);
          await restaure(r);
        } catch {
          setErreur(ERROR_RESTORE);
          return;
        }
        fermer();
      }
    } finally {
      setOccupe(false);
    }
  };

  return (
    <div className="kovari-voile">
      <form
        ref={boite}
        className="kovari-dialogue kovari-dialogue-sauvegarde"
        role="dialog"
        aria-modal="true"
        aria-label="Sauvegarde chiffrée AES-256-GCM"
        onSubmit={(e) => {
          e.preventDefault();
          if (!occupe) void valider();
        }}
      >
        <h2 className="kovari-dialogue-titre">
          {exporter ? 'Exporter une sauvegarde chiffrée' : 'Restaurer une sauvegarde chiffrée'}
        </h2>
        <div className="kovari-dialogue-corps">
          <p>
            Chiffrement local AES-256-GCM (PBKDF2 600 000 itérations). Conservez soigneusement cette phrase secrète.
          </p>
          <LabelledField id="sauvegarde-phrase" label="Phrase secrète" required>
            <input
              ref={champ}
              type="password"
              autoComplete={exporter ? 'new-password' : 'current-password'}
              placeholder="6 caractères minimum"
              value={phrase}
              onChange={saisir(setPhrase)}
            />
          </LabelledField>
          {exporter && (
            <LabelledField id="sauvegarde-confirmation" label="Confirmer la phrase secrète" required>
              <input
                type="password"
                autoComplete="new-password"
                placeholder="Retapez la même phrase"
                value={confirmation}
                onChange={saisir(setConfirmation)}
              />
            </LabelledField>
          )}
          {erreur && (
            <p className="kovari-alerte" role="alert">
              {erreur}
            </p>
          )}
        </div>
        <div className="kovari-dialogue-actions">
          <button type="button" className="kovari-bouton" disabled={occupe} onClick={fermer}>
            Annuler
          </button>
          <button type="submit" className="kovari-bouton kovari-bouton-primaire" disabled={occupe}>
            <Icon name={exporter ? 'cadenas' : 'importer'} size={16} />
            {exporter ? 'Chiffrer et enregistrer' : 'Déchiffrer et restaurer'}
          </button>
        </div>
      </form>
    </div>
  );
}
