/**
 * The audit journal: append-only entries chained by SHA-256.
 *
 * Each entry's `hash_courant` is the SHA-256 of its chained text, which begins
 * with the digest of the entry before it in chain order (by `horodatage`, then
 * by `id` for equal instants, which is how the `horodatage` index orders rows).
 *
 * Appends are serialised by IndexedDB itself: every append runs in a read-write
 * transaction over `journal` (its own, or the caller's save/delete transaction),
 * and read-write transactions whose scopes overlap never run at the same time,
 * so reading the chain head and adding the entry is one atomic step. The digest
 * is computed synchronously because awaiting anything but a store request would
 * let the transaction commit half-way.
 *
 * Entries written within one millisecond: the new entry gets an `id` that sorts
 * after the head's `id` (see {@link nextEntryStamp}), so the index order of equal
 * instants is the order of appending and the chain verifies intact.
 */
import { UUID_V4_PATTERN, ZERO_HASH, randomBytes, randomUuid, sha256HexSync } from './crypto';
import { db as defaultDb, type JournalEntry, type KovariDatabase } from './db';

export type { JournalEntry } from './db';

/** Action codes written by the system. */
export const JOURNAL_ACTIONS = {
  INITIALISATION: 'INITIALISATION',
  CREATION: 'CREATION',
  MODIFICATION: 'MODIFICATION',
  SUPPRESSION_GROUPEE: 'SUPPRESSION_GROUPEE',
  GENERATION_EXEMPLES: 'GENERATION_EXEMPLES',
  EFFACEMENT_EXEMPLES: 'EFFACEMENT_EXEMPLES',
  RESTAURATION_SAUVEGARDE: 'RESTAURATION_SAUVEGARDE',
  SYNC_TOMBSTONES: 'SYNC_TOMBSTONES',
  CONFLIT_RESOLU_LOCAL: 'CONFLIT_RESOLU_LOCAL',
  CONFLIT_RESOLU_DISTANT: 'CONFLIT_RESOLU_DISTANT',
  MAJ_PARAMETRES: 'MAJ_PARAMETRES',
  DEMARRAGE_WIFI_LOCAL: 'DEMARRAGE_WIFI_LOCAL',
  ARRET_WIFI_LOCAL: 'ARRET_WIFI_LOCAL',
  AJOUT_COLLABORATEUR: 'AJOUT_COLLABORATEUR',
  REVOCATION_COLLAB: 'REVOCATION_COLLAB',
  REACTIVATION_COLLAB: 'REACTIVATION_COLLAB',
  REVOCATION_APPAREIL_WIFI: 'REVOCATION_APPAREIL_WIFI',
  INVITATION_VALIDEE: 'INVITATION_VALIDEE',
} as const;

export type JournalAction = (typeof JOURNAL_ACTIONS)[keyof typeof JOURNAL_ACTIONS];

/** Number of entries the journal screen shows. */
export const JOURNAL_SCREEN_LIMIT = 80;

/** `hash_precedent` of the first entry. */
export const GENESIS_HASH = ZERO_HASH;

/** Result of a verification; `anomalieIndex` only when the chain is broken. */
export interface JournalVerification {
  intact: boolean;
  total: number;
  anomalyIndex?: number;
}

type Chained = Pick<JournalEntry, 'hash_precedent' | 'horodatage' | 'utilisateur' | 'action' | 'cible' | 'details'>;

const text = (v: unknown): string => (v === undefined || v === null ? '' : String(v));

/** The chained text: six fields joined by "|", as stored, without escaping. */
export function chainedText(e: Chained): string {
  return [e.hash_precedent, e.horodatage, e.utilisateur, e.action, e.cible, e.details].map(text).join('|');
}

/** SHA-256 hex digest of an entry's chained text. */
export function entryHash(e: Chained): string {
  return sha256HexSync(chainedText(e));
}

// The 122 random bits of a version-4 UUID, as one integer, and back.
const RANDOM_BITS_MAX = (1n << 122n) - 1n;

function uuidRandomBits(id: string): bigint {
  const h = id.replace(/-/g, '');
  const variantLow = BigInt(parseInt(h[16], 16) & 0x3);
  return (
    (BigInt('0x' + h.slice(0, 12)) << 74n) |
    (BigInt('0x' + h.slice(13, 16)) << 62n) |
    (variantLow << 60n) |
    BigInt('0x' + h.slice(17, 32))
  );
}

function uuidFromRandomBits(bits: bigint): string {
  const hex = (value: bigint, digits: number) => value.toString(16).padStart(digits, '0');
  const a = hex(bits >> 74n, 12);
  const b = hex((bits >> 62n) & 0xfffn, 3);
  const variant = (8n | ((bits >> 60n) & 0x3n)).toString(16);
  const c = hex(bits & ((1n << 60n) - 1n), 15);
  const h = a + '4' + b + variant + c;
  return `${h.slice(0, 8)}-${h.slice(8, 12)}-${h.slice(12, 16)}-${h.slice(16, 20)}-${h.slice(20)}`;
}

function randomBigInt(bytes: number): bigint {
  let n = 0n;
  for (const b of randomBytes(bytes)) n = (n << 8n) | BigInt(b);
  return n;
}

/**
 * A random version-4 UUID that sorts after `previous` (string order, the
 * order of the store's keys), or undefined when none can exist. For a v4
 * `previous` the result is drawn uniformly from the UUIDs above it.
 */
export function uuidAfter(previous: string): string | undefined {
  if (UUID_V4_PATTERN.test(previous)) {
    const low = uuidRandomBits(previous);
    const room = RANDOM_BITS_MAX - low;
    if (room <= 0n) return undefined;
    // 160 random bits reduced modulo `room`: the bias is below 2^-38.
    return uuidFromRandomBits(low + 1n + (randomBigInt(20) % room));
  }
  // A foreign id: a few plain draws, then give up.
  for (let i = 0; i < 64; i++) {
    const id = randomUuid();
    if (id > previous) return id;
  }
  return undefined;
}

/**
 * Instant and id of the next entry, given the chain head and the current time.
 * - Normally: now and a fresh random UUID.
 * - Same millisecond as the head: an id that sorts after the head's, so the
 *   new entry follows the head in chain order.
 * - When no such id exists (practically never): the head's instant + 1 ms.
 * A clock set back is not hidden: the entry keeps its earlier instant, and the
 * verification reports it.
 */
export function nextEntryStamp(
  head: Pick<JournalEntry, 'horodatage' | 'id'> | undefined,
  now: Date = new Date(),
): { horodatage: string; id: string } {
  const horodatage = now.toISOString();
  if (!head || head.horodatage !== horodatage) return { horodatage, id: randomUuid() };
  const id = uuidAfter(text(head.id));
  if (id !== undefined) return { horodatage, id };
  return { horodatage: new Date(now.getTime() + 1).toISOString(), id: randomUuid() };
}

/**
 * Appends one entry and returns it. Runs in the caller's transaction when it
 * is inside one that covers `journal` (a save or delete), else in its own.
 */
export async function appendJournal(
  user: string,
  action: string,
  target: string,
  details: string,
  database: KovariDatabase = defaultDb,
): Promise<JournalEntry> {
  return database.transaction('rw', database.journal, async () => {
    const head = await database.journal.orderBy('horodatage').last();
    const stamp = nextEntryStamp(head);
    const hash_precedent = head ? text(head.hash_courant) : GENESIS_HASH;
    const partial = {
      hash_precedent,
      horodatage: stamp.horodatage,
      utilisateur: text(user),
      action: text(action),
      cible: text(target),
      details: text(details),
    };
    const entry: JournalEntry = { id: stamp.id, ...partial, hash_courant: entryHash(partial) };
    await database.journal.add(entry);
    return entry;
  });
}

/** Checks a list of entries already in chain order (pure; used by {@link verifyJournal}). */
export function verifyChain(entries: readonly JournalEntry[]): JournalVerification {
  let expected = GENESIS_HASH;
  for (let i = 0; i < entries.length; i++) {
    const e = entries[i];
    if (text(e.hash_precedent) !== expected) return { intact: false, total: entries.length, anomalyIndex: i };
    const hash = entryHash(e);
    if (hash !== e.hash_courant) return { intact: false, total: entries.length, anomalyIndex: i };
    expected = hash;
  }
  return { intact: true, total: entries.length };
}

/** Reads the whole journal in chain order and finds the first bad entry. */
export async function verifyJournal(database: KovariDatabase = defaultDb): Promise<JournalVerification> {
  return verifyChain(await database.journal.orderBy('horodatage').toArray());
}

/** The text the journal screen shows for a verification result. */
export function verificationMessage(result: JournalVerification): string {
  return result.intact
    ? `Chaîne SHA-256 intacte (${result.total} entrées).`
    : `Anomalie détectée à l'index ${result.anomalyIndex}.`;
}

/** The newest entries (by `horodatage`), newest first: 80 for the journal screen. */
export async function readLatestJournal(
  limit: number = JOURNAL_SCREEN_LIMIT,
  database: KovariDatabase = defaultDb,
): Promise<JournalEntry[]> {
  return database.journal.orderBy('horodatage').reverse().limit(limit).toArray();
}
