// On a repair ticket's sheet: its warranty, and "Prévenir le client", which
// offers the message fitting the ticket's status, lets the user adjust it, and
// opens WhatsApp (or an SMS on a phone) addressed to the customer's number
// found on the ticket. Each message sent leaves one journal entry.
import { useMemo, useState } from 'react';
import type { RecordValues } from '../data/catalogue';
import {
  CUSTOMER_MESSAGE_ACTION,
  customerPhone,
  fillMessage,
  fittingMessage,
  messageJournalDetails,
  messageTemplates,
  smsTo,
  whatsappTo,
  type MessageKey,
} from '../data/customerMessages';
import { COLLECTED_STATUS, uncollectedThreshold } from '../data/dayFigures';
import { appendJournal } from '../data/journal';
import type { OrganisationProfile } from '../data/profile';
import { warrantyOf, warrantySentence } from '../data/warranty';
import { openExternalLink } from '../host/saveFile';
import { Dialog } from '../components/Dialogs';

export interface NotifyCustomerProps {
  ticket: RecordValues;
  table: string;
  profil: OrganisationProfile;
  /** Phone layout: the SMS link is offered too. */
  telephone: boolean;
  /** Who sends it; no journal on a collaborator's device nor for a training record. */
  utilisateur: string;
  journaliser: boolean;
  avis: (texte: string) => void;
}

/** The sheet's warranty line, when the ticket carries one or is withdrawn. */
export function WarrantyLine({ ticket }: { ticket: RecordValues }) {
  const w = warrantyOf(ticket, new Date());
  if (!w && String(ticket.statut ?? '') !== COLLECTED_STATUS) return null;
  return (
    <p className={`kovari-garantie-fiche${w?.covered ? ' kovari-garantie-active' : ''}`} data-testid="garantie-fiche">
      {warrantySentence(ticket, new Date())}
    </p>
  );
}

export function NotifyCustomer({
  ticket,
  table,
  profil,
  telephone,
  utilisateur,
  journaliser,
  avis,
}: NotifyCustomerProps) {
  const [ouvert, setOuvert] = useState(false);
  const modeles = useMemo(() => messageTemplates(profil as unknown as Record<string, unknown>), [profil]);
  const [cle, setCle] = useState<MessageKey>('recu');
  const [texte, setTexte] = useState('');
  const numero = customerPhone(ticket, profil.paysCode);

  const choisir = (k: MessageKey) => {
    setCle(k);
    setTexte(fillMessage(modeles.find((m) => m.cle === k)?.texte ?? '', ticket, profil));
  };

  const open = () => {
    choisir(fittingMessage(ticket, new Date(), uncollectedThreshold(profil as unknown as Record<string, unknown>)));
    setOuvert(true);
  };

  const envoyer = async (canal: 'whatsapp' | 'sms') => {
    const lien = canal === 'whatsapp' ? whatsappTo(numero, texte) : smsTo(numero, texte);
    setOuvert(false);
    if (canal === 'sms') window.location.href = lien;
    else await openExternalLink(lien);
    if (journaliser) {
      try {
        await appendJournal(
          utilisateur || 'proprietaire',
          CUSTOMER_MESSAGE_ACTION,
          `${table}:${String(ticket.id ?? '')}`,
          messageJournalDetails(cle, canal, numero !== null),
        );
      } catch {
        avis("Message préparé, mais le journal n'a pas pu être écrit.");
        return;
      }
    }
    avis(canal === 'whatsapp' ? 'WhatsApp ouvert avec le message pour le client.' : 'SMS préparé pour le client.');
  };

  return (
    <>
      <button type="button" className="kovari-bouton" onClick={open}>
        Prévenir le client
      </button>
      {ouvert && (
        <Dialog
          title="Prévenir le client"
          actions={
            <>
              <button type="button" className="kovari-bouton" onClick={() => setOuvert(false)}>
                Annuler
              </button>
              {telephone && (
                <button
                  type="button"
                  className="kovari-bouton"
                  disabled={!texte.trim()}
                  onClick={() => void envoyer('sms')}
                >
                  Envoyer par SMS
                </button>
              )}
              <button
                type="button"
                className="kovari-bouton kovari-bouton-primaire"
                disabled={!texte.trim()}
                onClick={() => void envoyer('whatsapp')}
              >
                Ouvrir WhatsApp
              </button>
            </>
          }
        >
          <label className="kovari-champ-message">
            <span>Message</span>
            <select value={cle} onChange={(e) => choisir(e.target.value as MessageKey)}>
              {modeles.map((m) => (
                <option key={m.cle} value={m.cle}>
                  {m.nom}
                </option>
              ))}
            </select>
          </label>
          <label className="kovari-champ-message">
            <span>Texte envoyé</span>
            <textarea rows={6} value={texte} onChange={(e) => setTexte(e.target.value)} />
          </label>
          <p className="kovari-texte-discret" data-testid="destinataire">
            {numero
              ? `Destinataire : +${numero} (numéro inscrit sur la fiche).`
              : 'Aucun numéro sur la fiche : WhatsApp vous laissera choisir le contact.'}
          </p>
        </Dialog>
      )}
    </>
  );
}
