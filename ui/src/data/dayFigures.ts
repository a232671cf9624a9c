/**
 * The shop's day at a glance, from the repair tickets and the cash book only:
 * what needs doing, the takings per payment mode, the balance still to collect,
 * tickets per status and how long repairs take. Plain functions over records;
 * statuses, payment modes and amounts are read from the two module definitions.
 */
import { fieldByKey, moduleByTable, statusField, type ModuleDefinition, type RecordValues } from './catalogue';

const TICKETS = moduleByTable('fiches_reparations') as ModuleDefinition;
const CAISSE = moduleByTable('caisse_electro') as ModuleDefinition;

const ticketStatuses = statusField(TICKETS).options ?? [];
/** "Déposé / En diagnostic", "Devis validé / En réparation": still in the workshop. */
export const STATUTS_EN_ATELIER: readonly string[] = ticketStatuses.slice(0, 2);
/** "Testé & Prêt au retrait". */
export const STATUT_PRET: string = ticketStatuses[2];
/** "Retiré, Garanti & Soldé". */
export const STATUT_RETIRE: string = ticketStatuses[3];
/** A value that only arrives from outside (CSV, packets, LAN); left out of every sum, as in the key figures. */
export const STATUT_ANNULE = 'Annulée';
export const STATUTS_TICKET: readonly string[] = ticketStatuses;

/** The six payment modes of the catalogue, in its order. */
export const MODES: readonly string[] = fieldByKey(CAISSE, 'mode_paiement')?.options ?? [];
/** Bucket of a payment mode that is empty or not one of the six. */
export const MODE_AUTRE = 'Autre / non précisé';
/** Bucket of a status that is not one of the four. */
export const STATUT_AUTRE = 'Autre statut';

/** Extra member of a ticket: the day it reached "Testé & Prêt au retrait" (JJ/MM/AAAA), kept by the save. */
export const CLE_DATE_PRET = 'date_pret';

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
export function monthOf(day: DayNumber): { debut: DayNumber; fin: DayNumber } {
  const d = new Date(day * DAY_MS);
  const y = d.getUTCFullYear();
  const m = d.getUTCMonth();
  return { debut: Math.round(Date.UTC(y, m, 1) / DAY_MS), fin: Math.round(Date.UTC(y, m + 1, 0) / DAY_MS) };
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

const text = (v: unknown) => (v === undefined || v === null ? '' : String(v));
const modeOf = (r: RecordValues) => {
  const m = text(r.mode_paiement).trim();
  return MODES.includes(m) ? m : MODE_AUTRE;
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
  numero: string;
  client: string;
  /** What the line says after the ticket number and the customer. */
  detail: string;
  /** Days counted for the line (waiting, late), 0 for a new deposit. */
  jours: number;
}

const plural = (n: number, one: string, many: string) => `${n} ${n > 1 ? many : one}`;

/**
 * The to-do lines: appliances ready and not collected for more than `seuil`
 * days (counted from the day they became ready, else from the planned pick-up
 * date), tickets whose planned pick-up date has passed and that are not ready,
 * and today's new deposits.
 */
export function todoLines(tickets: readonly RecordValues[], aujourdhui: DayNumber, seuil: number): TodoLine[] {
  const nonRetires: TodoLine[] = [];
  const enRetard: TodoLine[] = [];
  const nouveaux: TodoLine[] = [];
  for (const r of tickets) {
    if (isTraining(r)) continue;
    const statut = text(r.statut);
    const base = {
      id: text(r.id),
      numero: text(r.numero_ticket) || text(r.id).slice(0, 8),
      client: text(r.nom_client),
    };
    if (statut === STATUT_PRET) {
      const pret = dayOf(r[CLE_DATE_PRET]);
      const depuis = pret ?? dayOf(r.date_retrait);
      if (depuis !== null && aujourdhui - depuis > seuil) {
        const jours = aujourdhui - depuis;
        const detail =
          pret !== null
            ? `prêt depuis ${plural(jours, 'jour', 'jours')} (${dayText(pret)})`
            : `prêt, retrait prévu le ${dayText(depuis)} (${plural(jours, 'jour', 'jours')})`;
        nonRetires.push({ type: 'non_retire', ...base, detail, jours });
      }
    } else if (STATUTS_EN_ATELIER.includes(statut)) {
      const prevu = dayOf(r.date_retrait);
      if (prevu !== null && prevu < aujourdhui) {
        const jours = aujourdhui - prevu;
        enRetard.push({
          type: 'en_retard',
          ...base,
          detail: `retrait prévu le ${dayText(prevu)}, ${plural(jours, 'jour', 'jours')} de retard`,
          jours,
        });
      }
    }
    if (dayOf(r.date_depot) === aujourdhui) {
      nouveaux.push({
        type: 'nouveau',
        ...base,
        detail: `déposé aujourd'hui${statut ? ` — ${statut}` : ''}`,
        jours: 0,
      });
    }
  }
  const byDays = (a: TodoLine, b: TodoLine) => b.jours - a.jours || a.numero.localeCompare(b.numero);
  nonRetires.sort(byDays);
  enRetard.sort(byDays);
  nouveaux.sort((a, b) => a.numero.localeCompare(b.numero));
  return [...nonRetires, ...enRetard, ...nouveaux];
}

// ---------------------------------------------------------------- takings

export interface ModeTakings {
  mode: string;
  /** Cash book inflows of the mode over the period. */
  caisseEntrees: number;
  /** Cash book outflows. */
  caisseSorties: number;
  /** Advances received on tickets deposited in the period (by deposit date). */
  avancesTickets: number;
}

export interface PeriodTakings {
  debut: DayNumber;
  fin: DayNumber;
  /** The six modes in catalogue order, then "Autre / non précisé" when it holds anything. */
  modes: ModeTakings[];
  total: ModeTakings;
}

function emptyTakings(mode: string): ModeTakings {
  return { mode, caisseEntrees: 0, caisseSorties: 0, avancesTickets: 0 };
}

/**
 * Takings of a period per payment mode, the cash book and the tickets' advances
 * kept apart: an advance is often also written in the cash book, so the two are
 * shown side by side and never added together.
 */
export function takings(
  tickets: readonly RecordValues[],
  caisse: readonly RecordValues[],
  debut: DayNumber,
  fin: DayNumber,
): PeriodTakings {
  return takingsOver(tickets, caisse, [{ debut, fin }])[0];
}

/** {@link takings} of several periods at once: each record is read once, whatever the number of periods. */
export function takingsOver(
  tickets: readonly RecordValues[],
  caisse: readonly RecordValues[],
  periodes: readonly { debut: DayNumber; fin: DayNumber }[],
): PeriodTakings[] {
  const allModes = [...MODES, MODE_AUTRE];
  const tables = periodes.map(() => new Map<string, ModeTakings>(allModes.map((m) => [m, emptyTakings(m)])));
  const each = (d: DayNumber | null, add: (rows: Map<string, ModeTakings>) => void) => {
    if (d === null) return;
    for (let i = 0; i < periodes.length; i++) if (d >= periodes[i].debut && d <= periodes[i].fin) add(tables[i]);
  };
  for (const r of caisse) {
    if (isTraining(r)) continue;
    const mode = modeOf(r);
    const entree = amountOf(r.montant_entree);
    const sortie = amountOf(r.montant_sortie);
    each(dayOf(r.date_operation), (rows) => {
      const row = rows.get(mode)!;
      row.caisseEntrees += entree;
      row.caisseSorties += sortie;
    });
  }
  for (const r of tickets) {
    if (isTraining(r) || text(r.statut) === STATUT_ANNULE) continue;
    const mode = modeOf(r);
    const avance = amountOf(r.montant_verse);
    each(dayOf(r.date_depot), (rows) => {
      rows.get(mode)!.avancesTickets += avance;
    });
  }
  return periodes.map(({ debut, fin }, i) => {
    const modes = [...tables[i].values()].filter(
      (row) =>
        row.mode !== MODE_AUTRE || row.caisseEntrees !== 0 || row.caisseSorties !== 0 || row.avancesTickets !== 0,
    );
    const total = emptyTakings('Total');
    for (const row of modes) {
      total.caisseEntrees += row.caisseEntrees;
      total.caisseSorties += row.caisseSorties;
      total.avancesTickets += row.avancesTickets;
    }
    return { debut, fin, modes, total };
  });
}

// ----------------------------------------------------------------- repairs

/** The balance still to collect at pick-up: open tickets (not withdrawn, not cancelled). */
export function balanceToCollect(tickets: readonly RecordValues[]): { montant: number; tickets: number } {
  let montant = 0;
  let n = 0;
  for (const r of tickets) {
    if (isTraining(r)) continue;
    const statut = text(r.statut);
    if (statut === STATUT_RETIRE || statut === STATUT_ANNULE) continue;
    // The stored balance when there is one; else the ticket's total less its advance, amounts read as above.
    const stored = r.reste_a_payer;
    const reste =
      stored === undefined || stored === null || stored === ''
        ? Math.max(0, amountOf(r.quantite) * amountOf(r.prix_unitaire) - amountOf(r.montant_verse))
        : amountOf(stored);
    if (reste > 0) {
      montant += reste;
      n++;
    }
  }
  return { montant, tickets: n };
}

export interface StatusCount {
  statut: string;
  nombre: number;
}

/** Tickets per status now: the four statuses in catalogue order, then any other value in one bucket. */
export function ticketsPerStatus(tickets: readonly RecordValues[]): StatusCount[] {
  const counts = new Map<string, number>(STATUTS_TICKET.map((s) => [s, 0]));
  let autres = 0;
  for (const r of tickets) {
    if (isTraining(r)) continue;
    const s = text(r.statut);
    if (counts.has(s)) counts.set(s, counts.get(s)! + 1);
    else autres++;
  }
  const list = [...counts].map(([statut, nombre]) => ({ statut, nombre }));
  if (autres > 0) list.push({ statut: STATUT_AUTRE, nombre: autres });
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
  debut: DayNumber,
  fin: DayNumber,
): { jours: number | null; tickets: number } {
  const delays: number[] = [];
  for (const r of tickets) {
    if (isTraining(r) || text(r.statut) === STATUT_ANNULE) continue;
    const pret = dayOf(r[CLE_DATE_PRET]);
    const depot = dayOf(r.date_depot);
    if (pret === null || depot === null || pret < debut || pret > fin || pret < depot) continue;
    delays.push(pret - depot);
  }
  return { jours: median(delays), tickets: delays.length };
}

// ------------------------------------------------------------------ charts

export interface DailyTakings {
  jour: DayNumber;
  /** Cash book inflows per mode, in the order of `modes` of {@link takingsPerDay}. */
  parMode: number[];
  total: number;
}

/** Cash book inflows per day and payment mode, every day of the range present. */
export function takingsPerDay(
  caisse: readonly RecordValues[],
  debut: DayNumber,
  fin: DayNumber,
): { modes: string[]; jours: DailyTakings[] } {
  const modes = [...MODES, MODE_AUTRE];
  const jours: DailyTakings[] = [];
  for (let d = debut; d <= fin; d++) jours.push({ jour: d, parMode: modes.map(() => 0), total: 0 });
  for (const r of caisse) {
    if (isTraining(r)) continue;
    const d = dayOf(r.date_operation);
    if (d === null || d < debut || d > fin) continue;
    const v = amountOf(r.montant_entree);
    const row = jours[d - debut];
    row.parMode[modes.indexOf(modeOf(r))] += v;
    row.total += v;
  }
  // "Autre" stays out of the legend when it holds nothing.
  if (jours.every((j) => j.parMode[modes.length - 1] === 0)) {
    modes.pop();
    for (const j of jours) j.parMode.pop();
  }
  return { modes, jours };
}

/** Deposits per week (by "Date dépôt"), the `semaines` weeks ending with the one holding `aujourdhui`. */
export function depositsPerWeek(
  tickets: readonly RecordValues[],
  aujourdhui: DayNumber,
  semaines: number,
): { debut: DayNumber; nombre: number }[] {
  const last = mondayOf(aujourdhui);
  const first = last - 7 * (semaines - 1);
  const weeks = Array.from({ length: semaines }, (_, i) => ({ debut: first + 7 * i, nombre: 0 }));
  for (const r of tickets) {
    if (isTraining(r)) continue;
    const d = dayOf(r.date_depot);
    if (d === null || d < first || d >= last + 7) continue;
    weeks[Math.floor((d - first) / 7)].nombre++;
  }
  return weeks;
}

// ----------------------------------------------------------------- the day

export interface DayFigures {
  aujourdhui: DayNumber;
  aFaire: TodoLine[];
  encaissements: { jour: PeriodTakings; semaine: PeriodTakings; mois: PeriodTakings };
  solde: { montant: number; tickets: number };
  parStatut: StatusCount[];
  /** Over the current month. */
  delai: { jours: number | null; tickets: number };
  trenteJours: { modes: string[]; jours: DailyTakings[] };
  depotsSemaines: { debut: DayNumber; nombre: number }[];
}

/** Uncollected after this many days unless the settings say otherwise. */
export const SEUIL_NON_RETIRE_DEFAUT = 7;

/** Every figure of the dashboard's "Aujourd'hui". */
export function dayFigures(
  tickets: readonly RecordValues[],
  caisse: readonly RecordValues[],
  now: Date,
  seuil: number = SEUIL_NON_RETIRE_DEFAUT,
): DayFigures {
  const aujourdhui = dayOfDate(now);
  const semaine = mondayOf(aujourdhui);
  const mois = monthOf(aujourdhui);
  const [jour, semaineT, moisT] = takingsOver(tickets, caisse, [
    { debut: aujourdhui, fin: aujourdhui },
    { debut: semaine, fin: semaine + 6 },
    mois,
  ]);
  return {
    aujourdhui,
    aFaire: todoLines(tickets, aujourdhui, seuil),
    encaissements: { jour, semaine: semaineT, mois: moisT },
    solde: balanceToCollect(tickets),
    parStatut: ticketsPerStatus(tickets),
    delai: repairDelay(tickets, mois.debut, mois.fin),
    trenteJours: takingsPerDay(caisse, aujourdhui - 29, aujourdhui),
    depotsSemaines: depositsPerWeek(tickets, aujourdhui, 8),
  };
}

/** The uncollected threshold of the profile (`joursNonRetire`), else the default; whole days from 1 to 365. */
export function uncollectedThreshold(profil: Readonly<Record<string, unknown>>): number {
  const n = Number(profil.joursNonRetire);
  return Number.isInteger(n) && n >= 1 && n <= 365 ? n : SEUIL_NON_RETIRE_DEFAUT;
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
  mois: string;
  debut: DayNumber;
  fin: DayNumber;
  encaissements: PeriodTakings;
  parJour: { modes: string[]; jours: DailyTakings[] };
  solde: { montant: number; tickets: number };
  parStatut: StatusCount[];
  delai: { jours: number | null; tickets: number };
  depots: number;
  aFaire: TodoLine[];
}

/** The figures of the month that holds `now`: takings, daily chart, statuses, delay, deposits, to-do. */
export function monthReport(
  tickets: readonly RecordValues[],
  caisse: readonly RecordValues[],
  now: Date,
  seuil: number,
): MonthReport {
  const aujourdhui = dayOfDate(now);
  const { debut, fin } = monthOf(aujourdhui);
  let depots = 0;
  for (const r of tickets) {
    const d = dayOf(r.date_depot);
    if (!isTraining(r) && d !== null && d >= debut && d <= fin) depots++;
  }
  return {
    mois: monthName(aujourdhui),
    debut,
    fin,
    encaissements: takings(tickets, caisse, debut, fin),
    parJour: takingsPerDay(caisse, debut, fin),
    solde: balanceToCollect(tickets),
    parStatut: ticketsPerStatus(tickets),
    delai: repairDelay(tickets, debut, fin),
    depots,
    aFaire: todoLines(tickets, aujourdhui, seuil),
  };
}
