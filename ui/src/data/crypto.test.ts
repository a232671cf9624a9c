import { afterEach, describe, expect, it, vi } from 'vitest';
import {
  activeBackend,
  bytesToHex,
  hexToBytes,
  nobleBackend,
  pbkdf2Sha256Hex,
  randomBytes,
  randomHex,
  randomUuid,
  sha256Hex,
  sha256HexSync,
  utf8Bytes,
  UUID_V4_PATTERN,
  webCryptoBackend,
} from './crypto';

const realCrypto = globalThis.crypto;

/** Makes the page look like an insecure context: no subtle, no randomUUID. */
function insecureContext() {
  vi.stubGlobal('crypto', {
    getRandomValues: <T extends ArrayBufferView>(a: T) => realCrypto.getRandomValues(a),
  });
}

afterEach(() => {
  vi.unstubAllGlobals();
});

// FIPS 180-4 examples and common published vectors.
const sha256Vectors: Array<[string, string]> = [
  ['', 'e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855'],
  ['abc', 'ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad'],
  [
    'abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq',
    '248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1',
  ],
];

// PBKDF2-HMAC-SHA-256 vectors (RFC 7914 section 11 and the widely published RFC 6070-style set).
const pbkdf2Vectors: Array<[string, string, number, number, string]> = [
  ['password', 'salt', 1, 32, '120fb6cffcf8b32c43e7225256c4f837a86548c92ccc35480805987cb70be17b'],
  ['password', 'salt', 2, 32, 'ae4d0c95af6b46d32d0adff928f06dd02a303f8ef3c251dfd6e2d85a95474c43'],
  ['password', 'salt', 4096, 32, 'c5e478d59288c841aa530db6845c4c8d962893a001ce4e11a4963873aa98134a'],
  [
    'passwd',
    'salt',
    1,
    64,
    '55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc49ca9cccf179b645991664b39d77ef317c71b845b1e30bd509112041d3a19783',
  ],
];

describe('SHA-256', () => {
  it.each(sha256Vectors)('hashes %j to the published digest on both paths', async (text, hex) => {
    const web = webCryptoBackend();
    expect(web).toBeDefined();
    expect(bytesToHex(await web!.sha256(utf8Bytes(text)))).toBe(hex);
    expect(bytesToHex(await nobleBackend.sha256(utf8Bytes(text)))).toBe(hex);
    expect(sha256HexSync(text)).toBe(hex);
    expect(await sha256Hex(text)).toBe(hex);
  });

  it('hashes UTF-8 bytes, so accented text gives the same digest on both paths', async () => {
    const text = 'Chaîne SHA-256 intacte — µF | ✓';
    const viaWeb = await sha256Hex(text);
    insecureContext();
    expect(activeBackend().name).toBe('noble');
    expect(await sha256Hex(text)).toBe(viaWeb);
    expect(sha256HexSync(text)).toBe(viaWeb);
  });
});

describe('PBKDF2-HMAC-SHA-256', () => {
  it.each(pbkdf2Vectors)(
    '%s / %s / %i rounds / %i bytes matches the published vector on both paths',
    async (password, salt, c, len, hex) => {
      const p = utf8Bytes(password);
      const s = utf8Bytes(salt);
      expect(bytesToHex(await webCryptoBackend()!.pbkdf2Sha256(p, s, c, len))).toBe(hex);
      expect(bytesToHex(await nobleBackend.pbkdf2Sha256(p, s, c, len))).toBe(hex);
    },
  );

  it('gives the same 64 digits with 600 000 rounds in a secure and an insecure context', async () => {
    const salt = hexToBytes('00112233445566778899aabbccddeeff');
    const secure = await pbkdf2Sha256Hex('000000', salt, 600_000);
    expect(secure).toMatch(/^[0-9a-f]{64}$/);
    insecureContext();
    expect(await pbkdf2Sha256Hex('000000', salt, 600_000)).toBe(secure);
  }, 30_000);

  it('hashes the secret exactly as typed (a trailing space changes the result)', async () => {
    const salt = randomBytes(16);
    const a = await pbkdf2Sha256Hex('secret', salt, 10);
    expect(await pbkdf2Sha256Hex('secret ', salt, 10)).not.toBe(a);
    expect(await pbkdf2Sha256Hex('secret', randomBytes(16), 10)).not.toBe(a);
  });

  it.each([0, -1, 1.5])('refuses %d iterations', async (c) => {
    await expect(pbkdf2Sha256Hex('x', randomBytes(16), c)).rejects.toThrow();
  });
});

describe('hex encoding', () => {
  it('round-trips bytes with zero padding and lower case', () => {
    const bytes = new Uint8Array([0, 1, 15, 16, 171, 255]);
    expect(bytesToHex(bytes)).toBe('00010f10abff');
    expect(Array.from(hexToBytes('00010F10abff'))).toEqual(Array.from(bytes));
  });

  it.each(['abc', 'zz'])('refuses malformed hex %j', (hex) => {
    expect(() => hexToBytes(hex)).toThrow();
  });
});

describe('random values', () => {
  it('gives the asked number of bytes, beyond the 65 536-byte platform limit too', () => {
    expect(randomBytes(0)).toHaveLength(0);
    const big = randomBytes(70_000);
    expect(big).toHaveLength(70_000);
    // The tail beyond the first platform call is filled as well.
    expect(big.subarray(65_536).some((b) => b !== 0)).toBe(true);
    expect(randomHex(16)).toMatch(/^[0-9a-f]{32}$/);
  });

  it('makes distinct lower-case version-4 UUIDs with and without crypto.randomUUID', () => {
    const secure = new Set(Array.from({ length: 200 }, randomUuid));
    insecureContext();
    const insecure = new Set(Array.from({ length: 200 }, randomUuid));
    expect(secure.size).toBe(200);
    expect(insecure.size).toBe(200);
    for (const id of [...secure, ...insecure]) expect(id).toMatch(UUID_V4_PATTERN);
  });

  it('fails loudly rather than use a weak source when no secure one exists', () => {
    vi.stubGlobal('crypto', undefined);
    expect(() => randomBytes(4)).toThrow();
    expect(() => randomUuid()).toThrow();
  });
});
