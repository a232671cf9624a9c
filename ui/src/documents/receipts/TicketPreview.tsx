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
  demande,
  structure,
  avis,
  fermer,
  imprimerDistant,
}: {
  demande: ReceiptRequest;
  structure: OrganisationProfile;
  avis: (texte: string) => void;
  fermer: () => void;
  /** On a collaborator's device: sends the printer job to the owner's PC; gives the notice. */
  imprimerDistant?: (octets: Uint8Array) => Promise<string>;
}) {
  const [largeur, setLargeur] = useState<PaperWidth | undefined>(undefined);
  const [statut, setStatut] = useState('');
  const { doc, reglages } = useMemo(
    () => receiptDocument(demande.type, demande.record, structure, largeur),
    [demande, structure, largeur],
  );
  const papier = reglages.largeurPapier;
  const g = geometry(doc, papier);
  const lancer = async (action: () => Promise<string>) => {
    setStatut('…');
    const texte = await action();
    setStatut(texte);
    avis(texte);
  };
  const thermique = async () => {
    if (imprimerDistant && !hasDesktopHost()) return imprimerDistant(escPosJob(doc, reglages));
    return printThermal(doc, reglages);
  };

  return (
    <Dialog
      title={`${doc.titre} — ${doc.numero || 'sans numéro'}`}
      actions={
        <>
          <button type="button" className="kovari-bouton kovari-bouton-primaire" onClick={() => void lancer(thermique)}>
            <Icon name="imprimer" size={16} />
            Imprimante thermique
          </button>
          <button type="button" className="kovari-bouton" onClick={() => void lancer(() => printPage(doc, papier))}>
            <Icon name="imprimer" size={16} />
            Imprimer (boîte d'impression)
          </button>
          <button
            type="button"
            className="kovari-bouton"
            onClick={() => void lancer(() => exportReceiptPdf(doc, papier))}
          >
            <Icon name="exporter" size={16} />
            Enregistrer PDF
          </button>
          <button type="button" className="kovari-bouton" onClick={fermer}>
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
            aria-checked={papier === l}
            className={`kovari-bouton${papier === l ? ' kovari-bouton-primaire' : ''}`}
            onClick={() => setLargeur(l)}
          >
            {l} mm
          </button>
        ))}
        <span className="kovari-texte-discret">{doc.colonnes} colonnes · taille réelle</span>
      </div>
      <div className="kovari-ticket-scene" data-papier={papier}>
        <style>{receiptStyle(g)}</style>
        <div dangerouslySetInnerHTML={{ __html: receiptBody(doc, papier) }} />
      </div>
      {statut && (
        <p className="kovari-ticket-statut" role="status">
          {statut}
        </p>
      )}
    </Dialog>
  );
}
