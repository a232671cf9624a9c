// The preview of a counter document at the real width of the paper roll (CSS
// millimetres), with its print and PDF actions.
import { useMemo, useState } from 'react';
import type { RecordValues } from '../../data/catalogueTypes';
import type { OrganisationProfile } from '../../data/profile';
import { Dialog } from '../../components/Dialogs';
import { Icon } from '../../components/Icon';
import { hasDesktopHost } from '../../host/bridge';
import { escPosJob } from './escpos';
import type { PaperWidth } from '../../data/ticketSettings';
import { receiptDocument, exportReceiptPdf, printPage, printThermal } from './ticketActions';
import type { ReceiptKind } from './ticketDocuments';
import { receiptBody, geometry, receiptStyle } from './ticketPage';
import './tickets.css';

export interface ReceiptRequest {
  type: ReceiptKind;
  record: RecordValues;
}

export function TicketPreview({
  request,
  structure,
  notify,
  onClose,
  printRemote,
}: {
  request: ReceiptRequest;
  structure: OrganisationProfile;
  notify: (text: string) => void;
  onClose: () => void;
  /** On a collaborator's device: sends the printer job to the owner's PC; gives the notice. */
  printRemote?: (bytes: Uint8Array) => Promise<string>;
}) {
  const [width, setWidth] = useState<PaperWidth | undefined>(undefined);
  const [status, setStatus] = useState('');
  const { doc, reglages: settings } = useMemo(
    () => receiptDocument(request.type, request.record, structure, width),
    [request, structure, width],
  );
  const paper = settings.largeurPapier;
  const g = geometry(doc, paper);
  const launch = async (action: () => Promise<string>) => {
    setStatus('…');
    const text = await action();
    setStatus(text);
    notify(text);
  };
  const thermal = async () => {
    if (printRemote && !hasDesktopHost()) return printRemote(escPosJob(doc, settings));
    return printThermal(doc, settings);
  };

  return (
    <Dialog
      title={`${doc.titre} — ${doc.numero || 'sans numéro'}`}
      actions={
        <>
          <button type="button" className="kovari-bouton kovari-bouton-primaire" onClick={() => void launch(thermal)}>
            <Icon name="imprimer" size={16} />
            Imprimante thermique
          </button>
          <button type="button" className="kovari-bouton" onClick={() => void launch(() => printPage(doc, paper))}>
            <Icon name="imprimer" size={16} />
            Imprimer (boîte d'impression)
          </button>
          <button
            type="button"
            className="kovari-bouton"
            onClick={() => void launch(() => exportReceiptPdf(doc, paper))}
          >
            <Icon name="exporter" size={16} />
            Enregistrer PDF
          </button>
          <button type="button" className="kovari-bouton" onClick={onClose}>
            Fermer
          </button>
        </>
      }
    >
      <div className="kovari-ticket-outils" role="radiogroup" aria-label="Largeur du papier">
        {([58, 80] as const).map((l) => (
          <button
            key={l}
            type="button"
            role="radio"
            aria-checked={paper === l}
            className={`kovari-bouton${paper === l ? ' kovari-bouton-primaire' : ''}`}
            onClick={() => setWidth(l)}
          >
            {l} mm
          </button>
        ))}
        <span className="kovari-texte-discret">{doc.colonnes} colonnes · taille réelle</span>
      </div>
      <div className="kovari-ticket-scene" data-papier={paper}>
        <style>{receiptStyle(g)}</style>
        <div dangerouslySetInnerHTML={{ __html: receiptBody(doc, paper) }} />
      </div>
      {status && (
        <p className="kovari-ticket-statut" role="status">
          {status}
        </p>
      )}
    </Dialog>
  );
}
