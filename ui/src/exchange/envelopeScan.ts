/**
 * A quick reader for backup envelopes. A backup holds millions of bytes, each
 * written as a number on a line of its own; general JSON parsing first makes a
 * value of every one of them, then the bytes are copied out again. This reader
 * takes a small part of JSON — one object whose members are integers, plain
 * strings, true, false, null or arrays of byte values (0 to 255) — and puts
 * those arrays straight into `Uint8Array`s.
 *
 * Whatever lies outside that part (nested objects, escapes, fractions, a
 * number beyond 255 in an array, a syntax error) gives `undefined`, and the
 * caller parses the text as JSON in full: every valid file still reads exactly
 * as JSON says, and an invalid one is refused the same way.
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
const OPEN_ARRAY = 0x5b;
const CLOSE_ARRAY = 0x5d;
const OPEN_OBJECT = 0x7b;
const CLOSE_OBJECT = 0x7d;

/** Thrown inside the reader when the text leaves the part it reads. */
const OUTSIDE = Symbol('outside');

export function scanEnvelope(text: string): Record<string, ScannedValue> | undefined {
  let at = 0;
  const end = text.length;

  const outside = (): never => {
    throw OUTSIDE;
  };
  const skipSpace = () => {
    for (;;) {
      const c = text.charCodeAt(at);
      if (c === SPACE || c === LF || c === CR || c === TAB) at++;
      else return;
    }
  };
  const expect = (code: number) => {
    if (text.charCodeAt(at) !== code) outside();
    at++;
  };
  const isDigit = (c: number) => c >= ZERO && c <= NINE;

  /** A string without escapes or control characters. */
  const plainString = (): string => {
    expect(QUOTE);
    const start = at;
    for (;;) {
      if (at >= end) outside();
      const c = text.charCodeAt(at);
      if (c === QUOTE) break;
      if (c === BACKSLASH || c < SPACE) outside();
      at++;
    }
    return text.slice(start, at++);
  };

  /** An integer as JSON writes it: no leading zero, fraction or exponent; at most 15 digits. */
  const integer = (): number => {
    const start = at;
    if (text.charCodeAt(at) === MINUS) at++;
    const first = at;
    if (!isDigit(text.charCodeAt(at))) outside();
    if (text.charCodeAt(at) === ZERO) at++;
    else while (isDigit(text.charCodeAt(at))) at++;
    const next = text.charCodeAt(at);
    if (isDigit(next) || next === 0x2e || next === 0x65 || next === 0x45 || at - first > 15) outside();
    return Number(text.slice(start, at));
  };

  /** An array of byte values, each without sign, leading zero, fraction or exponent. */
  const byteArray = (): Uint8Array => {
    // The hot loop of the reader, over every byte of a backup: local variables only.
    const t = text;
    let i = at + 1; // after "["
    let out = new Uint8Array(1024);
    let count = 0;
    let c = t.charCodeAt(i);
    while (c === SPACE || c === LF || c === CR || c === TAB) c = t.charCodeAt(++i);
    if (c === CLOSE_ARRAY) {
      at = i + 1;
      return out.slice(0, 0);
    }
    for (;;) {
      if (c < ZERO || c > NINE) outside();
      let value = c - ZERO;
      c = t.charCodeAt(++i);
      if (value !== 0) {
        while (c >= ZERO && c <= NINE) {
          value = value * 10 + (c - ZERO);
          c = t.charCodeAt(++i);
        }
        if (value > 255) outside();
      } else if (c >= ZERO && c <= NINE) {
        outside();
      }
      if (c === 0x2e || c === 0x65 || c === 0x45) outside();
      if (count === out.length) {
        const grown = new Uint8Array(out.length * 2);
        grown.set(out);
        out = grown;
      }
      out[count++] = value;
      while (c === SPACE || c === LF || c === CR || c === TAB) c = t.charCodeAt(++i);
      if (c === CLOSE_ARRAY) {
        at = i + 1;
        return out.slice(0, count);
      }
      if (c !== COMMA) outside();
      c = t.charCodeAt(++i);
      while (c === SPACE || c === LF || c === CR || c === TAB) c = t.charCodeAt(++i);
    }
  };

  const literal = <T>(spelling: string, meaning: T): T => {
    if (!text.startsWith(spelling, at)) outside();
    at += spelling.length;
    return meaning;
  };

  const value = (): ScannedValue => {
    const c = text.charCodeAt(at);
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
    if (text.charCodeAt(at) === CLOSE_OBJECT) {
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
        const c = text.charCodeAt(at++);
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
