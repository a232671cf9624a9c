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
import { amountOf, CLE_DATE_PRET, dayOf, STATUT_PRET, STATUT_RETIRE, STATUTS_EN_ATELIER } from './dayFigures';
import { moneyText } from './money';
import { CLE_GARANTIE_FIN, CLE_GARANTIE_JOURS } from './warranty';

export type MessageKey = 'recu' | 'devis' | 'pret' | 'rappel' | 'retire';

export interface MessageTemplate {
  cle: MessageKey;
  /** Name shown in the choice and in settings. */
  nom: string;
  texte: string;
}

/** The default texts, in the order of the ticket's life. */
export const MODELES_DEFAUT: readonly MessageTemplate[] = [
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
export const CHAMPS_MESSAGE: readonly string[] = [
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
export function messageTemplates(profil: Readonly<Record<string, unknown>>): MessageTemplate[] {
  const own = profil.messagesClient;
  const texts = own && typeof own === 'object' && !Array.isArray(own) ? (own as Record<string, unknown>) : {};
  return MODELES_DEFAUT.map((m) => {
    const t = texts[m.cle];
    return typeof t === 'string' && t.trim() !== '' ? { ...m, texte: t } : { ...m };
  });
}

/**
 * The text that fits the ticket: received, quote, ready (a reminder once it
 * waits longer than `seuil` days), withdrawn.
 */
export function fittingMessage(ticket: RecordValues, now: Date, seuil: number): MessageKey {
  const statut = String(ticket.statut ?? '');
  if (statut === STATUT_RETIRE) return 'retire';
  if (statut === STATUT_PRET) {
    const depuis = dayOf(ticket[CLE_DATE_PRET]) ?? dayOf(ticket.date_retrait);
    const today = Math.round(Date.UTC(now.getFullYear(), now.getMonth(), now.getDate()) / 86_400_000);
    return depuis !== null && today - depuis > seuil ? 'rappel' : 'pret';
  }
  if (statut === STATUTS_EN_ATELIER[1]) return 'devis';
  return 'recu';
}

const text = (v: unknown) => (v === undefined || v === null ? '' : String(v).trim());

/** The customer's name without what the shop adds in parentheses or a telephone number. */
export function customerName(nomClient: unknown): string {
  return text(nomClient)
    .replace(/\([^)]*\)/g, ' ')
    .replace(/(?:\+|00)?\d[\d\s.-]{6,}\d/g, ' ')
    .replace(/\s+/g, ' ')
    .trim();
}

/** Fills a text: each {name} of {@link CHAMPS_MESSAGE} from the ticket and the profile; unknown names stay. */
export function fillMessage(
  template: string,
  ticket: RecordValues,
  profil: { nomOrganisme: string; devise: string },
): string {
  const money = (v: unknown) => moneyText(amountOf(v), profil.devise);
  const orDash = (v: unknown) => text(v) || '—';
  const total = ticket.montant_total ?? amountOf(ticket.quantite) * amountOf(ticket.prix_unitaire);
  const solde = ticket.reste_a_payer ?? Math.max(0, amountOf(total) - amountOf(ticket.montant_verse));
  const values: Record<string, string> = {
    client: customerName(ticket.nom_client) || 'cher client',
    ticket: orDash(ticket.numero_ticket),
    appareil: orDash(ticket.appareil_modele),
    panne: orDash(ticket.panne_constatee),
    total: money(total),
    avance: money(ticket.montant_verse),
    solde: money(solde),
    date_depot: orDash(ticket.date_depot),
    date_retrait: orDash(ticket.date_retrait),
    date_pret: orDash(ticket[CLE_DATE_PRET]),
    garantie_jours: orDash(ticket[CLE_GARANTIE_JOURS]),
    garantie_fin: orDash(ticket[CLE_GARANTIE_FIN]),
    boutique: text(profil.nomOrganisme),
  };
  return template.replace(/\{([a-z_]+)\}/g, (all, name: string) => (name in values ? values[name] : all));
}

// Countries whose national numbers carry a trunk "0" that the international form drops.
const TRUNK_ZERO = new Set(['CD']);

/** A written number as international digits (no "+"), with the shop's country code for a national number; null when unusable. */
export function internationalDigits(written: string, paysCode: string): string | null {
  const t = written.trim();
  let digits: string;
  if (t.startsWith('+')) digits = t.slice(1).replace(/\D/g, '');
  else if (t.startsWith('00')) digits = t.slice(2).replace(/\D/g, '');
  else {
    let national = t.replace(/\D/g, '');
    if (TRUNK_ZERO.has(paysCode) && national.startsWith('0')) national = national.slice(1);
    digits = countryByCode(paysCode).indicatif.replace(/\D/g, '') + national;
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
export function customerPhone(ticket: RecordValues, paysCode: string): string | null {
  const direct = text(ticket.telephone);
  if (direct) {
    const d = internationalDigits(direct, paysCode);
    if (d) return d;
  }
  for (const m of text(ticket.nom_client).matchAll(NUMBER)) {
    const d = internationalDigits(m[0], paysCode);
    if (d) return d;
  }
  const obs = text(ticket.observations);
  for (const m of obs.matchAll(NUMBER)) {
    const before = obs.slice(Math.max(0, (m.index ?? 0) - 16), m.index);
    if (!/^(\+|00)/.test(m[0]) && !ANNOUNCED.test(before)) continue;
    const d = internationalDigits(m[0], paysCode);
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
export const ACTION_MESSAGE_CLIENT = 'MESSAGE_CLIENT';
export function messageJournalDetails(cle: MessageKey, canal: 'whatsapp' | 'sms', avecNumero: boolean): string {
  return `modele=${cle};canal=${canal};destinataire=${avecNumero ? 'numero_fiche' : 'a_choisir'}`;
}
