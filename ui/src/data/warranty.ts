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
  READY_DATE_KEY,
  dayOf,
  dayOfDate,
  dayText,
  READY_STATUS,
  COLLECTED_STATUS,
  type DayNumber,
} from './dayFigures';
import { asText } from './values';

/** Extra members of a ticket. */
export const WARRANTY_DAYS_KEY = 'garantie_jours';
export const WARRANTY_START_KEY = 'garantie_debut';
export const WARRANTY_END_KEY = 'garantie_fin';

/** Lower case without accents, for comparisons. */
export function fold(s: string): string {
  return s
    .normalize('NFD')
    .replace(/[\u0300-\u036f]/g, '')
    .toLowerCase();
}

/** Days typed in a text: "garantie 30 jours", "garantie : 45 j", "garantie de 3 mois" (a month is 30 days). */
export function typedWarrantyDays(observations: unknown): number | null {
  const m = /garantie\s*(?:atelier\s*)?(?::|de)?\s*(\d{1,4})\s*(jours?|j\b|mois)/i.exec(fold(asText(observations)));
  if (!m) return null;
  const n = Number(m[1]) * (m[2] === 'mois' ? 30 : 1);
  return n > 0 ? n : null;
}

/** The first word of the appliance choice, shortened to a stem that the rate categories share ("televi", "refrig"). */
function applianceStem(appliance: unknown): string {
  const word =
    fold(asText(appliance))
      .split(/[^a-z]+/)
      .find((w) => w.length >= 3) ?? '';
  return word.slice(0, 6);
}

export interface RateMatch {
  days: number;
  code: string;
}

/**
 * The rate-table entry that matches a ticket: not archived, a positive warranty,
 * and a customer price equal to the ticket's repair price; among several, the
 * one whose category or designation names the ticket's appliance, then the
 * first by code.
 */
export function matchingRate(ticket: RecordValues, rates: readonly RecordValues[]): RateMatch | null {
  const price = amountOf(ticket.prix_unitaire);
  if (price <= 0) return null;
  const candidates = rates
    .filter((r) => r.est_formation !== true && asText(r.statut) !== 'Archivé')
    .filter((r) => amountOf(r.prix_unitaire) === price && Math.trunc(amountOf(r.garantie_jours)) > 0)
    .sort((a, b) => asText(a.code_forfait).localeCompare(asText(b.code_forfait)));
  if (candidates.length === 0) return null;
  const stem = applianceStem(ticket.appareil_modele);
  const named = stem
    ? candidates.find((r) => fold(`${asText(r.categorie)} ${asText(r.designation)}`).includes(stem))
    : undefined;
  const r = named ?? candidates[0];
  return { days: Math.trunc(amountOf(r.garantie_jours)), code: asText(r.code_forfait) };
}

/** The warranty days of a ticket: typed in its observations, else from the rate table; null when neither. */
export function warrantyDays(ticket: RecordValues, rates: readonly RecordValues[]): number | null {
  return typedWarrantyDays(ticket.observations) ?? matchingRate(ticket, rates)?.days ?? null;
}

const present = (v: unknown) => v !== undefined && v !== null && asText(v) !== '';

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
  const status = asText(values.statut);
  const before = asText(previous?.statut);
  const today: DayNumber = dayOfDate(now);
  const readyNow = status === READY_STATUS || status === COLLECTED_STATUS;
  const readyBefore = before === READY_STATUS || before === COLLECTED_STATUS;

  if (readyNow) {
    const kept = dayOf(previous?.[READY_DATE_KEY]);
    if (kept !== null) out[READY_DATE_KEY] = dayText(kept);
    // Seen becoming ready (or created ready): today. A ticket keyed in already withdrawn has no such day.
    else if ((previous && !readyBefore) || (!previous && status === READY_STATUS)) out[READY_DATE_KEY] = dayText(today);
  } else if (present(previous?.[READY_DATE_KEY])) {
    out[READY_DATE_KEY] = '';
  }

  const hadWarranty = present(previous?.[WARRANTY_END_KEY]);
  if (status === COLLECTED_STATUS) {
    const days = warrantyDays(values, rates);
    if (days !== null) {
      const start = dayOf(previous?.[WARRANTY_START_KEY]) ?? today;
      out[WARRANTY_DAYS_KEY] = days;
      out[WARRANTY_START_KEY] = dayText(start);
      out[WARRANTY_END_KEY] = dayText(start + days);
      return out;
    }
  }
  if (hadWarranty) {
    out[WARRANTY_DAYS_KEY] = '';
    out[WARRANTY_START_KEY] = '';
    out[WARRANTY_END_KEY] = '';
  }
  return out;
}

export interface WarrantyState {
  days: number;
  start: string;
  end: string;
  /** Still covered on the day asked (the end day included). */
  covered: boolean;
  /** Days left, the end day counted; 0 when over. */
  daysLeft: number;
}

/** The warranty kept on a ticket, as of `now`; null when the ticket has none. */
export function warrantyOf(ticket: RecordValues, now: Date): WarrantyState | null {
  const end = dayOf(ticket[WARRANTY_END_KEY]);
  if (end === null) return null;
  const today = dayOfDate(now);
  const start = dayOf(ticket[WARRANTY_START_KEY]);
  return {
    days: Math.trunc(amountOf(ticket[WARRANTY_DAYS_KEY])),
    start: start === null ? '' : dayText(start),
    end: dayText(end),
    covered: today <= end,
    daysLeft: Math.max(0, end - today + 1),
  };
}

/** The sentence of a ticket's warranty, for the sheet, the look-up and messages. */
export function warrantySentence(ticket: RecordValues, now: Date): string {
  const w = warrantyOf(ticket, now);
  if (!w)
    return asText(ticket.statut) === COLLECTED_STATUS
      ? 'Aucune garantie enregistrée sur ce ticket.'
      : "Pas encore de garantie : le ticket n'est pas retiré.";
  return w.covered
    ? `Sous garantie (${w.days} jours) jusqu'au ${w.end} inclus.`
    : `Garantie terminée depuis le ${w.end} (${w.days} jours).`;
}

/** Rows added to a ticket's document when it carries a warranty. */
export function warrantyRows(ticket: RecordValues): [string, string][] {
  if (dayOf(ticket[WARRANTY_END_KEY]) === null) return [];
  const start = asText(ticket[WARRANTY_START_KEY]);
  return [
    ['Garantie atelier', `${asText(ticket[WARRANTY_DAYS_KEY])} jours`],
    ['Fin de garantie', `${asText(ticket[WARRANTY_END_KEY])}${start ? ` (début ${start})` : ''}`],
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
    const hay = fold(
      `${asText(r.numero_ticket)} ${asText(r.nom_client)} ${asText(r.observations)} ${asText(r.telephone)}`,
    );
    if (
      hay.includes(q) ||
      (qDigits.length >= 6 && qDigits.length >= q.replace(/[\s.+-]/g, '').length && digitsOf(hay).includes(qDigits))
    ) {
      found.push(r);
    }
  }
  const end = (r: RecordValues) => dayOf(r[WARRANTY_END_KEY]) ?? -Infinity;
  found.sort((a, b) => end(b) - end(a) || (dayOf(b.date_depot) ?? 0) - (dayOf(a.date_depot) ?? 0));
  return found.slice(0, max);
}
