/**
 * Numbers in `entier` and `montant` inputs: how a value shows when the input
 * does not have the focus, and how each keystroke is read back.
 */
import type { FieldType } from './catalogueTypes';

/** Normal space, no-break space (U+00A0) and narrow no-break space (U+202F). */
const SPACES = /[ \u00A0\u202F]/g;

/** Digits grouped by three from the right with normal spaces: "1234567" → "1 234 567". */
export function groupThousands(digits: string): string {
  return digits.replace(/\B(?=(\d{3})+(?!\d))/g, ' ');
}

/** The empty value of a numeric input. */
export type EmptyValue = '';

/**
 * Text of an `entier` or `montant` input: empty for an empty value; the raw
 * value while focused; otherwise the integer part (cut towards zero) grouped by
 * three, or the raw text when it does not read as a number. Other field types
 * show their value as text.
 */
export function numberForDisplay(value: unknown, type: FieldType, focused: boolean): string {
  if (value === undefined || value === null || value === '') return '';
  const raw = String(value);
  if (focused || (type !== 'entier' && type !== 'montant')) return raw;
  const cleaned = raw.replace(SPACES, '').replace(',', '.');
  const n = cleaned === '' ? NaN : Number(cleaned);
  if (!Number.isFinite(n)) return raw;
  const whole = Math.trunc(n);
  if (whole === 0) return '0';
  const sign = whole < 0 ? '-' : '';
  return sign + groupThousands(BigInt(Math.abs(whole)).toString());
}

/**
 * Reads a keystroke of a numeric input: spaces removed, the first comma as the
 * decimal point, then only digits and "-" (and "." when decimals are allowed).
 * Anything unreadable gives the empty value; an amount typed "12,5" gives 125.
 */
export function numberFromInput(text: string, decimals = false): number | EmptyValue {
  const kept = String(text ?? '')
    .replace(SPACES, '')
    .replace(',', '.')
    .replace(decimals ? /[^0-9.-]/g : /[^0-9-]/g, '');
  if (kept === '' || kept === '-' || kept === '.' || kept === '-.') return '';
  const n = Number(kept);
  return Number.isFinite(n) ? n : '';
}
