// Derives one secret hash per message, off the page's thread.
import { hashSecret } from '../../data/secrets';

interface Demande {
  n: number;
  secret: string;
  sel: string;
  iterations?: number;
}

self.onmessage = async (e: MessageEvent<Demande>) => {
  const { n, secret, sel, iterations } = e.data;
  try {
    self.postMessage({ n, hex: await hashSecret(secret, sel, iterations) });
  } catch (error) {
    self.postMessage({ n, erreur: error instanceof Error ? error.message : String(error) });
  }
};
