// The house style of every A4 PDF: a blue and gold band, a three-column header,
// the title, the table, the signature block and a page footer. Turns a record
// document into the declarative description the PDF renderer lays out.
import type { CellAlignment, Density, Horizontal } from '../data/layoutPrefs';
import { GEOMETRY, densityOf, formatLabel, orientationOf, type RecordDocument } from './recordDocument';
import { pdfImageOrNull } from './images';
import type { PdfDescription, PdfNode } from '../host/pdfRenderer';
import { BRAND_BLUE, BRAND_GOLD, INK } from '../contracts/brandColours';

export type { PdfDescription, PdfNode } from '../host/pdfRenderer';

export function tableFontSize(columns: number, landscape: boolean): number {
  const n = Math.max(1, columns);
  if (landscape) return n >= 8 ? 8 : 8.5;
  return n >= 6 ? 8.2 : 9;
}

const PADDING: Readonly<Record<Density, { h: number; v: number }>> = {
  compact: { h: 3.5, v: 3 },
  normal: { h: 5, v: 4.8 },
  confort: { h: 7.5, v: 7.2 },
};

/** Horizontal and vertical cell padding in points. */
export function cellPadding(density: Density, landscape: boolean): { h: number; v: number } {
  const p = PADDING[density];
  return { h: landscape ? p.h : Math.max(3.5, p.h - 0.5), v: p.v };
}

/** Room added around a cell's text to place it top, middle or bottom. */
export function verticalMargins(a: CellAlignment | undefined): [number, number, number, number] | undefined {
  if (!a) return undefined;
  const u = a.pad === 'confort' ? 4 : a.pad === 'compact' ? 1.5 : 2.5;
  if (a.v === 'top') return [0, 0, 0, 2 * u];
  if (a.v === 'bottom') return [0, 2 * u, 0, 0];
  if (a.pad === 'confort') return [0, u, 0, u];
  return undefined;
}

/** Table grid: outer edges and the line under the header heavier and darker. */
export function gridLayout(padding: { h: number; v: number }) {
  const edge = '#64748B';
  const inner = '#94A3B8';
  type TableNode = { table: { body: unknown[]; widths: unknown[] } };
  return {
    hLineWidth: (i: number, node: TableNode) => (i === 0 || i === 1 || i === node.table.body.length ? 0.9 : 0.65),
    hLineColor: (i: number, node: TableNode) => (i === 0 || i === node.table.body.length ? edge : inner),
    vLineWidth: (i: number, node: TableNode) => (i === 0 || i === node.table.widths.length ? 0.9 : 0.65),
    vLineColor: (i: number, node: TableNode) => (i === 0 || i === node.table.widths.length ? edge : inner),
    paddingLeft: () => padding.h,
    paddingRight: () => padding.h,
    paddingTop: () => padding.v,
    paddingBottom: () => padding.v,
  };
}

const nonEmpty = (parts: (string | undefined)[]) => parts.filter((p): p is string => !!p && p.trim() !== '');

function header(doc: RecordDocument): PdfNode {
  const s = doc.structure;
  const logo = s.afficherLogo ? pdfImageOrNull(s.logoDataUrl) : null;
  return {
    columns: [
      {
        width: '*',
        text: nonEmpty([s.nomOrganisme, ...(s.niveaux ?? [])]).join('\n'),
        fontSize: 9.5,
        bold: true,
        color: BRAND_BLUE,
        alignment: 'left',
      },
      logo
        ? { width: 108, image: logo, fit: [96, 54], alignment: 'center' }
        : { width: 108, text: '', alignment: 'center' },
      {
        width: '*',
        text: nonEmpty([
          s.mentionsDroite,
          doc.reference ? `Réf. : ${doc.reference}` : undefined,
          `Date : ${doc.dateDocument}`,
        ]).join('\n'),
        fontSize: 8.5,
        color: '#334155',
        alignment: 'right',
      },
    ],
    columnGap: 10,
    margin: [0, 0, 0, 10],
  };
}

function table(doc: RecordDocument, landscape: boolean): PdfNode | null {
  const n = doc.entetes.length;
  if (n === 0) return null;
  const fontSize = tableFontSize(n, landscape);
  const padding = cellPadding(densityOf(doc), landscape);
  const column = (i: number): Horizontal => doc.alignements?.[i] ?? 'left';
  const cell = (text: string, a: CellAlignment | undefined, i: number, extra: PdfNode = {}): PdfNode => {
    const node: PdfNode = { text, fontSize, alignment: a?.h ?? column(i), ...extra };
    const margin = verticalMargins(a);
    if (margin) node.margin = margin;
    return node;
  };
  const body: PdfNode[][] = [
    doc.entetes.map((t, i) =>
      cell(t, doc.alignementsEntetes?.[i], i, { bold: true, color: '#FFFFFF', fillColor: BRAND_BLUE }),
    ),
    ...doc.lignes.map((row, r) =>
      doc.entetes.map((_, i) =>
        cell(row[i] ?? '', doc.alignementsCellules?.[r]?.[i], i, r % 2 === 1 ? { fillColor: '#F8FAFC' } : {}),
      ),
    ),
  ];
  if (doc.ligneTotaux && doc.ligneTotaux.length > 0) {
    body.push(
      doc.entetes.map((_, i) => ({
        text: doc.ligneTotaux![i] ?? '',
        fontSize,
        bold: true,
        fillColor: '#E4E7EC',
        alignment: column(i),
      })),
    );
  }
  const widths =
    doc.largeursColonnes && doc.largeursColonnes.length === n ? [...doc.largeursColonnes] : doc.entetes.map(() => '*');
  return {
    table: { headerRows: 1, widths, body, dontBreakRows: true },
    layout: gridLayout(padding),
  };
}

function signature(doc: RecordDocument): PdfNode {
  const s = doc.structure;
  const sig = s.apposerSignature ? pdfImageOrNull(s.signatureDataUrl) : null;
  const stamp = s.apposerCachet ? pdfImageOrNull(s.cachetDataUrl) : null;
  const stack: PdfNode[] = [
    {
      text: `Fait à ${s.villeSignature || '________'}, le ${doc.dateDocument}`,
      fontSize: 8.5,
      color: '#475569',
      margin: [0, 0, 0, 5],
    },
    { text: s.signataireFonction || 'Le Responsable', fontSize: 10, bold: true, margin: [0, 0, 0, 8] },
  ];
  if (sig || stamp) {
    const images: PdfNode[] = [];
    if (sig) images.push({ image: sig, fit: [105, 64], alignment: 'center', width: 'auto' });
    if (stamp) images.push({ image: stamp, fit: [72, 72], alignment: 'center', width: 'auto' });
    stack.push({
      columns: [{ width: '*', text: '' }, ...images, { width: '*', text: '' }],
      columnGap: 8,
      margin: [0, 2, 0, 6],
    });
    stack.push({ text: 'Signature importée', fontSize: 7, italics: true, color: '#64748B', margin: [0, 0, 0, 4] });
  } else {
    stack.push({ text: 'Signature et cachet', fontSize: 8, color: '#5A6070', margin: [0, 18, 0, 32] });
  }
  const name = nonEmpty([s.signataireTitre, s.signataireNom]).join(' ');
  if (name) stack.push({ text: name, fontSize: 10, bold: true, color: BRAND_BLUE });
  return {
    columns: [
      { width: '*', text: '' },
      { width: 240, stack, alignment: 'center' },
    ],
    margin: [0, 22, 0, 0],
    unbreakable: true,
  };
}

/** The renderer's description of a record document. */
export function buildDescription(doc: RecordDocument): PdfDescription {
  const orientation = orientationOf(doc);
  const landscape = orientation === 'landscape';
  const g = GEOMETRY[orientation];
  const w = g.largeurUtilePt;
  const blue = Math.round(0.74 * w);
  const content: PdfNode[] = [
    {
      canvas: [
        { type: 'rect', x: 0, y: 0, w: blue, h: 5, color: BRAND_BLUE },
        { type: 'rect', x: blue, y: 0, w: w - blue, h: 5, color: BRAND_GOLD },
      ],
      margin: [0, 0, 0, 10],
    },
    header(doc),
    {
      canvas: [
        { type: 'line', x1: 0, y1: 0, x2: w, y2: 0, lineWidth: 1.5, lineColor: BRAND_BLUE },
        { type: 'line', x1: 0, y1: 3, x2: w, y2: 3, lineWidth: 0.8, lineColor: BRAND_GOLD },
      ],
      margin: [0, 0, 0, 14],
    },
    { text: doc.titre.toUpperCase(), style: 'titre', alignment: 'center', margin: [0, 0, 0, 12] },
  ];
  const t = table(doc, landscape);
  if (t) content.push(t);
  if (doc.blocs) content.push(...doc.blocs);
  if (doc.signable) content.push(signature(doc));
  const format = formatLabel(orientation);
  return {
    pageSize: 'A4',
    pageOrientation: orientation,
    pageMargins: [g.margePt, g.margePt, g.margePt, g.margeBasPt],
    info: { title: doc.titre, creator: 'KOVARI Trelix' },
    defaultStyle: { font: 'Roboto', fontSize: g.taillePolicePt, color: INK },
    styles: { titre: { fontSize: 13.5, bold: true, color: INK } },
    footer: (page: number, pages: number) => ({
      text: `${format} · Page ${page} sur ${pages}`,
      alignment: 'right',
      fontSize: 7.5,
      color: '#5A6070',
      margin: [28, 8, 28, 16],
    }),
    content,
  };
}
