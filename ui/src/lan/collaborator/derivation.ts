// The secret hashes of a login, derived side by side. On a collaborator's
// browser (plain http: no Web Crypto) each 600 000-round derivation runs in
// JavaScript and takes a second or more on a phone; a first access needs four.
// Each goes to its own worker, so they use the device's cores at once and the
// page keeps drawing. Where workers cannot start, the page derives them itself
// (the fallback yields to the page between slices).
import { hashSecret, ITERATIONS_PBKDF2 } from '../../data/secrets';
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
  const coeurs = typeof navigator !== 'undefined' && navigator.hardwareConcurrency > 0 ? navigator.hardwareConcurrency : 2;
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

function surTravailleur(t: Travailleur, d: DemandeHash, iterations: number): Promise<string> {
  const n = ++suivant;
  return new Promise((ok, ko) => {
    t.attente.set(n, { ok, ko });
    t.worker.postMessage({ n, secret: d.secret, sel: d.sel, iterations });
  });
}

/**
 * The secret hash of each request, in order. Runs them in parallel on
 * workers; any worker failure falls back to deriving on the page.
 */
export async function deriverHashes(
  demandes: readonly DemandeHash[],
  surAvancement?: (faits: number) => void,
  iterations = ITERATIONS_PBKDF2,
): Promise<string[]> {
  if (demandes.length === 0) return [];
  prechaufferDerivation(demandes.length);
  const travailleurs = reserve.slice(0, nombreVoulu(demandes.length));
  let faits = 0;
  const fini = (hex: string) => {
    surAvancement?.(++faits);
    return hex;
  };
  const surPage = (d: DemandeHash) => hashSecret(d.secret, d.sel, iterations);
  return Promise.all(
    demandes.map((d, i) =>
      (travailleurs.length === 0
        ? surPage(d)
        : surTravailleur(travailleurs[i % travailleurs.length], d, iterations).catch(() => surPage(d))
      ).then(fini),
    ),
  );
}
