/// <reference types="node" />
// Real PDFs from the renderer, checked with poppler-utils and qpdf.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { tool } from '../test/pdfTools';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { computeFields, moduleById } from '../data/catalogue';
import { defaultLayout } from '../data/layoutPrefs';
import { defaultProfile } from '../data/profile';
import { renderDocument } from './pdfRenderer';
import { blankFormOf, listDocumentOf, recordDocumentOf, type RecordDocument } from './recordDocument';

const m1 = moduleById('module1')!;
const NOW = new Date(2026, 11, 13, 10, 0, 0);
const structure = {
  ...defaultProfile(),
  nomOrganisme: 'Atelier Électro Mbemba',
  villeSignature: 'Pointe-Noire',
  signataireNom: 'Mbemba',
};
const records: Record<string, unknown>[] = m1.exemples.map((e, i) =>
  computeFields(m1, { ...e, id: `id-${i + 1}-aaaaaaaa` }),
);

// KOVARI_PDF_DIR keeps the files for a look (pdftoppm); else a temporary folder.
const keep = process.env.KOVARI_PDF_DIR;
let dir = '';
beforeAll(() => {
  dir = keep || mkdtempSync(join(tmpdir(), 'kovari-pdf-'));
});
afterAll(() => {
  if (!keep) rmSync(dir, { recursive: true, force: true });
});

async function made(name: string, doc: RecordDocument) {
  const { base64 } = await renderDocument(doc);
  const file = join(dir, `${name}.pdf`);
  writeFileSync(file, Buffer.from(base64, 'base64'));
  const info = tool('pdfinfo', file);
  return {
    file,
    info,
    pages: Number(/Pages:\s+(\d+)/.exec(info)?.[1]),
    text: tool('pdftotext', '-layout', file, '-'),
    flatText: tool('pdftotext', file, '-').replace(/\s+/g, ' '),
  };
}

function checkFile(pdf: { file: string; info: string }, orientation: 'portrait' | 'landscape') {
  expect(pdf.info).toContain(orientation === 'portrait' ? '595.28 x 841.89 pts (A4)' : '841.89 x 595.28 pts (A4)');
  const fonts = tool('pdffonts', pdf.file);
  expect(fonts).toMatch(/\+Roboto-Regular\s+CID TrueType\s+Identity-H\s+yes\s+yes/);
  expect(fonts).toMatch(/\+Roboto-Medium\s+CID TrueType\s+Identity-H\s+yes\s+yes/);
  expect(tool('qpdf', '--check', pdf.file)).toContain('No syntax or stream encoding errors');
}

describe('real PDFs', { timeout: 60_000 }, () => {
  it.each(['portrait', 'landscape'] as const)('one record, %s', async (orientation) => {
    const pdf = await made(`fiche-${orientation}`, recordDocumentOf(m1, records[0], structure, orientation, NOW));
    checkFile(pdf, orientation);
    expect(pdf.pages).toBe(1);
    expect(pdf.text).toContain('FICHE DÉPANNAGE');
    expect(pdf.text).toContain('Atelier Électro Mbemba');
    expect(pdf.text).toContain('Réf. : TLX-TK-001');
    expect(pdf.text).toContain('Fait à Pointe-Noire, le 13/12/2026');
    expect(pdf.text).toContain(`${orientation === 'portrait' ? 'A4 Portrait' : 'A4 Paysage'} · Page 1 sur 1`);
    for (const f of m1.champs) {
      const value = records[0][f.cle];
      if (value === undefined || value === '' || f.type === 'montant' || f.type === 'calcule') continue;
      expect(pdf.flatText).toContain(String(value));
    }
    expect(pdf.text).toContain('45 000 FCFA');
  });

  it.each(['portrait', 'landscape'] as const)('a list, %s, with its totals', async (orientation) => {
    const doc = listDocumentOf(m1, records, structure, orientation, defaultLayout(), `État — ${m1.nom}`, NOW);
    const pdf = await made(`liste-${orientation}`, doc);
    checkFile(pdf, orientation);
    expect(pdf.pages).toBe(1);
    expect(pdf.text).toContain(`ÉTAT — ${m1.nom.toUpperCase()}`);
    for (const row of doc.lignes) for (const cell of row) if (cell.length < 20) expect(pdf.flatText).toContain(cell);
    expect(pdf.text).toContain('TOTAL (3)');
    for (const cell of doc.ligneTotaux!) expect(pdf.text).toContain(cell);
  });

  it.each(['portrait', 'landscape'] as const)('a blank form, %s', async (orientation) => {
    const pdf = await made(`vierge-${orientation}`, blankFormOf(m1, structure, orientation, NOW));
    checkFile(pdf, orientation);
    expect(pdf.text).toContain('FICHE DE SAISIE VIERGE');
    expect(pdf.text).toMatch(/Repère[\s\S]*Reporté[\s\S]*Réf\. app/);
    expect(pdf.text).not.toContain('Fait à');
    expect((pdf.text.match(/\[\s*\]/g) ?? []).length).toBe(orientation === 'portrait' ? 12 : 10);
  });

  it('a 4 000-character observation taller than a landscape page is printed whole', async () => {
    const words = Array.from({ length: 400 }, (_, i) => `mot${i}`).join(' ');
    const long = `${words} ${'x'.repeat(Math.max(0, 4000 - words.length - 1))}`.slice(0, 4000);
    const pdf = await made(
      'longue',
      recordDocumentOf(m1, { ...records[0], observations: long }, structure, 'landscape', NOW),
    );
    expect(pdf.pages).toBeGreaterThan(1);
    for (const w of ['mot0', 'mot199', 'mot399']) expect(pdf.flatText).toContain(` ${w} `);
  });

  it.each([
    ['a PNG that is not one', 'data:image/png;base64,iVBORw0KGgoAAAAAAAAAAAAAAAAAAAAAAAAAAAA'],
    ['a WebP image', 'data:image/webp;base64,UklGRiQAAABXRUJQVlA4IBgAAAAwAQCdASoBAAEAAwA0JaQAA3AA/vuUAAA='],
  ])('a profile holding %s still gives the document, without the image', async (_label, url) => {
    const withImage = { ...structure, afficherLogo: true, logoDataUrl: url, apposerCachet: true, cachetDataUrl: url };
    const pdf = await made('image', recordDocumentOf(m1, records[0], withImage, 'portrait', NOW));
    expect(pdf.text).toContain('FICHE DÉPANNAGE');
    expect(pdf.text).toContain('Signature et cachet');
    expect(tool('pdfimages', '-list', pdf.file).trim().split('\n')).toHaveLength(2);
  });
});
