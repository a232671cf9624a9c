// Small readers of values that come from outside the code's own types: stored
// records, JSON from the host, a phone or a file.

/** A plain object (not null, not an array). */
export const isObject = (v: unknown): v is Record<string, unknown> =>
  typeof v === 'object' && v !== null && !Array.isArray(v);

/** A text with at least one character. */
export const isNonEmptyText = (v: unknown): v is string => typeof v === 'string' && v !== '';

/** The value as text: nothing (undefined, null) is the empty text. */
export const asText = (v: unknown): string => (v === undefined || v === null ? '' : String(v));

/** The value when it is a text, else the empty text. */
export const textOrEmpty = (v: unknown): string => (typeof v === 'string' ? v : '');

/** A record's `id` as text (the empty text when it has none). */
export const idOf = (r: { id?: unknown }): string => String(r.id ?? '');

/** What to show of a caught error: its message, or the value itself as text. */
export const errorMessage = (e: unknown): string => (e instanceof Error && e.message ? e.message : String(e));
