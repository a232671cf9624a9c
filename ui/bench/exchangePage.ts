// Page of the exchange benchmark: the real backup and packet code on real
// IndexedDB in Chromium, driven by exchange.bench.mjs through window.banc.
import { MODULES } from '../src/data/catalogue';
import { pbkdf2Sha256, randomBytes } from '../src/data/crypto';
import { KovariDatabase, type ModuleRecord } from '../src/data/db';
import { saveFile } from '../src/host/saveFile';
import { BACKUP_ITERATIONS, createBackupFile, restoreBackupFile } from '../src/exchange/backup';
import { createPacketFile, importPacketText } from '../src/exchange/packet';

const PHRASE = 'phrase-de-banc-2026';
const source = new KovariDatabase('banc-source');
const cible = new KovariDatabase('banc-cible');
let backupFile = new Uint8Array(0);
let packetText = '';

function record(table: string, i: number): ModuleRecord {
  const n = String(i).padStart(5, '0');
  return {
    id: `${table}-${n}-${crypto.randomUUID()}`,
    op_uuid: crypto.randomUUID(),
    version_enregistrement: 1 + (i % 4),
    cree_le: '2026-11-20T08:00:00.000Z',
    modifie_le: '2026-11-21T09:30:00.000Z',
    est_exemple: false,
    est_formation: i % 50 === 0,
    numero_ticket: `TLX-TK-${n}`,
    date_depot: '20/11/2026',
    nom_client: `Client ${i} — Quartier Poto-Poto`,
    appareil_modele: 'Téléviseur LED / Smart TV 43"',
    panne_constatee: 'Rétroéclairage LED défaillant, son intermittent',
    quantite: 1 + (i % 3),
    prix_unitaire: 45000,
    montant_total: 45000 * (1 + (i % 3)),
    montant_verse: 20000,
    statut: 'Déposé / En diagnostic',
    observations: 'Appareil déposé avec télécommande et câble secteur',
  };
}

async function timed<T>(f: () => Promise<T>): Promise<{ ms: number; value: T }> {
  const t0 = performance.now();
  const value = await f();
  return { ms: performance.now() - t0, value };
}

async function allTables(db: KovariDatabase) {
  let n = 0;
  for (const m of MODULES) n += (await db.moduleTable(m.table).toArray()).length;
  return n;
}

const banc = {
  async seed(total: number) {
    await source.open();
    await cible.open();
    await Promise.all([...source.tables, ...cible.tables].map((t) => t.clear()));
    const per = Math.ceil(total / MODULES.length);
    for (const m of MODULES) {
      await source.moduleTable(m.table).bulkPut(Array.from({ length: per }, (_, i) => record(m.table, i)));
    }
    return allTables(source);
  },
  /** Derive, encrypt, encode and hand the file to the save-file operation. */
  async backup() {
    const r = await timed(async () => {
      const f = await createBackupFile({ nomOrganisme: 'Banc' }, PHRASE, source);
      await saveFile(f.nomFichier, f.typeMime, f.contenu, false);
      return f;
    });
    backupFile = r.value.contenu;
    return { ms: r.ms, taille: r.value.taille };
  },
  async restore() {
    const r = await timed(() => restoreBackupFile(backupFile, PHRASE, 'banc', cible));
    return { ms: r.ms, lignes: r.value.recordsRestored };
  },
  async packetExport() {
    const r = await timed(async () => {
      const f = await createPacketFile(source);
      await saveFile(f.nomFichier, f.typeMime, f.contenu, false);
      return f;
    });
    packetText = new TextDecoder().decode(r.value.contenu);
    return { ms: r.ms, taille: r.value.taille };
  },
  async packetImportEmpty() {
    await Promise.all(cible.tables.map((t) => t.clear()));
    const r = await timed(() => importPacketText(packetText, 'banc', cible));
    return { ms: r.ms, ajoutes: r.value.ajoutes };
  },
  async packetImportIdentical() {
    const r = await timed(() => importPacketText(packetText, 'banc', source));
    return { ms: r.ms, ajoutes: r.value.ajoutes, remplaces: r.value.remplaces, conflits: r.value.conflits.length };
  },
  // References run alternately with the operations above.
  async refDerive() {
    return timed(() => pbkdf2Sha256(PHRASE, randomBytes(16), BACKUP_ITERATIONS));
  },
  async refRead() {
    return timed(() => allTables(source));
  },
};

(window as unknown as { banc: typeof banc }).banc = banc;
document.body.dataset.pret = '1';
