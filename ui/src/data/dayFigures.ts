/**
 * The shop's day at a glance, from the repair tickets and the cash book only:
 * what needs doing, the takings per payment mode, the balance still to collect,
 * tickets per status and how long repairs take. Plain functions over records;
 * statuses, payment modes and amounts are read from the two module definitions.
 */
import { fieldByKey, moduleByTable, statusField, type ModuleDefinition, type RecordValues } from './catalogue';
import { asText } from './values';

const TICKETS = moduleByTable('fiches_reparations') as ModuleDefinition;
const CASH_BOOK = moduleByTable('caisse_electro') as ModuleDefinition;

const ticketStatuses = statusField(TICKETS).options ?? [];
/** "Déposé / En diagnostic", "Devis validé / En réparation": still in the workshop. */
export const WORKSHOP_STATUSES: readonly string[] = ticketStatuses.slice(0, 2);
/** "Testé & Prêt au retrait". */
export const READY_STATUS: string = ticketStatuses[2];
/** "Retiré, Garanti & Soldé". */
export const COLLECTED_STATUS: string = ticketStatuses[3];
/** A value that only arrives from outside (CSV, packets, LAN); left out of every sum, as in the key figures. */
export const CANCELLED_STATUS = 'Annulée';
export const TICKET_STATUSES: readonly string[] = ticketStatuses;

/** The six payment modes of the catalogue, in its order. */
export const MODES: readonly string[] = fieldByKey(CASH_BOOK, 'mode_paiement')?.options ?? [];
/** Bucket of a payment mode that is empty or not one of the six. */
export const OTHER_MODE = 'Autre / non précisé';
/** Bucket of a status that is not one of the four. */
export const OTHER_STATUS = 'Autre statut';

/** Extra member of a ticket: the day it reached "Testé & Prêt au retrait" (JJ/MM/AAAA), kept by the save. */
export const READY_DATE_KEY = 'date_pret';

/** Days since 1970-01-01 of a local calendar date. */
export type DayNumber = number;

const DAY_MS = 86_400_000;

// Registers repeat the same few hundred dates: each text is read once.
const daysRead = new Map<string, DayNumber | null>();

/** "JJ/MM/AAAA" as a day number, or null when it is not a real date. */
export function dayOf(text: unknown): DayNumber | null {
  if (typeof text !== 'string') return null;
  let day = daysRead.get(text);
  if (day === undefined) {
    if (daysRead.size > 50_000) daysRead.clear();
    day = readDay(text);
    daysRead.set(text, day);
  }
  return day;
}

function readDay(text: string): DayNumber | null {
  const m = /^\s*(\d{2})\/(\d{2})\/(\d{4})\s*$/.exec(text);
  if (!m) return null;
  const d = Number(m[1]);
  const mo = Number(m[2]);
  const y = Number(m[3]);
  const t = Date.UTC(y, mo - 1, d);
  const back = new Date(t);
  if (back.getUTCFullYear() !== y || back.getUTCMonth() !== mo - 1 || back.getUTCDate() !== d) return null;
  return Math.round(t / DAY_MS);
}

/** The local calendar day of an instant. */
export function dayOfDate(date: Date): DayNumber {
  return Math.round(Date.UTC(date.getFullYear(), date.getMonth(), date.getDate()) / DAY_MS);
}

/** A day number as "JJ/MM/AAAA". */
export function dayText(day: DayNumber): string {
  const d = new Date(day * DAY_MS);
  const p = (n: number) => String(n).padStart(2, '0');
  return `${p(d.getUTCDate())}/${p(d.getUTCMonth() + 1)}/${d.getUTCFullYear()}`;
}

/** Monday of the week holding the day (weeks start on Monday). */
export function mondayOf(day: DayNumber): DayNumber {
  // 1970-01-01 was a Thursday: day 0 has weekday index 3 counted from Monday.
  return day - ((((day + 3) % 7) + 7) % 7);
}

/** First and last day of the month holding the day. */
export function monthOf(day: DayNumber): { start: DayNumber; end: DayNumber } {
  const d = new Date(day * DAY_MS);
  const y = d.getUTCFullYear();
  const m = d.getUTCMonth();
  return { start: Math.round(Date.UTC(y, m, 1) / DAY_MS), end: Math.round(Date.UTC(y, m + 1, 0) / DAY_MS) };
}

/**
 * An amount as stored or imported: a number, or a text such as "45 000" or
 * "12,5". Anything unreadable counts 0, so one bad cell never blanks a total.
 */
export function amountOf(value: unknown): number {
  if (typeof value === 'number') return Number.isFinite(value) ? value : 0;
  if (typeof value !== 'string') return 0;
  const t = value.replace(/[\s\u00a0\u202f]/g, '').replace(',', '.');
  if (t === '') return 0;
  const n = Number(t);
  return Number.isFinite(n) ? n : 0;
}

const modeOf = (r: RecordValues) => {
  const m = asText(r.mode_paiement).trim();
  return MODES.includes(m) ? m : OTHER_MODE;
};
const isTraining = (r: RecordValues) => r.est_formation === true;

/** The records that count: training records never do. */
export function operational(records: readonly RecordValues[]): RecordValues[] {
  return records.filter((r) => !isTraining(r));
}

// ------------------------------------------------------------------ to do

export type TodoKind = 'non_retire' | 'en_retard' | 'nouveau';

export interface TodoLine {
  type: TodoKind;
  /** Record id: the line opens this ticket. */
  id: string;
  number: string;
  customer: string;
  /** What the line says after the ticket number and the customer. */
  detail: string;
  /** Days counted for the line (waiting, late), 0 for a new deposit. */
  days: number;
}

const plural = (n: number, one: string, many: string) => `${n} ${n > 1 ? many : one}`;

/**
 * The to-do lines: appliances ready and not collected for more than `seuil`
 * days (counted from the day they became ready, else from the planned pick-up
 * date), tickets whose planned pick-up date has passed and that are not ready,
 * and today's new deposits.
 */
export function todoLines(tickets: readonly RecordValues[], today: DayNumber, threshold: number): TodoLine[] {
  const uncollected: TodoLine[] = [];
  const late: TodoLine[] = [];
  const deposited: TodoLine[] = [];
  for (const r of tickets) {
    if (isTraining(r)) continue;
    const status = asText(r.statut);
    const base = {
      id: asText(r.id),
      number: asText(r.numero_ticket) || asText(r.id).slice(0, 8),
      customer: asText(r.nom_client),
    };
    if (status === READY_STATUS) {
      const ready = dayOf(r[READY_DATE_KEY]);
      const since = ready ?? dayOf(r.date_retrait);
      if (since !== null && today - since > threshold) {
        const days = today - since;
        const detail =
          ready !== null
            ? `prêt depuis ${plural(days, 'jour', 'jours')} (${dayText(ready)})`
            : `prêt, retrait prévu le ${dayText(since)} (${plural(days, 'jour', 'jours')})`;
        uncollected.push({ type: 'non_retire', ...base, detail, days });
      }
    } else if (WORKSHOP_STATUSES.includes(status)) {
      const due = dayOf(r.date_retrait);
      if (due !== null && due < today) {
        const days = today - due;
        late.push({
          type: 'en_retard',
          ...base,
          detail: `retrait prévu le ${dayText(due)}, ${plural(days, 'jour', 'jours')} de retard`,
          days,
        });
      }
    }
    if (dayOf(r.date_depot) === today) {
      deposited.push({
        type: 'nouveau',
        ...base,
        detail: `déposé aujourd'hui${status ? ` — ${status}` : ''}`,
        days: 0,
      });
    }
  }
  const byDays = (a: TodoLine, b: TodoLine) => b.days - a.days || a.number.localeCompare(b.number);
  uncollected.sort(byDays);
  late.sort(byDays);
  deposited.sort((a, b) => a.number.localeCompare(b.number));
  return [...uncollected, ...late, ...deposited];
}

// ---------------------------------------------------------------- takings

export interface ModeTakings {
  mode: string;
  /** Cash book inflows of the mode over the period. */
  cashIn: number;
  /** Cash book outflows. */
  cashOut: number;
  /** Advances received on tickets deposited in the period (by deposit date). */
  ticketAdvances: number;
}

export interface PeriodTakings {
  start: DayNumber;
  end: DayNumber;
  /** The six modes in catalogue order, then "Autre / non précisé" when it holds anything. */
  modes: ModeTakings[];
  total: ModeTakings;
}

function emptyTakings(mode: string): ModeTakings {
  return { mode, cashIn: 0, cashOut: 0, ticketAdvances: 0 };
}

/**
 * Takings of a period per payment mode, the cash book and the tickets' advances
 * kept apart: an advance is often also written in the cash book, so the two are
 * shown side by side and never added together.
 */
export function takings(
  tickets: readonly RecordValues[],
  cashBook: readonly RecordValues[],
  start: DayNumber,
  end: DayNumber,
): PeriodTakings {
  return takingsOver(tickets, cashBook, [{ start, end }])[0];
}

/** {@link takings} of several periods at once: each record is read once, whatever the number of periods. */
export function takingsOver(
  tickets: readonly RecordValues[],
  cashBook: readonly RecordValues[],
  periods: readonly { start: DayNumber; end: DayNumber }[],
): PeriodTakings[] {
  const allModes = [...MODES, OTHER_MODE];
  const tables = periods.map(() => new Map<string, ModeTakings>(allModes.map((m) => [m, emptyTakings(m)])));
  const each = (d: DayNumber | null, add: (rows: Map<string, ModeTakings>) => void) => {
    if (d === null) return;
    for (let i = 0; i < periods.length; i++) if (d >= periods[i].start && d <= periods[i].end) add(tables[i]);
  };
  for (const r of cashBook) {
    if (isTraining(r)) continue;
    const mode = modeOf(r);
    const cashIn = amountOf(r.montant_entree);
    const cashOut = amountOf(r.montant_sortie);
    each(dayOf(r.date_operation), (rows) => {
      const row = rows.get(mode)!;
      row.cashIn += cashIn;
      row.cashOut += cashOut;
    });
  }
  for (const r of tickets) {
    if (isTraining(r) || asText(r.statut) === CANCELLED_STATUS) continue;
    const mode = modeOf(r);
    const advance = amountOf(r.montant_verse);
    each(dayOf(r.date_depot), (rows) => {
      rows.get(mode)!.ticketAdvances += advance;
    });
  }
  return periods.map(({ start, end }, i) => {
    const modes = [...tables[i].values()].filter(
      (row) => row.mode !== OTHER_MODE || row.cashIn !== 0 || row.cashOut !== 0 || row.ticketAdvances !== 0,
    );
    const total = emptyTakings('Total');
    for (const row of modes) {
      total.cashIn += row.cashIn;
      total.cashOut += row.cashOut;
      total.ticketAdvances += row.ticketAdvances;
    }
    return { start, end, modes, total };
  });
}

// ----------------------------------------------------------------- repairs

/** The balance still to collect at pick-up: open tickets (not withdrawn, not cancelled). */
export function balanceToCollect(tickets: readonly RecordValues[]): { amount: number; tickets: number } {
  let amount = 0;
  let n = 0;
  for (const r of tickets) {
    if (isTraining(r)) continue;
    const status = asText(r.statut);
    if (status === COLLECTED_STATUS || status === CANCELLED_STATUS) continue;
    // The stored balance when there is one; else the ticket's total less its advance, amounts read as above.
    const stored = r.reste_a_payer;
    const balance =
      stored === undefined || stored === null || stored === ''
        ? Math.max(0, amountOf(r.quantite) * amountOf(r.prix_unitaire) - amountOf(r.montant_verse))
        : amountOf(stored);
    if (balance > 0) {
      amount += balance;
      n++;
    }
  }
  return { amount, tickets: n };
}

export interface StatusCount {
  status: string;
  count: number;
}

/** Tickets per status now: the four statuses in catalogue order, then any other value in one bucket. */
export function ticketsPerStatus(tickets: readonly RecordValues[]): StatusCount[] {
  const counts = new Map<string, number>(TICKET_STATUSES.map((s) => [s, 0]));
  let others = 0;
  for (const r of tickets) {
    if (isTraining(r)) continue;
    const s = asText(r.statut);
    if (counts.has(s)) counts.set(s, counts.get(s)! + 1);
    else others++;
  }
  const list = [...counts].map(([status, count]) => ({ status, count }));
  if (others > 0) list.push({ status: OTHER_STATUS, count: others });
  return list;
}

/** Median of a list of numbers (mean of the two middle values for an even count), null when empty. */
export function median(values: readonly number[]): number | null {
  if (values.length === 0) return null;
  const s = [...values].sort((a, b) => a - b);
  const mid = s.length >> 1;
  return s.length % 2 === 1 ? s[mid] : (s[mid - 1] + s[mid]) / 2;
}

/**
 * Median days from deposit to "Testé & Prêt au retrait" over the tickets that
 * became ready within the period. Only tickets that carry the day they became
 * ready count: the register keeps no history of statuses otherwise.
 */
export function repairDelay(
  tickets: readonly RecordValues[],
  start: DayNumber,
  end: DayNumber,
): { days: number | null; tickets: number } {
  const delays: number[] = [];
  for (const r of tickets) {
    if (isTraining(r) || asText(r.statut) === CANCELLED_STATUS) continue;
    const ready = dayOf(r[READY_DATE_KEY]);
    const deposit = dayOf(r.date_depot);
    if (ready === null || deposit === null || ready < start || ready > end || ready < deposit) continue;
    delays.push(ready - deposit);
  }
  return { days: median(delays), tickets: delays.length };
}

// ------------------------------------------------------------------ charts

export interface DailyTakings {
  day: DayNumber;
  /** Cash book inflows per mode, in the order of `modes` of {@link takingsPerDay}. */
  perMode: number[];
  total: number;
}

/** Cash book inflows per day and payment mode, every day of the range present. */
export function takingsPerDay(
  cashBook: readonly RecordValues[],
  start: DayNumber,
  end: DayNumber,
): { modes: string[]; days: DailyTakings[] } {
  const modes = [...MODES, OTHER_MODE];
  const days: DailyTakings[] = [];
  for (let d = start; d <= end; d++) days.push({ day: d, perMode: modes.map(() => 0), total: 0 });
  for (const r of cashBook) {
    if (isTraining(r)) continue;
    const d = dayOf(r.date_operation);
    if (d === null || d < start || d > end) continue;
    const v = amountOf(r.montant_entree);
    const row = days[d - start];
    row.perMode[modes.indexOf(modeOf(r))] += v;
    row.total += v;
  }
  // "Autre" stays out of the legend when it holds nothing.
  if (days.every((j) => j.perMode[modes.length - 1] === 0)) {
    modes.pop();
    for (const j of days) j.perMode.pop();
  }
  return { modes, days };
}

/** Deposits per week (by "Date dépôt"), the `semaines` weeks ending with the one holding `aujourdhui`. */
export function depositsPerWeek(
  tickets: readonly RecordValues[],
  today: DayNumber,
  weekCount: number,
): { start: DayNumber; count: number }[] {
  const last = mondayOf(today);
  const first = last - 7 * (weekCount - 1);
  const weeks = Array.from({ length: weekCount }, (_, i) => ({ start: first + 7 * i, count: 0 }));
  for (const r of tickets) {
    if (isTraining(r)) continue;
    const d = dayOf(r.date_depot);
    if (d === null || d < first || d >= last + 7) continue;
    weeks[Math.floor((d - first) / 7)].count++;
  }
  return weeks;
}

// ----------------------------------------------------------------- the day

export interface DayFigures {
  today: DayNumber;
  todo: TodoLine[];
  takings: { day: PeriodTakings; week: PeriodTakings; month: PeriodTakings };
  balance: { amount: number; tickets: number };
  perStatus: StatusCount[];
  /** Over the current month. */
  delay: { days: number | null; tickets: number };
  thirtyDays: { modes: string[]; days: DailyTakings[] };
  weeklyDeposits: { start: DayNumber; count: number }[];
}

/** Uncollected after this many days unless the settings say otherwise. */
export const DEFAULT_UNCOLLECTED_THRESHOLD = 7;

/** Every figure of the dashboard's "Aujourd'hui". */
export function dayFigures(
  tickets: readonly RecordValues[],
  cashBook: readonly RecordValues[],
  now: Date,
  threshold: number = DEFAULT_UNCOLLECTED_THRESHOLD,
): DayFigures {
  const today = dayOfDate(now);
  const week = mondayOf(today);
  const month = monthOf(today);
  const [day, weekTakings, monthTakings] = takingsOver(tickets, cashBook, [
    { start: today, end: today },
    { start: week, end: week + 6 },
    month,
  ]);
  return {
    today,
    todo: todoLines(tickets, today, threshold),
    takings: { day, week: weekTakings, month: monthTakings },
    balance: balanceToCollect(tickets),
    perStatus: ticketsPerStatus(tickets),
    delay: repairDelay(tickets, month.start, month.end),
    thirtyDays: takingsPerDay(cashBook, today - 29, today),
    weeklyDeposits: depositsPerWeek(tickets, today, 8),
  };
}

/** The uncollected threshold of the profile (`joursNonRetire`), else the default; whole days from 1 to 365. */
export function uncollectedThreshold(profile: Readonly<Record<string, unknown>>): number {
  const n = Number(profile.joursNonRetire);
  return Number.isInteger(n) && n >= 1 && n <= 365 ? n : DEFAULT_UNCOLLECTED_THRESHOLD;
}

const MONTHS = [
  'janvier',
  'février',
  'mars',
  'avril',
  'mai',
  'juin',
  'juillet',
  'août',
  'septembre',
  'octobre',
  'novembre',
  'décembre',
];

/** "décembre 2026". */
export function monthName(day: DayNumber): string {
  const d = new Date(day * DAY_MS);
  return `${MONTHS[d.getUTCMonth()]} ${d.getUTCFullYear()}`;
}

export interface MonthReport {
  month: string;
  start: DayNumber;
  end: DayNumber;
  takings: PeriodTakings;
  perDay: { modes: string[]; days: DailyTakings[] };
  balance: { amount: number; tickets: number };
  perStatus: StatusCount[];
  delay: { days: number | null; tickets: number };
  deposits: number;
  todo: TodoLine[];
}

/** The figures of the month that holds `now`: takings, daily chart, statuses, delay, deposits, to-do. */
export function monthReport(
  tickets: readonly RecordValues[],
  cashBook: readonly RecordValues[],
  now: Date,
  threshold: number,
): MonthReport {
  const today = dayOfDate(now);
  const { start, end } = monthOf(today);
  let deposits = 0;
  for (const r of tickets) {
    const d = dayOf(r.date_depot);
    if (!isTraining(r) && d !== null && d >= start && d <= end) deposits++;
  }
  return {
    month: monthName(today),
    start,
    end,
    takings: takings(tickets, cashBook, start, end),
    perDay: takingsPerDay(cashBook, start, end),
    balance: balanceToCollect(tickets),
    perStatus: ticketsPerStatus(tickets),
    delay: repairDelay(tickets, start, end),
    deposits,
    todo: todoLines(tickets, today, threshold),
  };
}
