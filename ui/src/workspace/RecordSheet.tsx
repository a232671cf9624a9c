// The record sheet: one record, read-only, every field with its short label.
import { useMemo, type ReactNode } from 'react';
import { isMoneyField, statusField, type ModuleDefinition, type RecordValues } from '../data/catalogue';
import { moneyText } from '../data/money';
import { presentField } from './fieldPresentation';
import { sheetItemFullWidth } from './listView';
import { StatusBadge } from './RecordTable';
import { asText } from '../data/values';

export interface RecordSheetProps {
  module: ModuleDefinition;
  record: RecordValues;
  currency: string;
  canWrite: boolean;
  canDelete: boolean;
  onBack: () => void;
  onEdit: () => void;
  onDelete: () => void;
  onWhatsApp: () => void;
  /** Document tools of the record (orientation, preview, print, PDF). */
  documentTools?: ReactNode;
  notice?: ReactNode;
}

/** "Fiche {objetCentral} — {first list column, or the id's first 8 characters}". */
export function sheetTitle(module: ModuleDefinition, record: RecordValues): string {
  const first = asText(record[module.colonnes[0]]).trim();
  return `Fiche ${module.objetCentral} — ${first || asText(record.id).slice(0, 8)}`;
}

export function RecordSheet(p: RecordSheetProps) {
  const { module, record, currency } = p;
  const statusKey = statusField(module).cle;
  const labels = useMemo(
    () => new Map(module.champs.map((f) => [f.cle, presentField(f, { currency }).shortLabel])),
    [module, currency],
  );
  return (
    <section className="kovari-ecran kovari-ws-fiche" aria-label={sheetTitle(module, record)}>
      <div className="kovari-ws-fiche-entete">
        <h2 className="kovari-ecran-titre">{sheetTitle(module, record)}</h2>
        <p className="kovari-texte-discret">
          Version {asText(record.version_enregistrement) || '1'}{' '}
          {asText(record[statusKey]) && <StatusBadge value={record[statusKey]} />}
        </p>
      </div>
      {p.notice}
      <dl className="kovari-carte kovari-ws-fiche-grille">
        {module.champs.map((f) => {
          const raw = record[f.cle];
          const empty = asText(raw).trim() === '';
          const shown = empty ? '—' : isMoneyField(f) ? moneyText(raw, currency) : asText(raw);
          return (
            <div
              key={f.cle}
              className={
                sheetItemFullWidth(f, shown) ? 'kovari-ws-fiche-item kovari-ws-pleine' : 'kovari-ws-fiche-item'
              }
            >
              <dt title={f.libelle}>{labels.get(f.cle)}</dt>
              <dd>{f.cle === statusKey && !empty ? <StatusBadge value={raw} /> : shown}</dd>
            </div>
          );
        })}
      </dl>
      <div className="kovari-rangee-boutons kovari-ws-fiche-actions">
        <button type="button" className="kovari-bouton" onClick={p.onBack}>
          Retour à la liste
        </button>
        {p.canDelete && (
          <button type="button" className="kovari-bouton kovari-bouton-danger" onClick={p.onDelete}>
            Supprimer
          </button>
        )}
        {p.canWrite && (
          <button type="button" className="kovari-bouton kovari-bouton-primaire" onClick={p.onEdit}>
            Modifier
          </button>
        )}
        <button type="button" className="kovari-bouton" onClick={p.onWhatsApp}>
          WhatsApp
        </button>
        {p.documentTools}
      </div>
    </section>
  );
}
