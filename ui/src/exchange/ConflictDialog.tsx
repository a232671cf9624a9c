// The conflict queue and its dialog. The queue lives in memory in the shell;
// packet imports (and the LAN client) append to it, the dialog always shows
// the first item, and a resolution removes it.
import { useCallback, useRef, useState } from 'react';
import { useFocusTrap } from '../components/Dialogs';
import { Icon } from '../components/Icon';
import {
  NOTICE_CONFLICT_UP_TO_DATE,
  conflictRows,
  conflictTitle,
  moduleLabel,
  queueConflicts,
  recordVersion,
  sourceLabel,
  type ConflictChoice,
  type ConflictItem,
} from './conflicts';
import './exchange.css';

export interface ConflictQueue {
  file: ConflictItem[];
  /** Appends items at the end (packet import, LAN refusals). */
  ajouter: (items: readonly ConflictItem[]) => void;
  /** Removes an item once resolved (only while it is still first). */
  retirer: (item: ConflictItem) => void;
  /** Puts the present sides of an item in its place (its record moved on meanwhile). */
  remplacer: (item: ConflictItem, present: ConflictItem) => void;
  /** "Reporter": empties the whole queue, nothing is written. */
  reporter: () => void;
}

export function useConflictQueue(): ConflictQueue {
  const [file, setFile] = useState<ConflictItem[]>([]);
  const ajouter = useCallback((items: readonly ConflictItem[]) => {
    if (items.length > 0) setFile((q) => queueConflicts(q, items));
  }, []);
  const retirer = useCallback((item: ConflictItem) => {
    setFile((q) => (q[0] === item ? q.slice(1) : q));
  }, []);
  const remplacer = useCallback((item: ConflictItem, present: ConflictItem) => {
    setFile((q) => q.map((x) => (x === item ? present : x)));
  }, []);
  const reporter = useCallback(() => setFile([]), []);
  return { file, ajouter, retirer, remplacer, reporter };
}

export interface ConflictDialogProps {
  file: readonly ConflictItem[];
  /**
   * Writes the chosen version (and reports it); rejects to keep the item first.
   * Resolves with the conflict's present sides when its record moved on since
   * it was raised: nothing was written, and the dialog shows them instead.
   */
  resoudre: (item: ConflictItem, choix: ConflictChoice) => Promise<ConflictItem | void>;
  retirer: (item: ConflictItem) => void;
  remplacer: (item: ConflictItem, present: ConflictItem) => void;
  reporter: () => void;
}

export function ConflictDialog({ file, resoudre, retirer, remplacer, reporter }: ConflictDialogProps) {
  const [occupe, setOccupe] = useState(false);
  const [erreur, setErreur] = useState('');
  const item = file[0];
  const boite = useRef<HTMLDivElement>(null);
  // Escape puts the conflicts off, as "Reporter" does, unless a choice is being written.
  useFocusTrap(boite, occupe ? undefined : reporter, { active: Boolean(item) });
  if (!item) return null;

  const choisir = async (choix: ConflictChoice) => {
    setOccupe(true);
    setErreur('');
    try {
      const present = await resoudre(item, choix);
      if (present) {
        remplacer(item, present);
        setErreur(NOTICE_CONFLICT_UP_TO_DATE);
      } else retirer(item);
    } catch (error) {
      // The item stays first; the buttons become usable again.
      setErreur(`Résolution impossible : ${error instanceof Error ? error.message : String(error)}`);
    } finally {
      setOccupe(false);
    }
  };

  const lignes = conflictRows(item);
  return (
    <div className="kovari-voile">
      <div
        className="kovari-dialogue kovari-dialogue-conflit"
        role="dialog"
        aria-modal="true"
        aria-label="Résolution de conflit de synchronisation"
        ref={boite}
      >
        <div className="kovari-conflit-entete">
          <h2 className="kovari-dialogue-titre">{conflictTitle(file.length)}</h2>
          <button type="button" className="kovari-bouton kovari-bouton-discret" disabled={occupe} onClick={reporter}>
            <Icon name="fermer" size={16} />
            Reporter
          </button>
        </div>
        <p className="kovari-conflit-ligne">
          Module : <strong>{moduleLabel(item.table)}</strong> · Fiche <code>{item.id.slice(0, 12)}</code> ·{' '}
          <span className="kovari-badge-conflit">{sourceLabel(item.source)}</span>
        </p>
        <p className="kovari-dialogue-corps">
          Cette fiche a été modifiée en parallèle sur deux appareils. Comparez les champs ci-dessous et choisissez la
          version à conserver : aucune donnée n'est écrasée silencieusement.
        </p>
        <div className="kovari-conflit-defilement">
          <table className="kovari-conflit-table">
            <colgroup>
              <col className="kovari-conflit-col-champ" />
              <col />
              <col />
            </colgroup>
            <thead>
              <tr>
                <th scope="col">Champ</th>
                <th scope="col">
                  {item.supprime === 'local'
                    ? 'Ma version locale (supprimée)'
                    : `Ma version locale (v${recordVersion(item.local)})`}
                </th>
                <th scope="col">
                  {item.supprime === 'distant'
                    ? 'Version distante / Maître (supprimée)'
                    : `Version distante / Maître (v${recordVersion(item.distant)})`}
                </th>
              </tr>
            </thead>
            <tbody>
              {lignes.map((l) => (
                <tr key={l.champ} className={l.differe ? 'kovari-conflit-differe' : undefined}>
                  <th scope="row">{l.libelle}</th>
                  <td>{l.local}</td>
                  <td>{l.distant}</td>
                </tr>
              ))}
            </tbody>
          </table>
        </div>
        {erreur && (
          <p className="kovari-alerte" role="alert">
            {erreur}
          </p>
        )}
        <div className="kovari-dialogue-actions">
          <button type="button" className="kovari-bouton" disabled={occupe} onClick={() => void choisir('distant')}>
            <Icon name="importer" size={16} />
            Prendre la version distante
          </button>
          <button
            type="button"
            className="kovari-bouton kovari-bouton-primaire"
            disabled={occupe}
            onClick={() => void choisir('local')}
          >
            <Icon name="check" size={16} />
            Garder ma version locale
          </button>
        </div>
      </div>
    </div>
  );
}
