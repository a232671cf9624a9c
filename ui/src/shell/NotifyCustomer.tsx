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
  profile: OrganisationProfile;
  /** Phone layout: the SMS link is offered too. */
  phone: boolean;
  /** Who sends it; no journal on a collaborator's device nor for a training record. */
  user: string;
  logToJournal: boolean;
  notify: (text: string) => void;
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
  profile,
  phone,
  user,
  logToJournal,
  notify: notice,
}: NotifyCustomerProps) {
  const [opened, setOpened] = useState(false);
  const templates = useMemo(() => messageTemplates(profile as unknown as Record<string, unknown>), [profile]);
  const [key, setKey] = useState<MessageKey>('recu');
  const [text, setText] = useState('');
  const number = customerPhone(ticket, profile.paysCode);

  const choose = (k: MessageKey) => {
    setKey(k);
    setText(fillMessage(templates.find((m) => m.cle === k)?.texte ?? '', ticket, profile));
  };

  const open = () => {
    choose(fittingMessage(ticket, new Date(), uncollectedThreshold(profile as unknown as Record<string, unknown>)));
    setOpened(true);
  };

  const send = async (channel: 'whatsapp' | 'sms') => {
    const link = channel === 'whatsapp' ? whatsappTo(number, text) : smsTo(number, text);
    setOpened(false);
    if (channel === 'sms') window.location.href = link;
    else await openExternalLink(link);
    if (logToJournal) {
      try {
        await appendJournal(
          user || 'proprietaire',
          CUSTOMER_MESSAGE_ACTION,
          `${table}:${String(ticket.id ?? '')}`,
          messageJournalDetails(key, channel, number !== null),
        );
      } catch {
        notice("Message préparé, mais le journal n'a pas pu être écrit.");
        return;
      }
    }
    notice(channel === 'whatsapp' ? 'WhatsApp ouvert avec le message pour le client.' : 'SMS préparé pour le client.');
  };

  return (
    <>
      <button type="button" className="kovari-bouton" onClick={open}>
        Prévenir le client
      </button>
      {opened && (
        <Dialog
          title="Prévenir le client"
          actions={
            <>
              <button type="button" className="kovari-bouton" onClick={() => setOpened(false)}>
                Annuler
              </button>
              {phone && (
                <button
                  type="button"
                  className="kovari-bouton"
                  disabled={!text.trim()}
                  onClick={() => void send('sms')}
                >
                  Envoyer par SMS
                </button>
              )}
              <button
                type="button"
                className="kovari-bouton kovari-bouton-primaire"
                disabled={!text.trim()}
                onClick={() => void send('whatsapp')}
              >
                Ouvrir WhatsApp
              </button>
            </>
          }
        >
          <label className="kovari-champ-message">
            <span>Message</span>
            <select value={key} onChange={(e) => choose(e.target.value as MessageKey)}>
              {templates.map((m) => (
                <option key={m.cle} value={m.cle}>
                  {m.nom}
                </option>
              ))}
            </select>
          </label>
          <label className="kovari-champ-message">
            <span>Texte envoyé</span>
            <textarea rows={6} value={text} onChange={(e) => setText(e.target.value)} />
          </label>
          <p className="kovari-texte-discret" data-testid="destinataire">
            {number
              ? `Destinataire : +${number} (numéro inscrit sur la fiche).`
              : 'Aucun numéro sur la fiche : WhatsApp vous laissera choisir le contact.'}
          </p>
        </Dialog>
      )}
    </>
  );
}
