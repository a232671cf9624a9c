/// <reference types="node" />
// The certificate and diploma: texts, the page description against its
// geometry, and real PDFs from the renderer checked with poppler-utils.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { pdfImageSizes, tool } from '../test/pdfTools';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { MANAGER_NAME, MAKER_SLOGAN, SUPPORT_PHONE } from '../data/identity';
import { MAKER_STAMP, MAKER_LOGO, SIGNATURE_MANAGER } from '../data/makerImages';
import { render, type PdfNode } from '../host/pdfRenderer';
import {
  titleDescription,
  previewStatement,
  pdfStatement,
  titleFileName,
  TITLE_PAGE,
  type CompleteTitleRequest,
} from './titles';

const CERTIFICATE: CompleteTitleRequest = {
  typeTitre: 'certificat',
  apprenant: 'Awa Diallo',
  moduleNom: 'Stocks composants, pièces détachées et consommables électro',
  note: 16,
  dateReussite: '12/12/2026',
  dateDelivrance: '12/12/2026',
  reference: 'CERT-TLX-MODULE1-2961',
};
const DIPLOMA: CompleteTitleRequest = {
  typeTitre: 'diplome',
  apprenant: 'Awa Diallo',
  dateReussite: '13/12/2026',
  dateDelivrance: '13/12/2026',
  reference: 'DIPL-TLX-0042',
};

/** Every text of a description, in order. */
function texts(node: unknown): string[] {
  if (typeof node === 'string') return [node];
  if (Array.isArray(node)) return node.flatMap(texts);
  if (node && typeof node === 'object') {
    const n = node as PdfNode;
    if (typeof n.text === 'string') return [n.text];
    // Only nested blocks: an object's own strings are styles, not texts.
    return Object.values(n)
      .filter((v) => v !== null && typeof v === 'object')
      .flatMap(texts);
  }
  return [];
}

describe('texts and file names', () => {
  it('names the files after the reference', () => {
    expect(titleFileName(CERTIFICATE)).toBe('Certificat-KOVARI-CERT-TLX-MODULE1-2961.pdf');
    expect(titleFileName(DIPLOMA)).toBe('Diplome-KOVARI-DIPL-TLX-0042.pdf');
  });

  it('uses different statements on the page and in the preview', () => {
    expect(pdfStatement(CERTIFICATE)).toBe(
      `KOVARI certifie que Awa Diallo a réussi avec succès le module « ${CERTIFICATE.moduleNom} » de la formation officielle à l'utilisation de KOVARI Trelix, avec la note vérifiée de 16/20 (seuil requis : 14/20).`,
    );
    expect(previewStatement(CERTIFICATE)).toBe(
      `KOVARI certifie que Awa Diallo a réussi le module « ${CERTIFICATE.moduleNom} » de KOVARI Trelix avec la note vérifiée de 16/20.`,
    );
    expect(pdfStatement(DIPLOMA)).toBe(
      "KOVARI certifie que Awa Diallo a complété et réussi avec succès l'ensemble des 5 modules de la formation officielle à l'utilisation de l'application métier KOVARI Trelix (v1.0.1).",
    );
    expect(previewStatement(DIPLOMA)).toBe(
      "KOVARI certifie que Awa Diallo a réussi l'intégralité des 5 modules de formation à l'utilisation de KOVARI Trelix.",
    );
  });
});

describe('page description', () => {
  const d = titleDescription(CERTIFICATE);
  const [bande, entete, regle, titre, decerne, apprenant, enonce, tableau, signature] = d.content as PdfNode[];

  it('is one A4 portrait page with its margins, 523 points wide', () => {
    expect(d).toMatchObject({ pageSize: 'A4', pageOrientation: 'portrait', pageMargins: [36, 32, 36, 40] });
    expect(d.defaultStyle).toEqual({ font: 'Roboto', fontSize: 10, color: '#111318' });
    expect(595.28 - 36 - 36).toBeCloseTo(TITLE_PAGE.largeurUtile, 0);
  });

  it('draws the band 390 + 133 = 523 and the double rule across the usable width', () => {
    expect(bande.canvas).toEqual([
      { type: 'rect', x: 0, y: 0, w: 390, h: 8, color: '#1D3F91' },
      { type: 'rect', x: 390, y: 0, w: 133, h: 8, color: '#E8A808' },
    ]);
    expect(bande.canvas[0].w + bande.canvas[1].w).toBe(523);
    expect(bande.margin).toEqual([0, 0, 0, 16]);
    expect(regle.canvas).toEqual([
      { type: 'line', x1: 0, y1: 0, x2: 523, y2: 0, lineWidth: 1.8, lineColor: '#1D3F91' },
      { type: 'line', x1: 0, y1: 3, x2: 523, y2: 3, lineWidth: 0.9, lineColor: '#E8A808' },
    ]);
    expect(regle.margin).toEqual([0, 0, 0, 26]);
  });

  it("carries the maker's identity in the header, never a shop's", () => {
    const [gauche, milieu, droite] = entete.columns as PdfNode[];
    expect(entete.margin).toEqual([0, 0, 0, 14]);
    expect(gauche.stack).toEqual([
      { text: 'KOVARI', fontSize: 16, bold: true, color: '#1D3F91' },
      { text: MAKER_SLOGAN, fontSize: 8.5, italics: true, color: '#475569' },
      { text: `WhatsApp officiel : ${SUPPORT_PHONE}`, fontSize: 8.5, color: '#334155', margin: [0, 3, 0, 0] },
    ]);
    expect(milieu).toEqual({
      width: 130,
      stack: [{ image: MAKER_LOGO.dataUrl, fit: [120, 60], alignment: 'center' }],
    });
    expect(droite).toMatchObject({ width: '*', alignment: 'right' });
    expect(texts(droite)).toEqual(['Réf. : CERT-TLX-MODULE1-2961', 'Réussite : 12/12/2026', 'Délivré le : 12/12/2026']);
  });

  it('sets the heading, the learner and the statement', () => {
    expect(titre).toEqual({
      text: 'CERTIFICAT OFFICIEL DE RÉUSSITE DE MODULE',
      alignment: 'center',
      fontSize: 17,
      bold: true,
      color: '#1D3F91',
      margin: [0, 0, 0, 14],
    });
    expect(decerne).toMatchObject({ text: 'Décerné à', fontSize: 11, color: '#5A6070', margin: [0, 0, 0, 6] });
    expect(apprenant).toMatchObject({
      text: 'Awa Diallo',
      fontSize: 20,
      bold: true,
      color: '#111318',
      margin: [0, 0, 0, 18],
    });
    expect(enonce).toMatchObject({
      text: pdfStatement(CERTIFICATE),
      fontSize: 11.5,
      lineHeight: 1.5,
      margin: [24, 0, 24, 24],
    });
  });

  it('lays out the table in two equal columns with its grid and padding', () => {
    expect(tableau.margin).toEqual([24, 0, 24, 28]);
    expect(tableau.table.widths).toEqual(['*', '*']);
    expect(texts(tableau.table.body)).toEqual([
      'Application métier',
      'KOVARI Trelix (v1.0.1)',
      'Module validé',
      `${CERTIFICATE.moduleNom} — Note 16/20`,
      'Date de réussite / Date de délivrance',
      '12/12/2026 / 12/12/2026',
    ]);
    for (const row of tableau.table.body) expect(row[0]).toMatchObject({ bold: true, fillColor: '#F8FAFC' });
    const l = tableau.layout;
    expect([l.hLineWidth(0), l.vLineWidth(1), l.hLineColor(2), l.vLineColor(0)]).toEqual([
      0.75,
      0.75,
      '#94A3B8',
      '#94A3B8',
    ]);
    expect([l.paddingLeft(), l.paddingRight(), l.paddingTop(), l.paddingBottom()]).toEqual([8, 8, 6, 6]);
  });

  it('signs in a 270-wide column at the right, with the signature and the stamp side by side', () => {
    expect(signature.unbreakable).toBe(true);
    const [vide, colonne] = signature.columns as PdfNode[];
    expect(vide.width).toBe('*');
    expect(colonne).toMatchObject({ width: 270, alignment: 'center' });
    const [fait, pour, manager, images, trait, nom] = colonne.stack as PdfNode[];
    expect(fait).toEqual({
      text: 'Fait à Brazzaville, le 12/12/2026',
      fontSize: 9,
      color: '#475569',
      margin: [0, 0, 0, 4],
    });
    expect(pour).toEqual({ text: 'POUR KOVARI', fontSize: 8.5, bold: true, color: '#1D3F91' });
    expect(manager).toEqual({ text: 'Le Manager', fontSize: 12, bold: true, color: '#111318', margin: [0, 2, 0, 8] });
    expect(images.columnGap).toBe(10);
    expect(images.columns).toEqual([
      { width: 118, image: SIGNATURE_MANAGER.dataUrl, fit: [118, 76], alignment: 'center' },
      { width: 94, image: MAKER_STAMP.dataUrl, fit: [94, 94], alignment: 'center' },
    ]);
    // The pair is centred in the column: 24 + 118 + 10 + 94 + 24 = 270.
    expect(images.margin).toEqual([24, 0, 24, 8]);
    expect(trait).toEqual({
      canvas: [{ type: 'line', x1: 20, y1: 0, x2: 250, y2: 0, lineWidth: 1.2, lineColor: '#E8A808' }],
      margin: [0, 0, 0, 6],
    });
    expect(nom).toEqual({ text: MANAGER_NAME, fontSize: 11.5, bold: true, color: '#1D3F91' });
  });

  it('has a footer with the slogan, the telephone and the reference', () => {
    const pied = d.footer(1, 1) as PdfNode;
    expect(pied).toMatchObject({ margin: [36, 8, 36, 14], fontSize: 7.5, color: '#5A6070' });
    expect(texts(pied.columns)).toEqual([
      `KOVARI — ${MAKER_SLOGAN} · ${SUPPORT_PHONE}`,
      'Réf. CERT-TLX-MODULE1-2961 · Page 1 / 1',
    ]);
    expect(pied.columns[1].alignment).toBe('right');
  });

  it('gives the diploma no module and no mark', () => {
    const all = texts(titleDescription(DIPLOMA).content);
    expect(all).toContain('DIPLÔME OFFICIEL KOVARI DE FIN DE FORMATION');
    expect(all).toContain('Parcours validé');
    expect(all).toContain('Intégralité des 5 modules métier');
    expect(all.join(' ')).not.toMatch(/Module validé|\d\/20(?!\d)/);
  });
});

// KOVARI_PDF_DIR keeps the files for a look (pdftoppm); else a temporary folder.
const keep = process.env.KOVARI_PDF_DIR;
let dir = '';
beforeAll(() => {
  dir = keep || mkdtempSync(join(tmpdir(), 'kovari-titres-'));
});
afterAll(() => {
  if (!keep) rmSync(dir, { recursive: true, force: true });
});

describe('real PDFs', { timeout: 60_000 }, () => {
  it.each([
    [
      'certificate',
      CERTIFICATE,
      ['Awa Diallo', CERTIFICATE.moduleNom!, '16/20', 'CERT-TLX-MODULE1-2961', 'Fait à Brazzaville'],
    ],
    [
      'diploma',
      DIPLOMA,
      [
        'Awa Diallo',
        'DIPLÔME OFFICIEL KOVARI DE FIN DE FORMATION',
        'DIPL-TLX-0042',
        'Intégralité des 5 modules métier',
      ],
    ],
  ])('%s: one A4 page with its texts and the three maker images', async (_, demande, attendus) => {
    const file = join(dir, titleFileName(demande));
    writeFileSync(file, Buffer.from(await render(titleDescription(demande)), 'base64'));
    const info = tool('pdfinfo', file);
    expect(info).toMatch(/Pages:\s+1\n/);
    expect(info).toContain('595.28 x 841.89 pts (A4)');
    const text = tool('pdftotext', file, '-').replace(/\s+/g, ' ');
    for (const t of attendus) expect(text).toContain(t);
    expect(pdfImageSizes(file)).toEqual(['292x147', '440x442', '460x356']);
  });
});
