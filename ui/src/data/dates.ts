/**
 * Dates of records: entered and stored as "JJ/MM/AAAA" text (day first).
 * The ISO form "AAAA-MM-JJ" is only used with the platform's date picker and for sorting.
 */

export const DATE_FORMAT_MESSAGE = 'Format attendu : JJ/MM/AAAA (ex. 20/11/2026).';
export const MONTH_RANGE_MESSAGE = 'Le mois doit être compris entre 01 et 12.';
export const YEAR_RANGE_MESSAGE = "L'année doit être comprise entre 1900 et 2100.";
export const DAY_RANGE_MESSAGE = 'Le jour doit être compris entre 01 et 31.';
export const DATE_REQUIRED_MESSAGE = 'La date est obligatoire (format JJ/MM/AAAA).';
export const dateMissingMessage = (text: string): string => `La date ${text} n'existe pas dans le calendrier.`;

/** Years accepted by validation. */
export const MIN_YEAR = 1900;
export const MAX_YEAR = 2100;

/** Result of the full validation: valid with its ISO form, or a message. */
export type DateValidation = { ok: true; iso: string } | { ok: false; message: string };

/** Result of the keystroke check: valid so far, or a message. */
export type DateTypingCheck = { ok: true } | { ok: false; message: string };

const pad2 = (n: number): string => String(n).padStart(2, '0');

/** Number of days of a month (1–12) in the Gregorian calendar. */
export function daysInMonth(year: number, month: number): number {
  return new Date(Date.UTC(year, month, 0)).getUTCDate();
}

/** A local calendar date as "JJ/MM/AAAA". */
export function formatDate(date: Date): string {
  return `${pad2(date.getDate())}/${pad2(date.getMonth() + 1)}/${String(date.getFullYear()).padStart(4, '0')}`;
}

/** Today's local date as "JJ/MM/AAAA". */
export function today(now: Date = new Date()): string {
  return formatDate(now);
}

/** Full validation of a stored or entered date; the first failing rule gives the message. */
export function validateDate(text: string): DateValidation {
  const t = String(text ?? '').trim();
  const m = /^([0-9]{2})\/([0-9]{2})\/([0-9]{4})$/.exec(t);
  if (!m) return { ok: false, message: DATE_FORMAT_MESSAGE };
  const [, dd, mm, yyyy] = m;
  const day = Number(dd);
  const month = Number(mm);
  const year = Number(yyyy);
  if (month < 1 || month > 12) return { ok: false, message: MONTH_RANGE_MESSAGE };
  if (year < MIN_YEAR || year > MAX_YEAR) return { ok: false, message: YEAR_RANGE_MESSAGE };
  if (day < 1 || day > daysInMonth(year, month)) return { ok: false, message: dateMissingMessage(t) };
  return { ok: true, iso: `${yyyy}-${mm}-${dd}` };
}

/**
 * Check run at every keystroke, so that an impossible day or month shows
 * before the date is complete. A complete (10-character) text gets the full validation.
 */
export function checkDateTyping(text: string, required: boolean): DateTypingCheck {
  const t = String(text ?? '').trim();
  if (t === '') return required ? { ok: false, message: DATE_REQUIRED_MESSAGE } : { ok: true };
  const digits = t.replace(/[^0-9]/g, '');
  if (digits.length >= 2) {
    const day = Number(digits.slice(0, 2));
    if (day < 1 || day > 31) return { ok: false, message: DAY_RANGE_MESSAGE };
  }
  if (digits.length >= 4) {
    const month = Number(digits.slice(2, 4));
    if (month < 1 || month > 12) return { ok: false, message: MONTH_RANGE_MESSAGE };
  }
  if (t.length === 10) {
    const full = validateDate(t);
    return full.ok ? { ok: true } : full;
  }
  return { ok: true };
}

/** Validation on leaving the input: empty is an error only for a required field. */
export function checkDateOnLeave(text: string, required: boolean): DateTypingCheck {
  const t = String(text ?? '').trim();
  if (t === '') return required ? { ok: false, message: DATE_REQUIRED_MESSAGE } : { ok: true };
  const full = validateDate(t);
  return full.ok ? { ok: true } : full;
}

const ISO_PREFIX = /^([0-9]{4})-([0-9]{2})-([0-9]{2})/;

/**
 * Mask applied to every change of a date input. A pasted ISO date becomes
 * "JJ/MM/AAAA"; otherwise only the first eight digits stay, with slashes put back.
 */
export function maskDate(text: string): string {
  const t = String(text ?? '').trim();
  const iso = ISO_PREFIX.exec(t);
  if (iso) return `${iso[3]}/${iso[2]}/${iso[1]}`;
  const d = t.replace(/[^0-9]/g, '').slice(0, 8);
  if (d.length <= 2) return d;
  if (d.length <= 4) return `${d.slice(0, 2)}/${d.slice(2)}`;
  return `${d.slice(0, 2)}/${d.slice(2, 4)}/${d.slice(4)}`;
}

/** "JJ/MM/AAAA" when the text begins with "AAAA-MM-JJ", else the text unchanged. */
export function isoToDate(text: string): string {
  const iso = ISO_PREFIX.exec(text);
  return iso ? `${iso[3]}/${iso[2]}/${iso[1]}` : text;
}

/** "AAAA-MM-JJ" for a text of the form "JJ/MM/AAAA" (sort key), else the text unchanged. */
export function dateToIso(text: string): string {
  const m = /^([0-9]{2})\/([0-9]{2})\/([0-9]{4})$/.exec(text);
  return m ? `${m[3]}-${m[2]}-${m[1]}` : text;
}

/** The current instant as ISO-8601 UTC text with milliseconds and "Z". */
export function nowIso(now: Date = new Date()): string {
  return now.toISOString();
}
