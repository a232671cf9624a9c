// The on-screen preview of a certificate or of the diploma, and its saving as
// a one-page A4 PDF.
import { useRef, useState } from 'react';
import { MAKER_WORD, MANAGER_NAME, MAKER_SLOGAN, SUPPORT_PHONE, MANAGER_TITLE } from '../data/identity';
import { MAKER_STAMP, MAKER_LOGO, SIGNATURE_MANAGER } from '../data/makerImages';
import { useFocusTrap } from '../components/Dialogs';
import { Icon } from '../components/Icon';
import { previewStatement, pdfHeader, madeAt, previewTitle, type CompleteTitleRequest } from './titles';
import { saveTitlePdf } from './trainingStore';

export function TitlePreview({
  demande,
  fermer,
  signaler,
}: {
  demande: CompleteTitleRequest;
  fermer: () => void;
  /** The save's message, shown by the training screen. */
  signaler: (message: string) => void;
}) {
  const [enCours, setEnCours] = useState(false);
  const [message, setMessage] = useState('');
  const boite = useRef<HTMLDivElement>(null);
  useFocusTrap(boite, fermer);

  const telecharger = async () => {
    setEnCours(true);
    try {
      const r = await saveTitlePdf(demande);
      const texte = r.message || 'Titre PDF généré.';
      setMessage(texte);
      signaler(texte);
    } finally {
      setEnCours(false);
    }
  };

  return (
    <div className="kovari-voile">
      <div
        className="kovari-dialogue kovari-titre-apercu"
        role="dialog"
        aria-modal="true"
        aria-label="Titre officiel KOVARI"
        ref={boite}
      >
        <div className="kovari-titre-apercu-tete">
          <h2 className="kovari-dialogue-titre">{previewTitle(demande.typeTitre)}</h2>
          <button type="button" className="kovari-bouton" onClick={fermer}>
            <Icon name="fermer" size={16} />
            Fermer
          </button>
        </div>
        <div className="kovari-titre-feuille" data-testid="feuille-titre">
          <div className="kovari-titre-bande" aria-hidden="true" />
          <div className="kovari-titre-entete">
            <div className="kovari-titre-editeur">
              <strong>{MAKER_WORD}</strong>
              <em>{MAKER_SLOGAN}</em>
              <span>{SUPPORT_PHONE}</span>
            </div>
            <img className="kovari-titre-logo" src={MAKER_LOGO.dataUrl} alt={`Logo ${MAKER_WORD}`} />
            <div className="kovari-titre-mentions">
              <span>
                <strong>Réf. :</strong> {demande.reference}
              </span>
              <span>Réussite : {demande.dateReussite}</span>
              <span>Délivré le : {demande.dateDelivrance}</span>
            </div>
          </div>
          <p className="kovari-titre-intitule">{pdfHeader(demande.typeTitre)}</p>
          <p className="kovari-titre-apprenant">{demande.apprenant}</p>
          <p className="kovari-titre-enonce">{previewStatement(demande)}</p>
          <div className="kovari-titre-signature">
            <span>{madeAt(demande.dateDelivrance)}</span>
            <span className="kovari-titre-pour">POUR {MAKER_WORD}</span>
            <strong>{MANAGER_TITLE}</strong>
            <div className="kovari-titre-images">
              <img
                className="kovari-titre-paraphe"
                src={SIGNATURE_MANAGER.dataUrl}
                alt={`Signature du manager ${MAKER_WORD}`}
              />
              <img className="kovari-titre-cachet" src={MAKER_STAMP.dataUrl} alt={`Cachet ${MAKER_WORD}`} />
            </div>
            <span className="kovari-titre-trait" aria-hidden="true" />
            <strong className="kovari-titre-manager">{MANAGER_NAME}</strong>
          </div>
        </div>
        {message && (
          <p className="kovari-info" role="status">
            {message}
          </p>
        )}
        <div className="kovari-dialogue-actions">
          <button
            type="button"
            className="kovari-bouton kovari-bouton-primaire"
            disabled={enCours}
            onClick={() => void telecharger()}
          >
            <Icon name="exporter" size={16} />
            Télécharger en PDF officiel
          </button>
        </div>
      </div>
    </div>
  );
}
