/**
 * "Prévenir le client": ready-made messages for the customer of a repair
 * ticket, the text fitting its status filled from the ticket and the shop's
 * profile, sent through a WhatsApp link addressed to the customer's own number
 * (or an `sms:` link on a phone). The shop's texts override the defaults and
 * live in the profile (`messagesClient`). Only numbers found on the ticket are
 * ever used: never the shop's, never the maker's.
 */
import type { RecordValues } from './catalogue';
import { countryByCode } from './countries';
import { amountOf, READY_DATE_KEY, dayOf, READY_STATUS, COLLECTED_STATUS, WORKSHOP_STATUSES } from './dayFigures';
import { moneyText } from './money';
import { WARRANTY_END_KEY, WARRANTY_DAYS_KEY } from './warranty';

export type MessageKey = 'recu' | 'devis' | 'pret' | 'rappel' | 'retire';

export interface MessageTemplate {
  cle: MessageKey;
  /** Name shown in the choice and in settings. */
  nom: string;
  texte: string;
}

/** The default texts, in the order of the ticket's life. */
export const DEFAULT_TEMPLATES: readonly MessageTemplate[] = [
  {
    cle: 'recu',
    nom: 'Appareil reçu / en diagnostic',
    texte:
      'Bonjour {client}, {boutique} a bien reçu votre appareil ({appareil}) sous le ticket {ticket}. Il est en cours de diagnostic, nous vous tenons informé(e). Retrait prévu le {date_retrait}.',
  },
  {
    cle: 'devis',
    nom: 'Devis et montant',
    texte:
      'Bonjour {client}, le devis de votre appareil ({appareil}, ticket {ticket}) est validé : {panne}, {total}. Avance reçue : {avance}. Reste à régler au retrait : {solde}. La réparation est en cours.',
  },
  {
    cle: 'pret',
    nom: 'Prêt au retrait avec le solde',
    texte:
      'Bonjour {client}, votre appareil ({appareil}, ticket {ticket}) est réparé et testé : il est prêt au retrait chez {boutique}. Solde à régler au retrait : {solde}.',
  },
  {
    cle: 'rappel',
    nom: 'Rappel : appareil non retiré',
    texte:
      'Bonjour {client}, votre appareil ({appareil}, ticket {ticket}) est prêt depuis le {date_pret} et vous attend chez {boutique}. Solde à régler : {solde}. Merci de passer le récupérer.',
  },
  {
    cle: 'retire',
    nom: 'Merci et garantie',
    texte:
      "Bonjour {client}, merci de votre confiance. Votre appareil (ticket {ticket}) est garanti {garantie_jours} jours, jusqu'au {garantie_fin}. {boutique}",
  },
];

/** The names that a text may hold, each in braces. */
export const MESSAGE_FIELDS: readonly string[] = [
  'client',
  'ticket',
  'appareil',
  'panne',
  'total',
  'avance',
  'solde',
  'date_depot',
  'date_retrait',
  'date_pret',
  'garantie_jours',
  'garantie_fin',
  'boutique',
];

/** The shop's texts: each default replaced by the profile's own text when it has a non-empty one. */
export function messageTemplates(profile: Readonly<Record<string, unknown>>): MessageTemplate[] {
  const own = profile.messagesClient;
  const texts = own && typeof own === 'object' && !Array.isArray(own) ? (own as Record<string, unknown>) : {};
  return DEFAULT_TEMPLATES.map((m) => {
    const t = texts[m.cle];
    return typeof t === 'string' && t.trim() !== '' ? { ...m, texte: t } : { ...m };
  });
}

/**
 * The text that fits the ticket: received, quote, ready (a reminder once it
 * waits longer than `seuil` days), withdrawn.
 */
export function fittingMessage(ticket: RecordValues, now: Date, threshold: number): MessageKey {
  const status = String(ticket.statut ?? '');
  if (status === COLLECTED_STATUS) return 'retire';
  if (status === READY_STATUS) {
    const since = dayOf(ticket[READY_DATE_KEY]) ?? dayOf(ticket.date_retrait);
    const today = Math.round(Date.UTC(now.getFullYear(), now.getMonth(), now.getDate()) / 86_400_000);
    return since !== null && today - since > threshold ? 'rappel' : 'pret';
  }
  if (status === WORKSHOP_STATUSES[1]) return 'devis';
  return 'recu';
}

const text = (v: unknown) => (v === undefined || v === null ? '' : String(v).trim());

/** The customer's name without what the shop adds in parentheses or a telephone number. */
export function customerName(value: unknown): string {
  return text(value)
    .replace(/\([^)]*\)/g, ' ')
    .replace(/(?:\+|00)?\d[\d\s.-]{6,}\d/g, ' ')
    .replace(/\s+/g, ' ')
    .trim();
}

/** Fills a text: each {name} of {@link MESSAGE_FIELDS} from the ticket and the profile; unknown names stay. */
export function fillMessage(
  template: string,
  ticket: RecordValues,
  profile: { nomOrganisme: string; devise: string },
): string {
  const money = (v: unknown) => moneyText(amountOf(v), profile.devise);
  const orDash = (v: unknown) => text(v) || '—';
  const total = ticket.montant_total ?? amountOf(ticket.quantite) * amountOf(ticket.prix_unitaire);
  const balance = ticket.reste_a_payer ?? Math.max(0, amountOf(total) - amountOf(ticket.montant_verse));
  const values: Record<string, string> = {
    client: customerName(ticket.nom_client) || 'cher client',
    ticket: orDash(ticket.numero_ticket),
    appareil: orDash(ticket.appareil_modele),
    panne: orDash(ticket.panne_constatee),
    total: money(total),
    avance: money(ticket.montant_verse),
    solde: money(balance),
    date_depot: orDash(ticket.date_depot),
    date_retrait: orDash(ticket.date_retrait),
    date_pret: orDash(ticket[READY_DATE_KEY]),
    garantie_jours: orDash(ticket[WARRANTY_DAYS_KEY]),
    garantie_fin: orDash(ticket[WARRANTY_END_KEY]),
    boutique: text(profile.nomOrganisme),
  };
  return template.replace(/\{([a-z_]+)\}/g, (all, name: string) => (name in values ? values[name] : all));
}

// Countries whose national numbers carry a trunk "0" that the international form drops.
const TRUNK_ZERO = new Set(['CD']);

/** A written number as international digits (no "+"), with the shop's country code for a national number; null when unusable. */
export function internationalDigits(written: string, countryCode: string): string | null {
  const t = written.trim();
  let digits: string;
  if (t.startsWith('+')) digits = t.slice(1).replace(/\D/g, '');
  else if (t.startsWith('00')) digits = t.slice(2).replace(/\D/g, '');
  else {
    let national = t.replace(/\D/g, '');
    if (TRUNK_ZERO.has(countryCode) && national.startsWith('0')) national = national.slice(1);
    digits = countryByCode(countryCode).dialCode.replace(/\D/g, '') + national;
  }
  return digits.length >= 8 && digits.length <= 15 ? digits : null;
}

const NUMBER = /(?:\+|00)?\d(?:[\s.-]?\d){7,14}/g;
// In the observations a number counts only when written internationally or announced as a telephone.
const ANNOUNCED = /(t[eé]l(?:[eé]phone)?|whatsapp|portable|contact|cel+)[\s:.]*$/i;

/**
 * The customer's own number on the ticket: a `telephone` member, else a number
 * in the customer's name, else a number in the observations written with "+" or
 * "00" or announced ("Tél.", "WhatsApp"...) — serial numbers are not numbers to call.
 */
export function customerPhone(ticket: RecordValues, countryCode: string): string | null {
  const direct = text(ticket.telephone);
  if (direct) {
    const d = internationalDigits(direct, countryCode);
    if (d) return d;
  }
  for (const m of text(ticket.nom_client).matchAll(NUMBER)) {
    const d = internationalDigits(m[0], countryCode);
    if (d) return d;
  }
  const obs = text(ticket.observations);
  for (const m of obs.matchAll(NUMBER)) {
    const before = obs.slice(Math.max(0, (m.index ?? 0) - 16), m.index);
    if (!/^(\+|00)/.test(m[0]) && !ANNOUNCED.test(before)) continue;
    const d = internationalDigits(m[0], countryCode);
    if (d) return d;
  }
  return null;
}

/** WhatsApp click-to-chat: to the number when there is one, else WhatsApp asks whom to send it to. */
export function whatsappTo(digits: string | null, message: string): string {
  return `https://wa.me/${digits ?? ''}?text=${encodeURIComponent(message)}`;
}

/** An `sms:` link with the message as body. */
export function smsTo(digits: string | null, message: string): string {
  return `sms:${digits ? `+${digits}` : ''}?body=${encodeURIComponent(message)}`;
}

/** Journal action of a customer message, and its details. */
export const CUSTOMER_MESSAGE_ACTION = 'MESSAGE_CLIENT';
export function messageJournalDetails(key: MessageKey, channel: 'whatsapp' | 'sms', withNumber: boolean): string {
  return `modele=${key};canal=${channel};destinataire=${withNumber ? 'numero_fiche' : 'a_choisir'}`;
}
