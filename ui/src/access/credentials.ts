// Credentials: the account record, salts and the secret hash (PBKDF2-HMAC-SHA-256,
// 600 000 rounds, 32 bytes; defined beside the other hashing helpers in data/).
import { hashSecret, PBKDF2_ITERATIONS } from '../data/secrets';
import { bytesToHex, hexToBytes } from '../data/crypto';

export { bytesToHex as encoderHex, hexToBytes as decoderHex };
export { hashSecret, PBKDF2_ITERATIONS, newSalt, SALT_BYTES } from '../data/secrets';

/** An account of the `comptes` table. */
export type { Account } from '../data/db';

/** Exact comparison of a freshly derived hash with the stored one. */
export async function verifySecret(
  secret: string,
  selHex: string,
  hashAttendu: string,
  iterations = PBKDF2_ITERATIONS,
): Promise<boolean> {
  return (await hashSecret(secret, selHex, iterations)) === hashAttendu;
}
