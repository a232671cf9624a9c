/**
 * The encrypted backup file: a small JSON envelope around an AES-256-GCM
 * ciphertext whose key comes from the owner's phrase through PBKDF2-SHA-256.
 *
 * The envelope is written with two-space indentation, so each byte of `sel`,
 * `iv` and `donnees` sits on a line of its own; the plaintext inside is compact
 * JSON of the organisation profile and the five module tables.
 *
 * Reading is strict where a crafted file could hurt: `iterations` is read before
 * anything is authenticated, so only values between 100 000 and 10 000 000 are
 * accepted (we always write 600 000); anything else is refused as unreadable
 * instead of letting a file hold the page in key derivation for hours.
 */
import { MODULES } from '../data/catalogue';
import { pbkdf2Sha256, randomBytes, utf8Bytes } from '../data/crypto';
import { nowIso } from '../data/dates';
import { db as defaultDb, PACKAGE_ID, type KovariDatabase, type ModuleRecord } from '../data/db';
import { readRecords, restoreTables, type RestoreResult } from '../data/recordStore';
import { activeAesGcm } from './aesGcm';
import { scanEnvelope } from './envelopeScan';
import { isObject } from '../data/values';

export const BACKUP_VERSION = 1;
export const BACKUP_ALGORITHM = 'AES-256-GCM';
export const BACKUP_KDF = 'PBKDF2-SHA-256';
/** Rounds written into every new file. */
export const BACKUP_ITERATIONS = 600_000;
/** Rounds accepted when reading a file (absent or 0 reads as {@link BACKUP_ITERATIONS}). */
export const ITERATIONS_MIN = 100_000;
export const ITERATIONS_MAX = 10_000_000;
export const SALT_BYTES = 16;
export const IV_BYTES = 12;
export const TAG_BYTES = 16;
export const PHRASE_MIN_CHARS = 6;
export const BACKUP_MEDIA_TYPE = 'application/json';

/** Refusal of the encryption itself (the dialog checks the phrase first, with its own text). */
export const ERROR_SHORT_PHRASE = 'La phrase de sauvegarde doit contenir au moins 6 caractères.';

/** The file as stored: members in this order. */
export interface BackupEnvelope {
  version: number;
  algorithme: string;
  kdf: string;
  iterations: number;
  sel: number[];
  iv: number[];
  donnees: number[];
}

/** What `donnees` decrypts to. */
export interface BackupPlaintext {
  application: string;
  exporte_le: string;
  structure: object;
  [table: string]: unknown;
}

/** Why a file cannot be read; the dialog shows one message for every case. */
export class BackupUnreadableError extends Error {
  constructor(reason: string) {
    super(reason);
    this.name = 'BackupUnreadableError';
  }
}

/** "tlx-sauvegarde-{ms}.kovari.json". */
export function backupFileName(epochMs: number): string {
  return `tlx-sauvegarde-${epochMs}.kovari.json`;
}

/** A phrase's length in characters as a person counts them (an emoji is one). */
export function phraseLength(phrase: string): number {
  return Array.from(phrase).length;
}

/** The plaintext: product, instant, profile, then every module table in catalogue order. */
export function buildBackupPlaintext(
  structure: object,
  tables: Readonly<Record<string, readonly ModuleRecord[]>>,
  exportedAt: string,
): BackupPlaintext {
  const plaintext: BackupPlaintext = { application: PACKAGE_ID, exporte_le: exportedAt, structure };
  for (const module of MODULES) plaintext[module.table] = tables[module.table] ?? [];
  return plaintext;
}

function checkIterations(iterations: number): void {
  if (!Number.isInteger(iterations) || iterations < ITERATIONS_MIN || iterations > ITERATIONS_MAX) {
    throw new BackupUnreadableError(`iterations hors bornes : ${iterations}`);
  }
}

async function deriveKey(phrase: string, salt: Uint8Array, iterations: number): Promise<Uint8Array> {
  return pbkdf2Sha256(utf8Bytes(phrase), salt, iterations, 32);
}

/** The sealed bytes of a backup, before they are written out. */
interface SealedBackup {
  iterations: number;
  sel: Uint8Array;
  iv: Uint8Array;
  donnees: Uint8Array;
}

async function sealBackup(plaintext: BackupPlaintext, phrase: string, iterations: number): Promise<SealedBackup> {
  if (phraseLength(phrase) < PHRASE_MIN_CHARS) throw new Error(ERROR_SHORT_PHRASE);
  // Never write a file that this program would refuse to read.
  checkIterations(iterations);
  const sel = randomBytes(SALT_BYTES);
  const iv = randomBytes(IV_BYTES);
  const key = await deriveKey(phrase, sel, iterations);
  const donnees = await activeAesGcm().encrypt(key, iv, utf8Bytes(JSON.stringify(plaintext)));
  return { iterations, sel, iv, donnees };
}

/** Encrypts a plaintext object into a new envelope (fresh salt and nonce every time). */
export async function encryptBackup(
  plaintext: BackupPlaintext,
  phrase: string,
  iterations: number = BACKUP_ITERATIONS,
): Promise<BackupEnvelope> {
  const sealed = await sealBackup(plaintext, phrase, iterations);
  return {
    version: BACKUP_VERSION,
    algorithme: BACKUP_ALGORITHM,
    kdf: BACKUP_KDF,
    iterations: sealed.iterations,
    sel: Array.from(sealed.sel),
    iv: Array.from(sealed.iv),
    donnees: Array.from(sealed.donnees),
  };
}

const ascii = (text: string): Uint8Array => new TextEncoder().encode(text);
/** Decimal digits of every byte value. */
const DIGIT_COUNT = Uint8Array.from({ length: 256 }, (_, b) => String(b).length);

/** Size of the lines of `bytes`: "    {b}" each, separated by ",\n". */
function byteLinesSize(bytes: Uint8Array): number {
  let size = bytes.length > 0 ? 6 * bytes.length - 2 : 0;
  for (let i = 0; i < bytes.length; i++) size += DIGIT_COUNT[bytes[i]];
  return size;
}

/** Writes the lines of `bytes` into `out` from `at`; returns where they end. */
function writeByteLines(out: Uint8Array, at: number, bytes: Uint8Array): number {
  for (let i = 0; i < bytes.length; i++) {
    if (i > 0) {
      out[at] = 0x2c; // ","
      out[at + 1] = 0x0a;
      at += 2;
    }
    out[at] = out[at + 1] = out[at + 2] = out[at + 3] = 0x20;
    const b = bytes[i];
    if (b >= 100) {
      out[at + 4] = 0x30 + ((b / 100) | 0);
      out[at + 5] = 0x30 + (((b / 10) | 0) % 10);
      out[at + 6] = 0x30 + (b % 10);
      at += 7;
    } else if (b >= 10) {
      out[at + 4] = 0x30 + ((b / 10) | 0);
      out[at + 5] = 0x30 + (b % 10);
      at += 6;
    } else {
      out[at + 4] = 0x30 + b;
      at += 5;
    }
  }
  return at;
}

/**
 * The file's bytes, written straight from the sealed bytes: a busy shop's
 * backup holds millions of bytes, each on a line of its own, and a number
 * or a string per byte costs far more time and memory than writing the
 * digits in place. The layout is exactly that of a standard indented JSON writer.
 */
function sealedToBytes(s: SealedBackup): Uint8Array {
  const arrays: Array<[string, Uint8Array]> = [
    ['sel', s.sel],
    ['iv', s.iv],
    ['donnees', s.donnees],
  ];
  const head = ascii(
    `{\n  "version": ${BACKUP_VERSION},\n  "algorithme": ${JSON.stringify(BACKUP_ALGORITHM)},\n` +
      `  "kdf": ${JSON.stringify(BACKUP_KDF)},\n  "iterations": ${s.iterations},\n`,
  );
  const opening = (name: string, empty: boolean) => ascii(`  "${name}": [${empty ? '' : '\n'}`);
  const closing = (empty: boolean, last: boolean) => ascii(`${empty ? '' : '\n  '}]${last ? '\n}' : ',\n'}`);
  let size = head.length;
  for (const [name, bytes] of arrays) {
    const empty = bytes.length === 0;
    size += opening(name, empty).length + byteLinesSize(bytes) + closing(empty, name === 'donnees').length;
  }
  const out = new Uint8Array(size);
  out.set(head);
  let at = head.length;
  const put = (chunk: Uint8Array) => {
    out.set(chunk, at);
    at += chunk.length;
  };
  for (const [name, bytes] of arrays) {
    const empty = bytes.length === 0;
    put(opening(name, empty));
    at = writeByteLines(out, at, bytes);
    put(closing(empty, name === 'donnees'));
  }
  return out;
}

/**
 * The file's text: the envelope indented by two spaces, one array element per
 * line, exactly as a standard indented JSON writer lays it out.
 */
export function envelopeToText(envelope: BackupEnvelope): string {
  return new TextDecoder().decode(
    sealedToBytes({
      iterations: envelope.iterations,
      sel: Uint8Array.from(envelope.sel),
      iv: Uint8Array.from(envelope.iv),
      donnees: Uint8Array.from(envelope.donnees),
    }),
  );
}

function byteArray(value: unknown, member: string, minLength: number): Uint8Array {
  if (value instanceof Uint8Array && value.length >= minLength) return value;
  if (!Array.isArray(value) || value.length < minLength) {
    throw new BackupUnreadableError(`${member} absent ou trop court`);
  }
  const out = new Uint8Array(value.length);
  for (let i = 0; i < value.length; i++) {
    const b: unknown = value[i];
    if (typeof b !== 'number' || !Number.isInteger(b) || b < 0 || b > 255) {
      throw new BackupUnreadableError(`${member} : octet invalide`);
    }
    out[i] = b;
  }
  return out;
}

/** `iterations` of a file: absent, null or 0 means 600 000; otherwise it must be in bounds. */
export function envelopeIterations(envelope: Record<string, unknown>): number {
  const value = envelope.iterations;
  if (value === undefined || value === null || value === 0) return BACKUP_ITERATIONS;
  if (typeof value !== 'number') throw new BackupUnreadableError('iterations non numérique');
  checkIterations(value);
  return value;
}

/**
 * Decrypts an envelope (as parsed from a file) with the phrase and returns the
 * parsed plaintext. Rejects with {@link BackupUnreadableError} for a malformed
 * envelope, a wrong phrase or altered bytes (GCM cannot tell those two apart).
 * `version`, `algorithme` and `kdf` are not read.
 */
export async function decryptBackup(envelope: unknown, phrase: string): Promise<unknown> {
  if (!isObject(envelope)) throw new BackupUnreadableError('enveloppe absente');
  const iterations = envelopeIterations(envelope);
  const sel = byteArray(envelope.sel, 'sel', 1);
  const iv = byteArray(envelope.iv, 'iv', 1);
  const donnees = byteArray(envelope.donnees, 'donnees', TAG_BYTES);
  const key = await deriveKey(phrase, sel, iterations);
  let clear: Uint8Array;
  try {
    clear = await activeAesGcm().decrypt(key, iv, donnees);
  } catch {
    throw new BackupUnreadableError('authentification refusée');
  }
  try {
    return JSON.parse(new TextDecoder('utf-8', { fatal: true }).decode(clear));
  } catch {
    throw new BackupUnreadableError('contenu illisible');
  }
}

/**
 * Parses a file (its bytes, or its text) into its envelope object, the byte
 * arrays possibly as `Uint8Array`; refuses what is not JSON. Bytes that are
 * not UTF-8 read as a text reader reads them: replaced, then parsed.
 */
export function parseBackupFile(contenu: Uint8Array | string): unknown {
  const bytes = typeof contenu === 'string' ? utf8Bytes(contenu) : contenu;
  const scanned = scanEnvelope(bytes);
  if (scanned) return scanned;
  try {
    return JSON.parse(typeof contenu === 'string' ? contenu : new TextDecoder().decode(bytes));
  } catch {
    throw new BackupUnreadableError('fichier non JSON');
  }
}

/** A backup ready for the save-file operation. */
export interface BackupFile {
  nomFichier: string;
  typeMime: string;
  /** The file's bytes (UTF-8 text). */
  contenu: Uint8Array;
  /** Size of the file in bytes. */
  taille: number;
}

/**
 * Builds the whole file from the store: reads the five tables (every record,
 * examples and training included), encrypts with the phrase and writes the
 * file's bytes.
 */
export async function createBackupFile(
  structure: object,
  phrase: string,
  database: KovariDatabase = defaultDb,
  now: Date = new Date(),
): Promise<BackupFile> {
  const tables: Record<string, ModuleRecord[]> = {};
  for (const module of MODULES) tables[module.table] = await readRecords(module.table, database);
  const sealed = await sealBackup(buildBackupPlaintext(structure, tables, nowIso(now)), phrase, BACKUP_ITERATIONS);
  const bytes = sealedToBytes(sealed);
  return {
    nomFichier: backupFileName(now.getTime()),
    typeMime: BACKUP_MEDIA_TYPE,
    contenu: bytes,
    taille: bytes.length,
  };
}

/**
 * Restores a backup file (its bytes, or its text) with the phrase: parses,
 * decrypts and replaces the module tables and the profile in one store
 * transaction. Nothing is written unless every step before the write succeeded.
 */
export async function restoreBackupFile(
  contenu: Uint8Array | string,
  phrase: string,
  utilisateur: string,
  database: KovariDatabase = defaultDb,
): Promise<RestoreResult> {
  const plaintext = await decryptBackup(parseBackupFile(contenu), phrase);
  if (!isObject(plaintext)) throw new BackupUnreadableError('contenu sans objet');
  return restoreTables(plaintext, utilisateur, database);
}
