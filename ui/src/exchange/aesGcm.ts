/**
 * AES-256-GCM with a 128-bit tag and no additional data, in two interchangeable
 * implementations that give the same bytes: Web Crypto where `crypto.subtle`
 * exists, and `@noble/ciphers` in an insecure context (a page served over plain
 * http on the LAN), where it does not. The output is the ciphertext followed
 * by the tag, as Web Crypto writes it.
 */
import { gcm } from '@noble/ciphers/aes.js';

export interface AesGcmBackend {
  readonly name: 'webcrypto' | 'noble';
  encrypt(key: Uint8Array, iv: Uint8Array, plaintext: Uint8Array): Promise<Uint8Array>;
  /** Rejects when the tag does not verify (wrong key or altered bytes). */
  decrypt(key: Uint8Array, iv: Uint8Array, sealed: Uint8Array): Promise<Uint8Array>;
}

/** A typed-array copy over its own buffer (Web Crypto refuses views from another realm). */
function own(bytes: Uint8Array): Uint8Array<ArrayBuffer> {
  const copy = new Uint8Array(bytes.byteLength);
  copy.set(bytes);
  return copy;
}

export function webCryptoAesGcm(): AesGcmBackend | undefined {
  const subtle = (globalThis as { crypto?: Crypto }).crypto?.subtle;
  if (!subtle) return undefined;
  const importKey = (key: Uint8Array, usage: KeyUsage) =>
    subtle.importKey('raw', own(key), { name: 'AES-GCM' }, false, [usage]);
  return {
    name: 'webcrypto',
    async encrypt(key, iv, plaintext) {
      const k = await importKey(key, 'encrypt');
      return new Uint8Array(await subtle.encrypt({ name: 'AES-GCM', iv: own(iv), tagLength: 128 }, k, own(plaintext)));
    },
    async decrypt(key, iv, sealed) {
      const k = await importKey(key, 'decrypt');
      return new Uint8Array(await subtle.decrypt({ name: 'AES-GCM', iv: own(iv), tagLength: 128 }, k, own(sealed)));
    },
  };
}

export const nobleAesGcm: AesGcmBackend = {
  name: 'noble',
  async encrypt(key, iv, plaintext) {
    return gcm(key, iv).encrypt(plaintext);
  },
  async decrypt(key, iv, sealed) {
    return gcm(key, iv).decrypt(sealed);
  },
};

/** Web Crypto when the page has it, else the fallback; chosen at each call. */
export function activeAesGcm(): AesGcmBackend {
  return webCryptoAesGcm() ?? nobleAesGcm;
}
