import { describe, expect, it } from 'vitest';
import { nobleBackend, webCryptoBackend } from '../data/crypto';
import { decoderHex, encoderHex, hashSecret, newSalt, verifySecret } from './credentials';

describe('salts', () => {
  it('are 16 random bytes as 32 lower-case hex digits, different each time', () => {
    const a = newSalt();
    const b = newSalt();
    expect(a).toMatch(/^[0-9a-f]{32}$/);
    expect(a).not.toBe(b);
    expect(newSalt(4)).toMatch(/^[0-9a-f]{8}$/);
  });

  it('hex encoding and decoding are inverse and zero-padded', () => {
    expect(encoderHex(new Uint8Array([0, 15, 255]))).toBe('000fff');
    expect(Array.from(decoderHex('000fff'))).toEqual([0, 15, 255]);
  });
});

describe('secret hash', () => {
  it('matches the published PBKDF2-HMAC-SHA-256 vector (passwd / salt / 1 round)', async () => {
    expect(await hashSecret('passwd', '73616c74', 1)).toBe(
      '55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc',
    );
  });

  it('uses 600 000 rounds unless told otherwise, with the same bits on both implementations', async () => {
    const sel = '00112233445566778899aabbccddeeff';
    const defaut = await hashSecret('123456', sel);
    const web = webCryptoBackend();
    expect(web).toBeDefined();
    const viaWeb = encoderHex(
      await web!.pbkdf2Sha256(new TextEncoder().encode('123456'), decoderHex(sel), 600_000, 32),
    );
    expect(defaut).toBe(viaWeb);
    expect(defaut).toMatch(/^[0-9a-f]{64}$/);
  });

  it('gives the fallback the same digits as Web Crypto', async () => {
    const sel = 'ffeeddccbbaa99887766554433221100';
    const pin = new TextEncoder().encode('000000');
    const a = await webCryptoBackend()!.pbkdf2Sha256(pin, decoderHex(sel), 2000, 32);
    const b = await nobleBackend.pbkdf2Sha256(pin, decoderHex(sel), 2000, 32);
    expect(encoderHex(a)).toBe(encoderHex(b));
  });

  it('differs with the salt, keeps leading zeros and trailing spaces significant', async () => {
    const s1 = newSalt();
    const s2 = newSalt();
    const n = 1000;
    expect(await hashSecret('000000', s1, n)).not.toBe(await hashSecret('000000', s2, n));
    expect(await hashSecret('000000', s1, n)).not.toBe(await hashSecret('0', s1, n));
    const h = await hashSecret('motdepasse ', s1, n);
    expect(await verifySecret('motdepasse ', s1, h, n)).toBe(true);
    expect(await verifySecret('motdepasse', s1, h, n)).toBe(false);
  });
});
