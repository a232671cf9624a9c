/**
 * Record store and journal throughput on a real IndexedDB implementation
 * (fake-indexeddb in Node). Run: npx vitest bench --run src/data/recordStore.bench.ts
 */
import { bench, describe } from 'vitest';
import { appendJournal, verifyJournal } from './journal';
import { clearAllTables, db, type ModuleRecord } from './db';
import { readRecords, restoreTables, saveRecord } from './recordStore';

const T = 'fiches_reparations';

function ticket(i: number): ModuleRecord {
  return {
    id: `bench-${i}`,
    op_uuid: `op-bench-${i}`,
    version_enregistrement: 1,
    cree_le: '2026-11-20T08:00:00.000Z',
    modifie_le: '2026-11-20T08:00:00.000Z',
    est_exemple: false,
    est_formation: false,
    numero_ticket: `TLX-TK-${String(i).padStart(4, '0')}`,
    date_depot: '20/11/2026',
    date_retrait: '25/11/2026',
    nom_client: `Client ${i} (Téléviseur)`,
    appareil_modele: 'Téléviseur LED / Smart TV',
    panne_constatee: 'Rétroéclairage LED / Écran / Son',
    quantite: 1,
    prix_unitaire: 45000,
    montant_total: 45000,
    montant_verse: 20000,
    reste_a_payer: 25000,
    mode_paiement: 'Espèces',
    statut: 'Déposé / En diagnostic',
    observations: 'Banc de mesure',
  };
}

describe('record store', () => {
  bench(
    'save 1 000 records one by one (each with its journal entry)',
    async () => {
      for (let i = 0; i < 1000; i++) {
        const { id: _id, op_uuid: _op, ...values } = ticket(i);
        await saveRecord(T, values, 'proprietaire');
      }
    },
    { iterations: 3, warmupIterations: 0, setup: () => clearAllTables() },
  );

  const bulk = Array.from({ length: 50_000 }, (_, i) => ticket(i));
  bench(
    'bulk load 50 000 records (restore of one table) and read them back',
    async () => {
      await restoreTables({ [T]: bulk }, 'proprietaire');
      const all = await readRecords(T);
      if (all.length !== 50_000) throw new Error(`read ${all.length}`);
    },
    { iterations: 3, warmupIterations: 0, setup: () => clearAllTables() },
  );
});

describe('journal', () => {
  let ready = false;
  bench(
    'verify a 10 000-entry journal',
    async () => {
      const r = await verifyJournal();
      if (!r.intact || r.total !== 10_000) throw new Error(JSON.stringify(r));
    },
    {
      iterations: 5,
      warmupIterations: 1,
      setup: async () => {
        if (ready) return;
        await clearAllTables();
        for (let i = 0; i < 10_000; i++) await appendJournal('proprietaire', 'CREATION', `${T}:${i}`, 'version=1');
        ready = (await db.journal.count()) === 10_000;
      },
    },
  );
});
