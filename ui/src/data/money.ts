/**
 * Money text: amounts are whole units of the shop's currency, grouped by three
 * with spaces and followed by the currency label ("1 234 567 FCFA").
 */
import { groupThousands } from './numbers';

/** Currency label used when none is given. */
export const DEFAULT_CURRENCY_LABEL = 'FCFA';

/**
 * The value as money text. A value that does not read as a finite number counts
 * as 0; the amount is rounded to a whole number, halves upwards.
 */
export function moneyText(value: unknown, currency: string = DEFAULT_CURRENCY_LABEL): string {
  const n = typeof value === 'number' ? value : Number(value);
  const rounded = Number.isFinite(n) ? Math.round(n) : 0;
  const sign = rounded < 0 ? '-' : '';
  return `${sign}${groupThousands(BigInt(Math.abs(rounded)).toString())} ${currency}`;
}
