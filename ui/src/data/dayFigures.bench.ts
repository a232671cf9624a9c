/**
 * The dashboard's day over 20 000 repair tickets and 20 000 cash entries, in Node.
 * Run: npx vitest bench --run src/data/dayFigures.bench.ts
 * (The browser figure, store read included, comes from e2e/dashboard.bench.mjs.)
 */
import { bench, describe } from 'vitest';
import type { RecordValues } from './catalogue';
import { dayFigures, monthReport } from './dayFigures';
import { warrantyLookup } from './warranty';

const N = 20_000;
const modes = ['Espèces', 'MTN Mobile Money', 'Airtel Money', 'Orange Money', 'Wave', 'Virement bancaire'];
const statuses = [
  'Déposé / En diagnostic',
  'Devis validé / En réparation',
  'Testé & Prêt au retrait',
  'Retiré, Garanti & Soldé',
];
const day = (i: number) => `${String(1 + (i % 28)).padStart(2, '0')}/${String(1 + (i % 12)).padStart(2, '0')}/2026`;
const tickets: RecordValues[] = Array.from({ length: N }, (_, i) => ({
  id: `t-${i}`,
  numero_ticket: `TLX-TK-${i}`,
  date_depot: day(i),
  date_retrait: day(i + 3),
  date_pret: i % 3 ? day(i + 2) : '',
  nom_client: `Client ${i}`,
  quantite: 1,
  prix_unitaire: 10000 + i,
  montant_total: 10000 + i,
  montant_verse: i % 2 ? 5000 : '2 000',
  reste_a_payer: 5000 + i,
  mode_paiement: modes[i % 6],
  statut: statuses[i % 4],
  observations: `Série SN-${i}`,
}));
const cashBook: RecordValues[] = Array.from({ length: N }, (_, i) => ({
  id: `c-${i}`,
  date_operation: day(i),
  mode_paiement: modes[i % 6],
  montant_entree: i % 2 ? 1500 : 0,
  montant_sortie: i % 2 ? 0 : 700,
}));
const now = new Date(2026, 11, 13, 10);

describe('dashboard figures, 20 000 tickets and 20 000 cash entries', () => {
  bench('every figure of the day', () => {
    dayFigures(tickets, cashBook, now, 7);
  });
  bench('the month report', () => {
    monthReport(tickets, cashBook, now, 7);
  });
  bench('"Sous garantie ?" look-up', () => {
    warrantyLookup(tickets, 'SN-1999');
  });
});
