/**
 * Warranty of a repair ticket. When a ticket reaches "Retiré, Garanti & Soldé"
 * its warranty days (typed in the observations as "garantie 30 jours", else the
 * days of the matching rate-table entry) and its start and end dates are kept
 * on the ticket as extra members; the day it became ready is kept the same way.
 * Plain functions: the save calls {@link ticketTracking} on the form's values.
 */
import type { RecordValues } from './catalogue';
import {
  amountOf,
  CLE_DATE_PRET,
  dayOf,
  dayOfDate,
  dayText,
  STATUT_PRET,
  STATUT_RETIRE,
  type DayNumber,
} from './dayFigures';

/** Extra members of a ticket. */
export const CLE_GARANTIE_JOURS = 'garantie_jours';
export const CLE_GARANTIE_DEBUT = 'garantie_debut';
export const CLE_GARANTIE_FIN = 'garantie_fin';

const text = (v: unknown) => (v === undefined || v === null ? '' : String(v));

/** Lower case without accents, for comparisons. */
export function fold(s: string): string {
  return s
    .normalize('NFD')
    .replace(/[\u0300-\u036f]/g, '')
    .toLowerCase();
}

/** Days typed in a text: "garantie 30 jours", "garantie : 45 j", "garantie de 3 mois" (a month is 30 days). */
export function typedWarrantyDays(observations: unknown): number | null {
  const m = /garantie\s*(?:atelier\s*)?(?::|de)?\s*(\d{1,4})\s*(jours?|j\b|mois)/i.exec(fold(text(observations)));
  if (!m) return null;
  const n = Number(m[1]) * (m[2] === 'mois' ? 30 : 1);
  return n > 0 ? n : null;
}

/** The first word of the appliance choice, shortened to a stem that the rate categories share ("televi", "refrig"). */
function applianceStem(appareil: unknown): string {
  const word =
    fold(text(appareil))
      .split(/[^a-z]+/)
      .find((w) => w.length >= 3) ?? '';
  return word.slice(0, 6);
}

export interface RateMatch {
  jours: number;
  code: string;
}

/**
 * The rate-table entry that matches a ticket: not archived, a positive warranty,
 * and a customer price equal to the ticket's repair price; among several, the
 * one whose category or designation names the ticket's appliance, then the
 * first by code.
 */
export function matchingRate(ticket: RecordValues, rates: readonly RecordValues[]): RateMatch | null {
  const prix = amountOf(ticket.prix_unitaire);
  if (prix <= 0) return null;
  const candidates = rates
    .filter((r) => r.est_formation !== true && text(r.statut) !== 'Archivé')
    .filter((r) => amountOf(r.prix_unitaire) === prix && Math.trunc(amountOf(r.garantie_jours)) > 0)
    .sort((a, b) => text(a.code_forfait).localeCompare(text(b.code_forfait)));
  if (candidates.length === 0) return null;
  const stem = applianceStem(ticket.appareil_modele);
  const named = stem
    ? candidates.find((r) => fold(`${text(r.categorie)} ${text(r.designation)}`).includes(stem))
    : undefined;
  const r = named ?? candidates[0];
  return { jours: Math.trunc(amountOf(r.garantie_jours)), code: text(r.code_forfait) };
}

/** The warranty days of a ticket: typed in its observations, else from the rate table; null when neither. */
export function warrantyDays(ticket: RecordValues, rates: readonly RecordValues[]): number | null {
  return typedWarrantyDays(ticket.observations) ?? matchingRate(ticket, rates)?.jours ?? null;
}

const present = (v: unknown) => v !== undefined && v !== null && text(v) !== '';

/**
 * What a ticket's save adds to the form's values: the day it became ready and,
 * once withdrawn, its warranty. `previous` is the stored ticket (absent for a
 * new one). Dates already kept are not moved by later edits; a ticket sent back
 * to the workshop loses them (empty members: a save never removes a member).
 */
export function ticketTracking(
  values: RecordValues,
  previous: RecordValues | undefined,
  rates: readonly RecordValues[],
  now: Date,
): RecordValues {
  const out: RecordValues = { ...values };
  const statut = text(values.statut);
  const avant = text(previous?.statut);
  const today: DayNumber = dayOfDate(now);
  const readyNow = statut === STATUT_PRET || statut === STATUT_RETIRE;
  const readyBefore = avant === STATUT_PRET || avant === STATUT_RETIRE;

  if (readyNow) {
    const kept = dayOf(previous?.[CLE_DATE_PRET]);
    if (kept !== null) out[CLE_DATE_PRET] = dayText(kept);
    // Seen becoming ready (or created ready): today. A ticket keyed in already withdrawn has no such day.
    else if ((previous && !readyBefore) || (!previous && statut === STATUT_PRET)) out[CLE_DATE_PRET] = dayText(today);
  } else if (present(previous?.[CLE_DATE_PRET])) {
    out[CLE_DATE_PRET] = '';
  }

  const hadWarranty = present(previous?.[CLE_GARANTIE_FIN]);
  if (statut === STATUT_RETIRE) {
    const jours = warrantyDays(values, rates);
    if (jours !== null) {
      const debut = dayOf(previous?.[CLE_GARANTIE_DEBUT]) ?? today;
      out[CLE_GARANTIE_JOURS] = jours;
      out[CLE_GARANTIE_DEBUT] = dayText(debut);
      out[CLE_GARANTIE_FIN] = dayText(debut + jours);
      return out;
    }
  }
  if (hadWarranty) {
    out[CLE_GARANTIE_JOURS] = '';
    out[CLE_GARANTIE_DEBUT] = '';
    out[CLE_GARANTIE_FIN] = '';
  }
  return out;
}

export interface WarrantyState {
  jours: number;
  debut: string;
  fin: string;
  /** Still covered on the day asked (the end day included). */
  couvert: boolean;
  /** Days left, the end day counted; 0 when over. */
  joursRestants: number;
}

/** The warranty kept on a ticket, as of `now`; null when the ticket has none. */
export function warrantyOf(ticket: RecordValues, now: Date): WarrantyState | null {
  const fin = dayOf(ticket[CLE_GARANTIE_FIN]);
  if (fin === null) return null;
  const today = dayOfDate(now);
  const debut = dayOf(ticket[CLE_GARANTIE_DEBUT]);
  return {
    jours: Math.trunc(amountOf(ticket[CLE_GARANTIE_JOURS])),
    debut: debut === null ? '' : dayText(debut),
    fin: dayText(fin),
    couvert: today <= fin,
    joursRestants: Math.max(0, fin - today + 1),
  };
}

/** The sentence of a ticket's warranty, for the sheet, the look-up and messages. */
export function warrantySentence(ticket: RecordValues, now: Date): string {
  const w = warrantyOf(ticket, now);
  if (!w)
    return text(ticket.statut) === STATUT_RETIRE
      ? 'Aucune garantie enregistrée sur ce ticket.'
      : "Pas encore de garantie : le ticket n'est pas retiré.";
  return w.couvert
    ? `Sous garantie (${w.jours} jours) jusqu'au ${w.fin} inclus.`
    : `Garantie terminée depuis le ${w.fin} (${w.jours} jours).`;
}

/** Rows added to a ticket's document when it carries a warranty. */
export function warrantyRows(ticket: RecordValues): [string, string][] {
  if (dayOf(ticket[CLE_GARANTIE_FIN]) === null) return [];
  const debut = text(ticket[CLE_GARANTIE_DEBUT]);
  return [
    ['Garantie atelier', `${text(ticket[CLE_GARANTIE_JOURS])} jours`],
    ['Fin de garantie', `${text(ticket[CLE_GARANTIE_FIN])}${debut ? ` (début ${debut})` : ''}`],
  ];
}

const digitsOf = (s: string) => s.replace(/\D/g, '');

/**
 * "Sous garantie ?": the tickets found by number, customer, telephone or any
 * text of the observations (serial numbers live there). A query of six digits
 * or more also matches telephone numbers written with spaces or dots.
 * Withdrawn tickets come first, newest warranty end first; at most `max`.
 */
export function warrantyLookup(tickets: readonly RecordValues[], query: string, max = 20): RecordValues[] {
  const q = fold(query.trim());
  if (q.length < 2) return [];
  const qDigits = digitsOf(q);
  const found: RecordValues[] = [];
  for (const r of tickets) {
    if (r.est_formation === true) continue;
    const hay = fold(`${text(r.numero_ticket)} ${text(r.nom_client)} ${text(r.observations)} ${text(r.telephone)}`);
    if (
      hay.includes(q) ||
      (qDigits.length >= 6 && qDigits.length >= q.replace(/[\s.+-]/g, '').length && digitsOf(hay).includes(qDigits))
    ) {
      found.push(r);
    }
  }
  const end = (r: RecordValues) => dayOf(r[CLE_GARANTIE_FIN]) ?? -Infinity;
  found.sort((a, b) => end(b) - end(a) || (dayOf(b.date_depot) ?? 0) - (dayOf(a.date_depot) ?? 0));
  return found.slice(0, max);
}
