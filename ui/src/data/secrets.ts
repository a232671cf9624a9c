// The secret hash of PINs and passwords: PBKDF2-HMAC-SHA-256, 600 000 rounds,
// a 16-byte salt as 32 hex digits, a 32-byte result as 64 hex digits. The
// parameters are part of the stored accounts and of the LAN protocol: the
// owner's device and every collaborator's browser must derive the same digits.
import { hexToBytes, pbkdf2Sha256Hex, randomHex } from './crypto';

export const ITERATIONS_PBKDF2 = 600_000;
export const TAILLE_SEL_OCTETS = 16;

/** A new salt: `taille` secure random bytes as lower-case hex. */
export function nouveauSel(taille = TAILLE_SEL_OCTETS): string {
  return randomHex(taille);
}

/** The secret hash of a text (as typed: no trim, no case folding) under a hex salt. */
export function hashSecret(secret: string, selHex: string, iterations = ITERATIONS_PBKDF2): Promise<string> {
  return pbkdf2Sha256Hex(secret, hexToBytes(selHex), iterations, 32);
}
