// Derives one secret hash per message, off the page's thread. A worker has no
// page to keep drawing, so the derivation runs in one go: the platform's own
// PBKDF2 where this context has it, else the plain library without pauses.
import { pbkdf2 } from '@noble/hashes/pbkdf2.js';
import { sha256 } from '@noble/hashes/sha2.js';
import { bytesToHex, hexToBytes, utf8Bytes, webCryptoBackend } from '../../data/crypto';
import { PBKDF2_ITERATIONS } from '../../data/secrets';

interface Request {
  n: number;
  secret: string;
  sel: string;
  iterations?: number;
}

async function derive(secret: string, salt: string, c: number): Promise<string> {
  const web = webCryptoBackend();
  if (web) return bytesToHex(await web.pbkdf2Sha256(utf8Bytes(secret), hexToBytes(salt), c, 32));
  return bytesToHex(pbkdf2(sha256, utf8Bytes(secret), hexToBytes(salt), { c, dkLen: 32 }));
}

self.onmessage = async (e: MessageEvent<Request>) => {
  const { n, secret, sel: salt, iterations = PBKDF2_ITERATIONS } = e.data;
  try {
    self.postMessage({ n, hex: await derive(secret, salt, iterations) });
  } catch (error) {
    self.postMessage({ n, erreur: error instanceof Error ? error.message : String(error) });
  }
};
