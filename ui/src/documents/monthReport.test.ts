/// <reference types="node" />
// The month report as a real PDF, read back with poppler; and a ticket's
// warranty on its single-record document.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { computeFields, moduleByTable, type RecordValues } from '../data/catalogue';
import { monthReport, READY_STATUS, COLLECTED_STATUS } from '../data/dayFigures';
import { defaultProfile } from '../data/profile';
import { tool } from '../test/pdfTools';
import { monthReportDocument, monthReportFileName } from './monthReport';
import { renderDocument } from './pdfRenderer';
import { recordDocumentOf } from './recordDocument';

const tickets = moduleByTable('fiches_reparations')!;
const structure = { ...defaultProfile(), nomOrganisme: 'Atelier Électro Mbemba' };
const NOW = new Date(2026, 11, 13, 10);

const keep = process.env.KOVARI_PDF_DIR;
let dir = '';
beforeAll(() => {
  dir = keep || mkdtempSync(join(tmpdir(), 'kovari-rapport-'));
});
afterAll(() => {
  if (!keep) rmSync(dir, { recursive: true, force: true });
});

async function pdfText(name: string, doc: Parameters<typeof renderDocument>[0]) {
  const { base64 } = await renderDocument(doc);
  const file = join(dir, name);
  writeFileSync(file, Buffer.from(base64, 'base64'));
  // Line by line as laid out, runs of spaces made one: a table row reads as one line.
  const layout = tool('pdftotext', '-layout', file, '-')
    .split('\n')
    .map((l) => l.trim().replace(/\s{2,}/g, ' '));
  return { info: tool('pdfinfo', file), text: layout.join('\n') };
}

const t = (v: RecordValues, i: number) =>
  computeFields(tickets, {
    id: `r${i}`,
    numero_ticket: `TLX-TK-1${i}`,
    nom_client: `Client ${i}`,
    appareil_modele: 'Téléviseur LED / Smart TV',
    quantite: 1,
    prix_unitaire: 45000,
    montant_verse: 10000,
    mode_paiement: 'Wave',
    statut: COLLECTED_STATUS,
    date_retrait: '20/12/2026',
    ...v,
  });

describe('"Rapport du mois"', () => {
  const ticketsDec = [
    t({ date_depot: '01/12/2026', date_pret: '03/12/2026' }, 1),
    t(
      {
        date_depot: '02/12/2026',
        date_pret: '04/12/2026',
        statut: READY_STATUS,
        montant_verse: '5 000',
        date_retrait: '04/12/2026',
      },
      2,
    ),
    t({ date_depot: '13/12/2026', statut: 'Déposé / En diagnostic', mode_paiement: 'Espèces' }, 3),
  ];
  const cashDec: RecordValues[] = [
    { id: 'c1', date_operation: '01/12/2026', mode_paiement: 'Wave', montant_entree: 12000, montant_sortie: 0 },
    { id: 'c2', date_operation: '31/12/2026', mode_paiement: 'Espèces', montant_entree: '3 000', montant_sortie: 0 },
    { id: 'c3', date_operation: '13/12/2026', mode_paiement: 'Orange Money', montant_entree: 0, montant_sortie: 2500 },
    { id: 'c4', date_operation: '30/11/2026', mode_paiement: 'Wave', montant_entree: 99999, montant_sortie: 0 },
  ];

  it('carries the month figures, takings per mode, statuses and the to-do lines', async () => {
    const r = monthReport(ticketsDec, cashDec, NOW, 7);
    expect(monthReportFileName(r)).toBe('rapport-mois-2026-12.pdf');
    const { info, text } = await pdfText('rapport.pdf', monthReportDocument(r, structure, NOW));
    expect(info).toContain('595.28 x 841.89 pts (A4)');
    for (const s of [
      'RAPPORT DU MOIS — DÉCEMBRE 2026',
      'Du 01/12/2026 au 31/12/2026',
      'Appareils déposés dans le mois 3',
      'Caisse : entrées du mois 15 000 FCFA',
      'Caisse : sorties du mois 2 500 FCFA',
      'Caisse : entrées − sorties 12 500 FCFA',
      'Avances reçues sur les tickets déposés dans le mois 25 000 FCFA',
      'Solde à encaisser au retrait (tickets ouverts) 80 000 FCFA (2 ticket(s))',
      'Délai médian du dépôt à « Testé & Prêt au retrait » 2 jour(s) sur 2 ticket(s)',
      'Wave 12 000 FCFA 0 FCFA 15 000 FCFA',
      'Orange Money 0 FCFA 2 500 FCFA 0 FCFA',
      'Total 15 000 FCFA 2 500 FCFA 25 000 FCFA',
      'Retiré, Garanti & Soldé 1',
      'TLX-TK-12 Client 2 prêt depuis 9 jours (04/12/2026)',
      "TLX-TK-13 Client 3 déposé aujourd'hui — Déposé / En diagnostic",
      'Testé & Prêt au retrait 1',
      'Devis validé / En réparation 0',
      'Échelle : 0 à 12 000 FCFA par jour',
      'A4 Portrait · Page 1 sur',
    ]) {
      expect(text).toContain(s);
    }
    expect(text).not.toContain('99 999');
  });

  it("a withdrawn ticket's document shows its warranty end", async () => {
    const withWarranty = {
      ...ticketsDec[0],
      garantie_jours: 30,
      garantie_debut: '05/12/2026',
      garantie_fin: '04/01/2027',
    };
    const { text } = await pdfText('fiche.pdf', recordDocumentOf(tickets, withWarranty, structure, 'portrait', NOW));
    expect(text).toContain('Garantie atelier 30 jours');
    expect(text).toContain('Fin de garantie 04/01/2027 (début 05/12/2026)');
  });
});
