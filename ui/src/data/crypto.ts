/**
 * Cryptographic helpers shared by every part of the user interface:
 * SHA-256, PBKDF2-HMAC-SHA-256, secure random bytes and version-4 UUIDs.
 *
 * Two interchangeable implementations give the same bits:
 * - Web Crypto (`crypto.subtle`, `crypto.randomUUID`) on the owner's device,
 *   which is a secure context;
 * - `@noble/hashes` with `crypto.getRandomValues` in a collaborator's browser,
 *   which loads the page over plain http on the LAN (an insecure context where
 *   `crypto.subtle` and `crypto.randomUUID` do not exist).
 * The choice is made at each call, so a page always uses what it has.
 */
import { pbkdf2Async } from '@noble/hashes/pbkdf2.js';
import { sha256 } from '@noble/hashes/sha2.js';
import { bytesToHex as nobleBytesToHex, hexToBytes as nobleHexToBytes } from '@noble/hashes/utils.js';

/** 64 "0" characters: the digest that stands before the first journal entry. */
export const ZERO_HASH = '0'.repeat(64);

/** One implementation of the hashing primitives. */
export interface CryptoBackend {
  readonly name: 'webcrypto' | 'noble';
  sha256(data: Uint8Array): Promise<Uint8Array>;
  pbkdf2Sha256(password: Uint8Array, salt: Uint8Array, iterations: number, lengthBytes: number): Promise<Uint8Array>;
}

/** Each byte as two lower-case hexadecimal digits, in order. */
export function bytesToHex(bytes: Uint8Array): string {
  return nobleBytesToHex(bytes);
}

/** Hexadecimal text to bytes (upper or lower case); throws on odd length or a non-hex digit. */
export function hexToBytes(hex: string): Uint8Array {
  return nobleHexToBytes(hex);
}

/** The UTF-8 bytes of a text, exactly as given (no trimming or normalisation). */
export function utf8Bytes(text: string): Uint8Array {
  return new TextEncoder().encode(text);
}

function toBytes(data: string | Uint8Array): Uint8Array {
  return typeof data === 'string' ? utf8Bytes(data) : data;
}

function platformCrypto(): Crypto | undefined {
  const c = (globalThis as { crypto?: Crypto }).crypto;
  return c ?? undefined;
}

/**
 * Copies bytes into a fresh Uint8Array over its own buffer. Web Crypto is given
 * typed-array views only: a bare ArrayBuffer from another realm (a test window
 * emulation replaces the global ArrayBuffer) is refused.
 */
function ownBuffer(bytes: Uint8Array): Uint8Array<ArrayBuffer> {
  const copy = new Uint8Array(bytes.byteLength);
  copy.set(bytes);
  return copy;
}

/** The Web Crypto implementation, or undefined where `crypto.subtle` is missing. */
export function webCryptoBackend(): CryptoBackend | undefined {
  const subtle = platformCrypto()?.subtle;
  if (!subtle) return undefined;
  return {
    name: 'webcrypto',
    async sha256(data) {
      return new Uint8Array(await subtle.digest('SHA-256', ownBuffer(data)));
    },
    async pbkdf2Sha256(password, salt, iterations, lengthBytes) {
      const key = await subtle.importKey('raw', ownBuffer(password), 'PBKDF2', false, ['deriveBits']);
      const bits = await subtle.deriveBits(
        { name: 'PBKDF2', hash: 'SHA-256', salt: ownBuffer(salt), iterations },
        key,
        lengthBytes * 8,
      );
      return new Uint8Array(bits);
    },
  };
}

/** The pure-JavaScript implementation used in insecure contexts. */
export const nobleBackend: CryptoBackend = {
  name: 'noble',
  async sha256(data) {
    return sha256(data);
  },
  async pbkdf2Sha256(password, salt, iterations, lengthBytes) {
    // The async variant yields to the event loop so that 600 000 rounds do not freeze the page.
    return pbkdf2Async(sha256, password, salt, { c: iterations, dkLen: lengthBytes });
  },
};

/** The implementation this page uses now: Web Crypto when present, else the fallback. */
export function activeBackend(): CryptoBackend {
  return webCryptoBackend() ?? nobleBackend;
}

/** SHA-256 of a text's UTF-8 bytes (or of raw bytes), as 64 lower-case hex digits. */
export async function sha256Hex(data: string | Uint8Array): Promise<string> {
  return bytesToHex(await activeBackend().sha256(toBytes(data)));
}

/**
 * Synchronous SHA-256 hex digest (same bits as {@link sha256Hex}).
 * For code that runs inside an IndexedDB transaction: awaiting anything but a
 * store request there lets the transaction commit early, so the hash must not
 * be a platform promise.
 */
export function sha256HexSync(data: string | Uint8Array): string {
  return bytesToHex(sha256(toBytes(data)));
}

/**
 * PBKDF2 with HMAC-SHA-256. The password is a text (its UTF-8 bytes as typed)
 * or bytes; the salt is bytes. Returns `lengthBytes` bytes (32 by default).
 */
export async function pbkdf2Sha256(
  password: string | Uint8Array,
  salt: Uint8Array,
  iterations: number,
  lengthBytes = 32,
): Promise<Uint8Array> {
  if (!Number.isInteger(iterations) || iterations < 1) {
    throw new Error(`Nombre d'itérations PBKDF2 invalide : ${iterations}`);
  }
  if (!Number.isInteger(lengthBytes) || lengthBytes < 1) {
    throw new Error(`Longueur PBKDF2 invalide : ${lengthBytes}`);
  }
  return activeBackend().pbkdf2Sha256(toBytes(password), salt, iterations, lengthBytes);
}

/** {@link pbkdf2Sha256} written as lower-case hex (64 digits for the default 32 bytes). */
export async function pbkdf2Sha256Hex(
  password: string | Uint8Array,
  salt: Uint8Array,
  iterations: number,
  lengthBytes = 32,
): Promise<string> {
  return bytesToHex(await pbkdf2Sha256(password, salt, iterations, lengthBytes));
}

/** `count` bytes from the platform's secure random source (never Math.random). */
export function randomBytes(count: number): Uint8Array {
  const c = platformCrypto();
  if (!c || typeof c.getRandomValues !== 'function') {
    throw new Error('Aucune source aléatoire sûre sur cet appareil.');
  }
  const out = new Uint8Array(count);
  // getRandomValues fills at most 65 536 bytes per call.
  for (let offset = 0; offset < count; offset += 65536) {
    c.getRandomValues(out.subarray(offset, Math.min(count, offset + 65536)));
  }
  return out;
}

/** `count` secure random bytes as lower-case hex (2 × count digits). */
export function randomHex(count: number): string {
  return bytesToHex(randomBytes(count));
}

/** A version-4 UUID built from 16 given bytes (the version and variant bits are set). */
export function uuidFromBytes(bytes: Uint8Array): string {
  if (bytes.length !== 16) throw new Error('Un UUID demande 16 octets.');
  const b = new Uint8Array(bytes);
  b[6] = (b[6] & 0x0f) | 0x40;
  b[8] = (b[8] & 0x3f) | 0x80;
  const h = bytesToHex(b);
  return `${h.slice(0, 8)}-${h.slice(8, 12)}-${h.slice(12, 16)}-${h.slice(16, 20)}-${h.slice(20)}`;
}

/** A random version-4 UUID in lower case, e.g. "3b241101-e2bb-4255-8caf-4136c566a962". */
export function randomUuid(): string {
  const c = platformCrypto();
  if (c && typeof c.randomUUID === 'function') return c.randomUUID().toLowerCase();
  return uuidFromBytes(randomBytes(16));
}

/** Canonical lower-case version-4 UUID. */
export const UUID_V4_PATTERN = /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/;
