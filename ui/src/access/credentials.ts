// Credentials: the account record, salts and the secret hash (PBKDF2-HMAC-SHA-256,
// 600 000 rounds, 32 bytes). The parameters are part of the stored data and of
// the LAN protocol: every device must derive the same 64 hex digits.
import { bytesToHex, hexToBytes, pbkdf2Sha256Hex, randomHex } from '../data/crypto';

export { bytesToHex as encoderHex, hexToBytes as decoderHex };

export const ITERATIONS_PBKDF2 = 600_000;
export const TAILLE_SEL_OCTETS = 16;

/** An account of the `comptes` table. */
export type { Compte } from '../data/db';

/** A new salt: `taille` secure random bytes as lower-case hex. */
export function nouveauSel(taille = TAILLE_SEL_OCTETS): string {
  return randomHex(taille);
}

/** The secret hash of a text (as typed: no trim, no case folding) under a hex salt. */
export function hashSecret(secret: string, selHex: string, iterations = ITERATIONS_PBKDF2): Promise<string> {
  return pbkdf2Sha256Hex(secret, hexToBytes(selHex), iterations, 32);
}

/** Exact comparison of a freshly derived hash with the stored one. */
export async function verifierSecret(
  secret: string,
  selHex: string,
  hashAttendu: string,
  iterations = ITERATIONS_PBKDF2,
): Promise<boolean> {
  return (await hashSecret(secret, selHex, iterations)) === hashAttendu;
}
