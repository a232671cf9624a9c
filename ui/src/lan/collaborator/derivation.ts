// The secret hashes of a login, derived side by side. On a collaborator's
// browser (plain http: no Web Crypto) each 600 000-round derivation runs in
// JavaScript and takes a second or more on a phone; a first access needs four.
// Each goes to its own worker, so they use the device's cores at once and the
// page keeps drawing. Where workers cannot start, the page derives them itself
// (the fallback yields to the page between slices).
import { hashSecret, PBKDF2_ITERATIONS } from '../../data/secrets';
import TravailleurDerivation from './derivation.worker?worker&inline';

export interface DemandeHash {
  secret: string;
  /** The salt, as hex. */
  sel: string;
}

const MAX_TRAVAILLEURS = 4;

interface Travailleur {
  worker: Worker;
  attente: Map<number, { ok: (hex: string) => void; ko: (e: Error) => void }>;
}

let reserve: Travailleur[] = [];
let suivant = 0;

function peutCreer(): boolean {
  return typeof Worker === 'function';
}

function nombreVoulu(n: number): number {
  const coeurs =
    typeof navigator !== 'undefined' && navigator.hardwareConcurrency > 0 ? navigator.hardwareConcurrency : 2;
  return Math.max(1, Math.min(n, MAX_TRAVAILLEURS, coeurs));
}

function creer(): Travailleur {
  const worker = new TravailleurDerivation();
  const t: Travailleur = { worker, attente: new Map() };
  worker.onmessage = (e: MessageEvent<{ n: number; hex?: string; erreur?: string }>) => {
    const p = t.attente.get(e.data.n);
    if (!p) return;
    t.attente.delete(e.data.n);
    if (typeof e.data.hex === 'string') p.ok(e.data.hex);
    else p.ko(new Error(e.data.erreur ?? 'Calcul impossible.'));
  };
  worker.onerror = (e) => {
    e.preventDefault();
    for (const p of t.attente.values()) p.ko(new Error(e.message || 'Calcul impossible.'));
    t.attente.clear();
    reserve = reserve.filter((x) => x !== t);
    worker.terminate();
  };
  return t;
}

/** Starts the workers ahead of the first login, so that a click finds them ready. */
export function prechaufferDerivation(n = MAX_TRAVAILLEURS): void {
  if (!peutCreer()) return;
  try {
    while (reserve.length < nombreVoulu(n)) reserve.push(creer());
  } catch {
    /* derivations then run on the page */
  }
}

/** Ends the workers (the session is open: no more derivations for now). */
export function libererDerivation(): void {
  for (const t of reserve) t.worker.terminate();
  reserve = [];
}

let tour = 0;

function surTravailleur(t: Travailleur, d: DemandeHash, iterations: number): Promise<string> {
  const n = ++suivant;
  return new Promise((ok, ko) => {
    t.attente.set(n, { ok, ko });
    t.worker.postMessage({ n, secret: d.secret, sel: d.sel, iterations });
  });
}

/**
 * The secret hash of each request, in order. Each request goes to the next
 * worker in turn, so requests made together or one by one spread over the
 * cores; a worker failure falls back to deriving on the page.
 */
export async function deriverHashes(
  demandes: readonly DemandeHash[],
  surAvancement?: (faits: number) => void,
  iterations = PBKDF2_ITERATIONS,
): Promise<string[]> {
  if (demandes.length === 0) return [];
  prechaufferDerivation();
  let faits = 0;
  const fini = (hex: string) => {
    surAvancement?.(++faits);
    return hex;
  };
  const surPage = (d: DemandeHash) => hashSecret(d.secret, d.sel, iterations);
  return Promise.all(
    demandes.map((d) => {
      const t = reserve.length > 0 ? reserve[tour++ % reserve.length] : undefined;
      return (t ? surTravailleur(t, d, iterations).catch(() => surPage(d)) : surPage(d)).then(fini);
    }),
  );
}

export type Deriver = typeof deriverHashes;

/**
 * Derivations kept by request, so that hashes started while the user types
 * are ready when the form is sent. A request already under way or done is
 * not derived again. `oublier` drops every kept hash.
 */
export function memoDerivations(base: Deriver = deriverHashes) {
  const cache = new Map<string, Promise<string>>();
  const cle = (d: DemandeHash) => `${d.sel}\u0000${d.secret}`;
  const obtenir = (d: DemandeHash) => {
    let p = cache.get(cle(d));
    if (!p) {
      p = base([d]).then((h) => h[0]);
      cache.set(cle(d), p);
      p.catch(() => cache.delete(cle(d)));
    }
    return p;
  };
  return {
    precalculer(demandes: readonly DemandeHash[]) {
      for (const d of demandes) void obtenir(d).catch(() => undefined);
    },
    deriver(demandes: readonly DemandeHash[], surAvancement?: (faits: number) => void): Promise<string[]> {
      let faits = 0;
      return Promise.all(
        demandes.map((d) =>
          obtenir(d).then((h) => {
            surAvancement?.(++faits);
            return h;
          }),
        ),
      );
    },
    oublier() {
      cache.clear();
    },
  };
}
