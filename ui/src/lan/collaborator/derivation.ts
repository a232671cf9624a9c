// The secret hashes of a login, derived side by side. On a collaborator's
// browser (plain http: no Web Crypto) each 600 000-round derivation runs in
// JavaScript and takes a second or more on a phone; a first access needs four.
// Each goes to its own worker, so they use the device's cores at once and the
// page keeps drawing. Where workers cannot start, the page derives them itself
// (the fallback yields to the page between slices).
import { hashSecret, PBKDF2_ITERATIONS } from '../../data/secrets';
import TravailleurDerivation from './derivation.worker?worker&inline';

export interface HashRequest {
  secret: string;
  /** The salt, as hex. */
  sel: string;
}

const MAX_WORKERS = 4;

interface DerivationWorker {
  worker: Worker;
  attente: Map<number, { ok: (hex: string) => void; ko: (e: Error) => void }>;
}

let reserve: DerivationWorker[] = [];
let next = 0;

function canCreate(): boolean {
  return typeof Worker === 'function';
}

function wantedCount(n: number): number {
  const cores =
    typeof navigator !== 'undefined' && navigator.hardwareConcurrency > 0 ? navigator.hardwareConcurrency : 2;
  return Math.max(1, Math.min(n, MAX_WORKERS, cores));
}

function create(): DerivationWorker {
  const worker = new TravailleurDerivation();
  const t: DerivationWorker = { worker, attente: new Map() };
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
export function warmUpDerivation(n = MAX_WORKERS): void {
  if (!canCreate()) return;
  try {
    while (reserve.length < wantedCount(n)) reserve.push(create());
  } catch {
    /* derivations then run on the page */
  }
}

/** Ends the workers (the session is open: no more derivations for now). */
export function releaseDerivation(): void {
  for (const t of reserve) t.worker.terminate();
  reserve = [];
}

let round = 0;

function onWorker(t: DerivationWorker, d: HashRequest, iterations: number): Promise<string> {
  const n = ++next;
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
export async function deriveHashes(
  requests: readonly HashRequest[],
  onProgress?: (done: number) => void,
  iterations = PBKDF2_ITERATIONS,
): Promise<string[]> {
  if (requests.length === 0) return [];
  warmUpDerivation();
  let done = 0;
  const finished = (hex: string) => {
    onProgress?.(++done);
    return hex;
  };
  const onPage = (d: HashRequest) => hashSecret(d.secret, d.sel, iterations);
  return Promise.all(
    requests.map((d) => {
      const t = reserve.length > 0 ? reserve[round++ % reserve.length] : undefined;
      return (t ? onWorker(t, d, iterations).catch(() => onPage(d)) : onPage(d)).then(finished);
    }),
  );
}

export type Derive = typeof deriveHashes;

/**
 * Derivations kept by request, so that hashes started while the user types
 * are ready when the form is sent. A request already under way or done is
 * not derived again. `oublier` drops every kept hash.
 */
export function derivationMemo(base: Derive = deriveHashes) {
  const cache = new Map<string, Promise<string>>();
  const key = (d: HashRequest) => `${d.sel}\u0000${d.secret}`;
  const obtain = (d: HashRequest) => {
    let p = cache.get(key(d));
    if (!p) {
      p = base([d]).then((h) => h[0]);
      cache.set(key(d), p);
      p.catch(() => cache.delete(key(d)));
    }
    return p;
  };
  return {
    precompute(requests: readonly HashRequest[]) {
      for (const d of requests) void obtain(d).catch(() => undefined);
    },
    derive(requests: readonly HashRequest[], onProgress?: (done: number) => void): Promise<string[]> {
      let done = 0;
      return Promise.all(
        requests.map((d) =>
          obtain(d).then((h) => {
            onProgress?.(++done);
            return h;
          }),
        ),
      );
    },
    forget() {
      cache.clear();
    },
  };
}
