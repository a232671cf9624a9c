/**
 * The two readings of stored values.
 * Computed fields use value-or-zero; key figures use the KPI reading, under
 * which a non-numeric text poisons a sum (NaN) instead of counting as 0.
 */

/** value-or-zero: the value as a number; empty, absent or non-numeric gives 0. */
export function valueOrZero(value: unknown): number {
  if (value === null || value === undefined || value === '') return 0;
  const n = typeof value === 'number' ? value : Number(value);
  return Number.isFinite(n) ? n : 0;
}

/** KPI reading: 0 for an empty, absent, 0 or false value; otherwise Number(value), possibly NaN. */
export function kpiReading(value: unknown): number {
  if (value === null || value === undefined || value === '' || value === 0 || value === false) {
    return 0;
  }
  if (typeof value === 'number' && Number.isNaN(value)) return 0;
  return Number(value);
}
