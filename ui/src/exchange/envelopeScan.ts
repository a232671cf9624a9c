/**
 * A quick reader for backup envelopes, on the file's bytes. A backup holds
 * millions of bytes, each written as a number on a line of its own; decoding
 * the file into text and then parsing it as JSON makes a character of every
 * digit and a value of every number before the bytes are copied out again.
 * This reader takes a small part of JSON — one object whose members are
 * integers, plain strings, true, false, null or arrays of byte values (0 to
 * 255) — and puts those arrays straight into `Uint8Array`s.
 *
 * Whatever lies outside that part (nested objects, escapes, fractions, a
 * number beyond 255 in an array, a byte-order mark, a syntax error) gives
 * `undefined`, and the caller decodes the file and parses it as JSON in full:
 * every valid file still reads exactly as JSON says, and an invalid one is
 * refused the same way.
 */

export type ScannedValue = number | string | boolean | null | Uint8Array;

const SPACE = 0x20;
const TAB = 0x09;
const LF = 0x0a;
const CR = 0x0d;
const QUOTE = 0x22;
const BACKSLASH = 0x5c;
const COMMA = 0x2c;
const COLON = 0x3a;
const MINUS = 0x2d;
const ZERO = 0x30;
const NINE = 0x39;
const DOT = 0x2e;
const OPEN_ARRAY = 0x5b;
const CLOSE_ARRAY = 0x5d;
const OPEN_OBJECT = 0x7b;
const CLOSE_OBJECT = 0x7d;

/** Thrown inside the reader when the file leaves the part it reads. */
const OUTSIDE = new Error('outside the part read');

// Past the end, a read gives undefined: every test below is written so that
// undefined fails it.
const isDigit = (c: number | undefined) => c !== undefined && c >= ZERO && c <= NINE;
const isSpace = (c: number | undefined) => c === SPACE || c === LF || c === CR || c === TAB;
/** What may follow a number: a digit, a fraction or an exponent means another kind of number. */
const continuesNumber = (c: number | undefined) => isDigit(c) || c === DOT || c === 0x65 || c === 0x45;

const textOf = new TextDecoder();

export function scanEnvelope(file: Uint8Array): Record<string, ScannedValue> | undefined {
  let at = 0;
  const end = file.length;

  const outside = (): never => {
    throw OUTSIDE;
  };
  const skipSpace = () => {
    while (isSpace(file[at])) at++;
  };
  const expect = (code: number) => {
    if (file[at] !== code) outside();
    at++;
  };

  /** A string without escapes or control characters. */
  const plainString = (): string => {
    expect(QUOTE);
    const start = at;
    for (;;) {
      if (at >= end) outside();
      const c = file[at];
      if (c === QUOTE) break;
      if (c === BACKSLASH || c < SPACE) outside();
      at++;
    }
    return textOf.decode(file.subarray(start, at++));
  };

  /** An integer as JSON writes it: no leading zero, fraction or exponent; at most 15 digits. */
  const integer = (): number => {
    const negative = file[at] === MINUS;
    if (negative) at++;
    if (!isDigit(file[at])) outside();
    let value = 0;
    let digits = 0;
    if (file[at] === ZERO) {
      at++;
      digits = 1;
    } else {
      while (isDigit(file[at])) {
        value = value * 10 + (file[at] - ZERO);
        at++;
        digits++;
      }
    }
    if (continuesNumber(file[at]) || digits > 15) outside();
    return negative ? -value : value;
  };

  /** An array of byte values, each without sign, leading zero, fraction or exponent. */
  const byteArray = (): Uint8Array => {
    // The hot loop of the reader, over every byte of a backup: local variables only.
    const f = file;
    let i = at + 1; // after "["
    let out = new Uint8Array(1024);
    let count = 0;
    let c = f[i];
    while (isSpace(c)) c = f[++i];
    if (c === CLOSE_ARRAY) {
      at = i + 1;
      return new Uint8Array(0);
    }
    for (;;) {
      if (!isDigit(c)) outside();
      let value = c - ZERO;
      c = f[++i];
      if (value !== 0) {
        while (isDigit(c)) {
          value = value * 10 + (c - ZERO);
          c = f[++i];
        }
        if (value > 255) outside();
      }
      if (continuesNumber(c)) outside();
      if (count === out.length) {
        const grown = new Uint8Array(out.length * 2);
        grown.set(out);
        out = grown;
      }
      out[count++] = value;
      // The separator as this program writes it, ",\n    ", in one test.
      if (
        c === COMMA &&
        f[i + 1] === LF &&
        f[i + 2] === SPACE &&
        f[i + 3] === SPACE &&
        f[i + 4] === SPACE &&
        f[i + 5] === SPACE
      ) {
        c = f[(i += 6)];
        if (!isDigit(c)) while (isSpace(c)) c = f[++i];
        continue; // a value must come next
      }
      while (isSpace(c)) c = f[++i];
      if (c === CLOSE_ARRAY) {
        at = i + 1;
        return out.slice(0, count);
      }
      if (c !== COMMA) outside();
      c = f[++i];
      while (isSpace(c)) c = f[++i];
    }
  };

  const literal = <T>(spelling: string, meaning: T): T => {
    for (let k = 0; k < spelling.length; k++) if (file[at + k] !== spelling.charCodeAt(k)) outside();
    at += spelling.length;
    return meaning;
  };

  const value = (): ScannedValue => {
    const c = file[at];
    if (c === QUOTE) return plainString();
    if (c === OPEN_ARRAY) return byteArray();
    if (c === MINUS || isDigit(c)) return integer();
    if (c === 0x74) return literal('true', true);
    if (c === 0x66) return literal('false', false);
    if (c === 0x6e) return literal('null', null);
    return outside();
  };

  try {
    const result: Record<string, ScannedValue> = {};
    skipSpace();
    expect(OPEN_OBJECT);
    skipSpace();
    if (file[at] === CLOSE_OBJECT) {
      at++;
    } else {
      for (;;) {
        const key = plainString();
        // An own member of that name, as JSON makes it, would be a prototype here.
        if (key === '__proto__') outside();
        skipSpace();
        expect(COLON);
        skipSpace();
        result[key] = value();
        skipSpace();
        const c = file[at++];
        if (c === CLOSE_OBJECT) break;
        if (c !== COMMA) outside();
        skipSpace();
      }
    }
    skipSpace();
    return at === end ? result : undefined;
  } catch (e) {
    if (e === OUTSIDE) return undefined;
    throw e;
  }
}
