import { createCipheriv, pbkdf2Sync, randomBytes as nodeRandomBytes } from 'node:crypto';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { MODULES } from '../data/catalogue';
import { clearAllTables, db, PARAM_STRUCTURE, type ModuleRecord } from '../data/db';
import { loadExampleRecords, readTombstones, saveRecord } from '../data/recordStore';
import { nobleAesGcm, webCryptoAesGcm } from './aesGcm';
import {
  BACKUP_ITERATIONS,
  BackupUnreadableError,
  buildBackupPlaintext,
  createBackupFile,
  decryptBackup,
  encryptBackup,
  envelopeToText,
  ERROR_SHORT_PHRASE,
  ITERATIONS_MIN,
  restoreBackupFile,
  type BackupEnvelope,
} from './backup';
import { bytesToBase64 } from '../host/saveFile';

const realCrypto = globalThis.crypto;
const insecureContext = () =>
  vi.stubGlobal('crypto', { getRandomValues: <T extends ArrayBufferView>(a: T) => realCrypto.getRandomValues(a) });

beforeEach(async () => {
  await clearAllTables();
});
afterEach(() => {
  vi.unstubAllGlobals();
  vi.useRealTimers();
});

const PHRASE = 'Mangue-2026';
const record = (id: string, extra: Record<string, unknown> = {}): ModuleRecord => ({
  id,
  op_uuid: `op-${id}`,
  version_enregistrement: 3,
  cree_le: '2026-01-02T03:04:05.006Z',
  modifie_le: '2026-02-03T04:05:06.007Z',
  est_exemple: false,
  est_formation: false,
  ...extra,
});

/** An envelope written by Node's own crypto, without any of the program's code. */
function foreignEnvelope(plaintext: unknown, phrase: string, iterations: number): Record<string, unknown> {
  const sel = nodeRandomBytes(16);
  const iv = nodeRandomBytes(12);
  const key = pbkdf2Sync(Buffer.from(phrase, 'utf8'), sel, iterations, 32, 'sha256');
  const cipher = createCipheriv('aes-256-gcm', key, iv);
  const body = Buffer.concat([cipher.update(JSON.stringify(plaintext), 'utf8'), cipher.final(), cipher.getAuthTag()]);
  return {
    version: 1,
    algorithme: 'AES-256-GCM',
    kdf: 'PBKDF2-SHA-256',
    iterations,
    sel: [...sel],
    iv: [...iv],
    donnees: [...body],
  };
}

describe('backup envelope', { timeout: 30_000 }, () => {
  it('writes the members in order, indented, one byte per line, with the tag appended', async () => {
    const plaintext = buildBackupPlaintext(
      { nomOrganisme: 'Atelier Élec' },
      { fiches_reparations: [record('a')] },
      '2026-12-13T10:00:00.000Z',
    );
    expect(Object.keys(plaintext)).toEqual(['application', 'exporte_le', 'structure', ...MODULES.map((m) => m.table)]);
    expect(plaintext.application).toBe('com.kovari.trelix');
    expect(plaintext.baremes_electro).toEqual([]);

    const env = await encryptBackup(plaintext, PHRASE, ITERATIONS_MIN);
    expect(Object.keys(env)).toEqual(['version', 'algorithme', 'kdf', 'iterations', 'sel', 'iv', 'donnees']);
    expect(env).toMatchObject({
      version: 1,
      algorithme: 'AES-256-GCM',
      kdf: 'PBKDF2-SHA-256',
      iterations: ITERATIONS_MIN,
    });
    expect(env.sel).toHaveLength(16);
    expect(env.iv).toHaveLength(12);
    const compact = new TextEncoder().encode(JSON.stringify(plaintext));
    expect(env.donnees).toHaveLength(compact.length + 16);

    const text = envelopeToText(env);
    const lines = text.split('\n');
    expect(lines[0]).toBe('{');
    expect(lines[1]).toBe('  "version": 1,');
    expect(lines).toContain('  "sel": [');
    // Every byte of the three arrays sits alone on a four-space-indented line.
    const byteLines = lines.filter((l) => /^ {4}\d{1,3},?$/.test(l));
    expect(byteLines).toHaveLength(16 + 12 + env.donnees.length);
  });

  it.each([0, 1, 16, 70_000])('lays out %i bytes of donnees exactly as an indented JSON writer', (n) => {
    const env: BackupEnvelope = {
      version: 1,
      algorithme: 'AES-256-GCM',
      kdf: 'PBKDF2-SHA-256',
      iterations: 600_000,
      sel: Array.from({ length: 16 }, (_, i) => i * 16),
      iv: [255, 0, 9, 10, 99, 100, 1, 2, 3, 4, 5, 6],
      donnees: Array.from({ length: n }, (_, i) => (i * 7) % 256),
    };
    expect(envelopeToText(env)).toBe(JSON.stringify(env, null, 2));
  });

  it('uses 600 000 rounds by default and new salt and nonce for every file', async () => {
    const plaintext = buildBackupPlaintext({}, {}, '2026-12-13T10:00:00.000Z');
    const [a, b] = [await encryptBackup(plaintext, PHRASE), await encryptBackup(plaintext, PHRASE)];
    expect(a.iterations).toBe(BACKUP_ITERATIONS);
    expect(a.sel).not.toEqual(b.sel);
    expect(a.iv).not.toEqual(b.iv);
    expect(a.donnees).not.toEqual(b.donnees);
    expect(await decryptBackup(a, PHRASE)).toEqual(plaintext);
    expect(await decryptBackup(b, PHRASE)).toEqual(plaintext);
  });

  it.each([
    ['5 characters', 'abcde', false],
    ['empty', '', false],
    ['5 characters with an emoji', 'abcd🔑', false],
    ['6 characters', 'abcdef', true],
    ['6 characters with accents', 'éèàùçô', true],
  ])('checks the phrase length: %s', async (_label, phrase, ok) => {
    const p = encryptBackup(buildBackupPlaintext({}, {}, 'x'), phrase, ITERATIONS_MIN);
    if (ok) await expect(p).resolves.toHaveProperty('version', 1);
    else await expect(p).rejects.toThrow(ERROR_SHORT_PHRASE);
  });

  it('gives the same bytes through Web Crypto and the fallback, both ways', async () => {
    const key = realCrypto.getRandomValues(new Uint8Array(32));
    const iv = realCrypto.getRandomValues(new Uint8Array(12));
    const clear = new TextEncoder().encode('Fiche n°1 — réfrigérateur');
    const web = webCryptoAesGcm()!;
    const sealed = await web.encrypt(key, iv, clear);
    // Compared as plain arrays: the test window's typed arrays come from another realm.
    expect([...(await nobleAesGcm.encrypt(key, iv, clear))]).toEqual([...sealed]);
    expect([...(await nobleAesGcm.decrypt(key, iv, sealed))]).toEqual([...clear]);
    const altered = sealed.slice();
    altered[0] ^= 1;
    await expect(nobleAesGcm.decrypt(key, iv, altered)).rejects.toThrow();
    await expect(web.decrypt(key, iv, altered)).rejects.toThrow();
  });

  it('encrypts and decrypts in an insecure context, interchangeably with Web Crypto', async () => {
    const plaintext = buildBackupPlaintext({ nomOrganisme: 'LAN' }, { caisse_electro: [record('c1')] }, 'x');
    const fromWeb = await encryptBackup(plaintext, PHRASE, ITERATIONS_MIN);
    insecureContext();
    expect(globalThis.crypto.subtle).toBeUndefined();
    expect(await decryptBackup(fromWeb, PHRASE)).toEqual(plaintext);
    const fromFallback = await encryptBackup(plaintext, PHRASE, ITERATIONS_MIN);
    vi.unstubAllGlobals();
    expect(await decryptBackup(fromFallback, PHRASE)).toEqual(plaintext);
  });

  it('encodes a large file to base64 without overflowing the call stack', () => {
    const big = new Uint8Array(3_000_000).map((_, i) => i % 251);
    expect(bytesToBase64(big)).toBe(Buffer.from(big).toString('base64'));
  });
});

describe('reading a backup file', { timeout: 30_000 }, () => {
  const plaintext = buildBackupPlaintext({ nomOrganisme: 'X' }, {}, 'x');

  it.each([
    ['absent', undefined],
    ['null', null],
    ['zero', 0],
  ])('reads iterations %s as 600 000', async (_label, value) => {
    const env: Record<string, unknown> = foreignEnvelope(plaintext, PHRASE, BACKUP_ITERATIONS);
    if (value === undefined) delete env.iterations;
    else env.iterations = value;
    expect(await decryptBackup(env, PHRASE)).toEqual(plaintext);
  });

  it('reads another iterations value within bounds with that value', async () => {
    expect(await decryptBackup(foreignEnvelope(plaintext, PHRASE, 250_000), PHRASE)).toEqual(plaintext);
  });

  // A file that states a huge count would hold the page in key derivation for
  // hours before the tag is ever checked; one with a tiny count is cheap to brute-force.
  it.each([
    ['below the floor', 99_999],
    ['far below the floor', 1_000],
    ['above the ceiling', 10_000_001],
    ['a trillion', 1e12],
    ['negative', -600_000],
    ['fractional', 600_000.5],
    ['a text', '600000'],
  ])('refuses iterations %s before deriving any key', async (_label, iterations) => {
    const env = foreignEnvelope(plaintext, PHRASE, 1_000);
    env.iterations = iterations;
    const started = performance.now();
    await expect(decryptBackup(env, PHRASE)).rejects.toBeInstanceOf(BackupUnreadableError);
    expect(performance.now() - started).toBeLessThan(2_000);
  });

  it('refuses a file written with 1 000 rounds even though its tag is genuine', async () => {
    await expect(decryptBackup(foreignEnvelope(plaintext, PHRASE, 1_000), PHRASE)).rejects.toBeInstanceOf(
      BackupUnreadableError,
    );
  });

  it.each([
    ['a phrase differing by one letter case', (e: BackupEnvelope) => e, 'mangue-2026'],
    [
      'one flipped byte of donnees',
      (e: BackupEnvelope) => ({ ...e, donnees: e.donnees.map((b, i) => (i === 7 ? b ^ 1 : b)) }),
      PHRASE,
    ],
    [
      'one flipped byte of the tag',
      (e: BackupEnvelope) => ({ ...e, donnees: e.donnees.map((b, i, a) => (i === a.length - 1 ? b ^ 0x80 : b)) }),
      PHRASE,
    ],
    [
      'one flipped byte of iv',
      (e: BackupEnvelope) => ({ ...e, iv: e.iv.map((b, i) => (i === 0 ? b ^ 1 : b)) }),
      PHRASE,
    ],
    [
      'one flipped byte of sel',
      (e: BackupEnvelope) => ({ ...e, sel: e.sel.map((b, i) => (i === 15 ? b ^ 1 : b)) }),
      PHRASE,
    ],
    ['donnees cut short of a tag', (e: BackupEnvelope) => ({ ...e, donnees: e.donnees.slice(0, 15) }), PHRASE],
    ['a byte above 255', (e: BackupEnvelope) => ({ ...e, iv: [...e.iv.slice(0, 11), 256] }), PHRASE],
    ['iv missing', (e: BackupEnvelope) => ({ ...e, iv: undefined }), PHRASE],
    ['an array instead of an object', () => [], PHRASE],
  ])('refuses %s', async (_label, alter, phrase) => {
    const env = await encryptBackup(plaintext, PHRASE, ITERATIONS_MIN);
    await expect(decryptBackup(alter(env), phrase)).rejects.toBeInstanceOf(BackupUnreadableError);
  });
});

// Every file here is written with 600 000 PBKDF2 rounds.
describe('restore', { timeout: 30_000 }, () => {
  const U = 'proprietaire';

  async function seed() {
    await db.fiches_reparations.bulkPut([record('f1', { nom_client: 'Awa' }), record('f2', { nom_client: 'Kofi' })]);
    await db.caisse_electro.put(record('c1', { libelle_operation: 'Vente', est_formation: true }));
    await db.parametres.put({ cle: PARAM_STRUCTURE, valeur: { nomOrganisme: 'Atelier Lumière', paysCode: 'CD' } });
    await loadExampleRecords(U);
    await db.comptes.put({
      id: 'acc',
      identifiant: U,
      nom_affiche: 'P',
      nom_complet: 'P',
      role: 'proprietaire',
      sel_hex: '',
      pin_hash_hex: '',
      actif: true,
      cree_le: 'x',
    });
  }

  async function snapshot() {
    const tables: Record<string, ModuleRecord[]> = {};
    for (const m of MODULES) tables[m.table] = await db.moduleTable(m.table).toArray();
    return { tables, structure: (await db.parametres.get(PARAM_STRUCTURE))?.valeur, journal: await db.journal.count() };
  }

  it('restores every table and the profile exactly, with examples and training records', async () => {
    await seed();
    const before = await snapshot();
    const file = await createBackupFile({ nomOrganisme: 'Atelier Lumière', paysCode: 'CD' }, PHRASE);
    expect(file.nomFichier).toMatch(/^tlx-sauvegarde-\d{13}\.kovari\.json$/);
    expect(file.typeMime).toBe('application/json');
    const text = new TextDecoder().decode(file.contenu);
    expect(file.taille).toBe(new TextEncoder().encode(text).length);

    // Afterwards: one record created, one changed, the profile changed, a deletion made.
    await saveRecord('fiches_reparations', { id: 'new', nom_client: 'Nouveau' }, U);
    await saveRecord('fiches_reparations', { id: 'f1', nom_client: 'Awa modifiée' }, U);
    await db.parametres.put({ cle: PARAM_STRUCTURE, valeur: { nomOrganisme: 'Autre' } });
    const tombstones = await readTombstones();

    const result = await restoreBackupFile(text, PHRASE, 'gerant');
    expect(result).toEqual({
      tablesRestored: 5,
      recordsRestored: Object.values(before.tables).reduce((n, t) => n + t.length, 0),
      structure: { nomOrganisme: 'Atelier Lumière', paysCode: 'CD' },
    });
    const after = await snapshot();
    expect(after.tables).toEqual(before.tables);
    expect(after.structure).toEqual(before.structure);
    expect(await db.fiches_reparations.get('new')).toBeUndefined();
    expect(await readTombstones()).toEqual(tombstones);
    expect((await db.fiches_reparations.get('ex-module1-1'))?.est_exemple).toBe(true);
    expect(await db.comptes.count()).toBe(1);
    const last = (await db.journal.orderBy('horodatage').toArray()).at(-1);
    expect(last).toMatchObject({
      action: 'RESTAURATION_SAUVEGARDE',
      cible: 'base_locale',
      utilisateur: 'gerant',
      details: `tables=5;lignes=${result.recordsRestored}`,
    });
  });

  it.each([
    ['a wrong phrase', (t: string) => t, 'Mangue-2025'],
    ['a truncated file', (t: string) => t.slice(0, Math.floor(t.length / 2)), PHRASE],
    ['a file that is not JSON', () => 'PK\u0003\u0004 pas du json', PHRASE],
    ['one flipped number of donnees', (t: string) => flipFirstByteOf(t, 'donnees'), PHRASE],
    ['one flipped number of iv', (t: string) => flipFirstByteOf(t, 'iv'), PHRASE],
    ['one flipped number of sel', (t: string) => flipFirstByteOf(t, 'sel'), PHRASE],
    ['iterations out of bounds', (t: string) => t.replace('"iterations": 600000', '"iterations": 90000000'), PHRASE],
    // Cut to a whole number, the byte would be right again: only its own check refuses it.
    [
      'a fractional byte of iv',
      (t: string) => t.replace(/("iv": \[\s*)(\d+)/, (_m, debut: string, n: string) => `${debut}${n}.5`),
      PHRASE,
    ],
  ])('changes nothing for %s', async (_label, alter, phrase) => {
    await seed();
    const file = await createBackupFile({ nomOrganisme: 'Atelier Lumière' }, PHRASE);
    const text = new TextDecoder().decode(file.contenu);
    await db.fiches_reparations.put(record('after'));
    const before = await snapshot();
    await expect(restoreBackupFile(alter(text), phrase, U)).rejects.toBeInstanceOf(BackupUnreadableError);
    expect(await snapshot()).toEqual(before);
  });

  it('changes nothing when a decrypted table holds a record the store refuses', async () => {
    await seed();
    const before = await snapshot();
    const bad = foreignEnvelope(
      { structure: { nomOrganisme: 'Y' }, fiches_reparations: [], baremes_electro: [{ sans_id: true }] },
      PHRASE,
      ITERATIONS_MIN,
    );
    await expect(restoreBackupFile(JSON.stringify(bad), PHRASE, U)).rejects.toThrow();
    expect(await snapshot()).toEqual(before);
  });

  it('restores only the tables the file holds', async () => {
    await seed();
    const stock = await db.stocks_composants.toArray();
    const env = foreignEnvelope(
      { fiches_reparations: [], baremes_electro: [record('b9')], stocks_composants: 'pas une liste' },
      PHRASE,
      ITERATIONS_MIN,
    );
    const result = await restoreBackupFile(JSON.stringify(env), PHRASE, U);
    expect(result).toEqual({ tablesRestored: 2, recordsRestored: 1, structure: null });
    expect(await db.fiches_reparations.count()).toBe(0);
    expect((await db.baremes_electro.toArray()).map((r) => r.id)).toEqual(['b9']);
    expect(await db.stocks_composants.toArray()).toEqual(stock);
  });

  it('restores a file laid out by another writer, which only a full JSON reader takes', async () => {
    const env = foreignEnvelope(
      { structure: { nomOrganisme: 'Z' }, baremes_electro: [record('b7')] },
      PHRASE,
      ITERATIONS_MIN,
    );
    const text = JSON.stringify({ ...env, note: { outil: 'autre' } }).replace(
      `"iterations":${ITERATIONS_MIN}`,
      `"iterations":${ITERATIONS_MIN}.0`,
    );
    expect(text).toContain('.0,');
    // Saved with a byte-order mark, as some editors do.
    const file = new Uint8Array([0xef, 0xbb, 0xbf, ...new TextEncoder().encode(text)]);
    const result = await restoreBackupFile(file, PHRASE, U);
    expect(result.recordsRestored).toBe(1);
    expect((await db.baremes_electro.toArray()).map((r) => r.id)).toEqual(['b7']);
  });
});

function flipFirstByteOf(text: string, member: string): string {
  const env = JSON.parse(text) as Record<string, number[]>;
  env[member] = env[member].map((b, i) => (i === 0 ? b ^ 1 : b));
  return JSON.stringify(env, null, 2);
}
