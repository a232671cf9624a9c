// The secret hash of PINs and passwords: PBKDF2-HMAC-SHA-256, 600 000 rounds,
// a 16-byte salt as 32 hex digits, a 32-byte result as 64 hex digits. The
// parameters are part of the stored accounts and of the LAN protocol: the
// owner's device and every collaborator's browser must derive the same digits.
import { hexToBytes, pbkdf2Sha256Hex, randomHex } from './crypto';

export const PBKDF2_ITERATIONS = 600_000;
export const SALT_BYTES = 16;

/** A new salt: `taille` secure random bytes as lower-case hex. */
export function newSalt(size = SALT_BYTES): string {
  return randomHex(size);
}

/** The secret hash of a text (as typed: no trim, no case folding) under a hex salt. */
export function hashSecret(secret: string, saltHex: string, iterations = PBKDF2_ITERATIONS): Promise<string> {
  return pbkdf2Sha256Hex(secret, hexToBytes(saltHex), iterations, 32);
}
