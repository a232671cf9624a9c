import { describe, expect, it } from 'vitest';
import { scanEnvelope as scanBytes } from './envelopeScan';

const scanEnvelope = (text: string) => scanBytes(new TextEncoder().encode(text));

/** What JSON makes of a scanned envelope: its byte arrays as plain arrays. */
const asJson = (scanned: Record<string, unknown>) =>
  Object.fromEntries(Object.entries(scanned).map(([k, v]) => [k, v instanceof Uint8Array ? Array.from(v) : v]));

describe('quick envelope reader', () => {
  it.each([
    [
      'the layout we write',
      '{\n  "version": 1,\n  "kdf": "PBKDF2-SHA-256",\n  "sel": [\n    0,\n    255\n  ],\n  "donnees": [\n    7\n  ]\n}',
    ],
    [
      'compact, with every kind of member',
      '{"a":-12,"b":0,"c":"x y é","d":true,"e":false,"f":null,"g":[],"h":[10,200,0]}',
    ],
    ['spaces of every JSON kind around everything', ' \t\r\n{ "a" : [ 1 , 2 ] , "b" : 3 } \n'],
    ['a repeated member: the last one counts', '{"a":[1],"a":[2,3]}'],
    ['an empty object', '{}'],
  ])('reads %s exactly as JSON does', (_case, text) => {
    const scanned = scanEnvelope(text);
    expect(scanned).toBeDefined();
    expect(asJson(scanned!)).toEqual(JSON.parse(text));
    for (const v of Object.values(scanned!)) if (Array.isArray(v)) throw new Error('a byte array left as an array');
  });

  it('reads a large byte array whole, past its growing steps', () => {
    const bytes = Array.from({ length: 5000 }, (_, i) => (i * 37) % 256);
    const scanned = scanEnvelope(JSON.stringify({ donnees: bytes }, null, 2));
    expect(scanned!.donnees).toEqual(Uint8Array.from(bytes));
  });

  it.each([
    // Valid JSON beyond the part it reads: JSON decides.
    ['a nested object', '{"a":{"b":1}}'],
    ['an escape in a string', '{"a":"x\\"y"}'],
    ['an escape in a name', '{"\\u0061":1}'],
    ['a fraction', '{"a":1.5}'],
    ['an exponent', '{"a":1e3}'],
    ['a number beyond a byte in an array', '{"a":[1,256]}'],
    ['a negative number in an array', '{"a":[-1]}'],
    ['a fraction in an array', '{"a":[1.0]}'],
    ['a string in an array', '{"a":["1"]}'],
    ['a member named __proto__', '{"__proto__":[1]}'],
    ['an integer too long to keep exactly', '{"a":12345678901234567}'],
    ['not an object', '[1,2]'],
    // Not JSON at all: never accepted here, so JSON refuses it.
    ['a leading zero', '{"a":[01]}'],
    ['a leading zero outside an array', '{"a":007}'],
    ['a trailing comma in an array', '{"a":[1,]}'],
    ['a trailing comma in the object', '{"a":1,}'],
    ['a trailing comma in the layout we write', '{\n  "a": [\n    1,\n    2,\n    \n  ]\n}'],
    ['a missing comma', '{"a":[1 2]}'],
    ['a cut file', '{"a":[1,2'],
    ['a cut string', '{"a":"x'],
    ['bytes after the end', '{"a":1} x'],
    ['a plus sign', '{"a":+1}'],
    ['a control character in a string', '{"a":"x\ny"}'],
    ['a misspelt literal', '{"a":nul}'],
    ['a byte-order mark', '\uFEFF{"a":1}'],
    ['an empty text', ''],
  ])('leaves %s to JSON', (_case, text) => {
    expect(scanEnvelope(text)).toBeUndefined();
  });
});
