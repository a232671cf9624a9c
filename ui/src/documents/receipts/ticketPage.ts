// A counter document as a page the width of the paper roll, for printers
// driven through the normal print dialog, for the on-screen preview at real
// width, and as a PDF. Text is set in a monospaced font sized so that the
// document's columns fill the printable width, so lines wrap where they wrap on
// the thermal printer.
import { encodeQr, qrSvgDataUrl } from '../../components/qr';
import type { PdfDescription, PdfNode } from '../../host/pdfRenderer';
import { code128Modules, code128Svg } from './code128';
import type { PaperWidth } from '../../data/ticketSettings';
import type { ReceiptDocument, ReceiptLine } from './ticketDocuments';

/** Printable width of the roll in millimetres (the print head is narrower than the paper). */
export const PRINTABLE_WIDTH_MM: Record<PaperWidth, number> = { 58: 48, 80: 72 };
/** Advance of a monospaced character as a share of the font size, rounded up over the usual fonts. */
const MONO_ADVANCE = 0.61;
const MM_TO_PT = 72 / 25.4;
const MM_TO_PX = 96 / 25.4;

export const RECEIPT_CLASS = 'kovari-ticket';

export interface ReceiptGeometry {
  papierMm: number;
  imprimableMm: number;
  margeMm: number;
  /** Font size (mm) at which the columns fill the printable width. */
  policeMm: number;
  qrMm: number;
}

export function geometry(doc: Pick<ReceiptDocument, 'colonnes'>, width: PaperWidth): ReceiptGeometry {
  const printableMm = PRINTABLE_WIDTH_MM[width];
  const fontMm = Math.floor((printableMm / (doc.colonnes * MONO_ADVANCE)) * 1000) / 1000;
  return {
    papierMm: width,
    imprimableMm: printableMm,
    margeMm: (width - printableMm) / 2,
    policeMm: fontMm,
    qrMm: width === 58 ? 30 : 36,
  };
}

function escape(text: string): string {
  return text.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;').replace(/"/g, '&quot;');
}

/** Width of the barcode on paper: 0.25 mm a module at least, the printable width at most; 0 when it cannot fit. */
export function barcodeWidthMm(data: string, printableMm: number): number {
  const modules = code128Modules(data);
  if (!modules) return 0;
  const total = modules.length + 20;
  if (total * 0.25 > printableMm) return 0;
  return Math.min(printableMm, total * 0.33);
}

function lineHtml(l: ReceiptLine, g: ReceiptGeometry): string {
  switch (l.type) {
    case 'texte': {
      const classes = [
        'l',
        l.align === 'center' ? 'c' : l.align === 'right' ? 'r' : '',
        l.gras ? 'g' : '',
        l.double ? 'd' : '',
      ].filter(Boolean);
      return `<div class="${classes.join(' ')}">${escape(l.texte) || '&nbsp;'}</div>`;
    }
    case 'regle':
      return '<hr>';
    case 'espace':
      return '<div class="l">&nbsp;</div>';
    case 'qr': {
      const symbol = encodeQr(l.donnees);
      if (!symbol) return '';
      return `<div class="code"><img class="qr" alt="QR ${escape(l.donnees)}" src="${qrSvgDataUrl(symbol, 240)}" style="width:${g.qrMm}mm;height:${g.qrMm}mm"></div>`;
    }
    case 'codebarre': {
      const width = barcodeWidthMm(l.donnees, g.imprimableMm);
      const svg = code128Svg(l.donnees, 40);
      if (!width || !svg) return '';
      return (
        `<div class="code"><img class="barres" alt="Code-barres ${escape(l.donnees)}" src="data:image/svg+xml;charset=utf-8,${encodeURIComponent(svg)}" style="width:${width.toFixed(2)}mm;height:10mm"></div>` +
        `<div class="l c">${escape(l.donnees)}</div>`
      );
    }
  }
}

/** The style of the sheet, scoped to its class. */
export function receiptStyle(g: ReceiptGeometry): string {
  const s = `.${RECEIPT_CLASS}`;
  return [
    `${s}{width:${g.papierMm}mm;box-sizing:border-box;padding:4mm ${g.margeMm}mm 6mm;background:#fff;color:#000;`,
    `font-family:"DejaVu Sans Mono","Liberation Mono",Consolas,"Courier New",monospace;font-size:${g.policeMm}mm;line-height:1.22;`,
    `-webkit-print-color-adjust:exact;print-color-adjust:exact}`,
    `${s} .l{white-space:pre;overflow:hidden}`,
    `${s} .c{text-align:center}${s} .r{text-align:right}${s} .g{font-weight:700}`,
    `${s} .d{font-size:${(g.policeMm * 2).toFixed(3)}mm;line-height:1.1}`,
    `${s} hr{border:0;border-top:0.3mm dashed #000;margin:1mm 0}`,
    `${s} .code{display:flex;justify-content:center;margin:1.5mm 0}`,
    `${s} .code img{display:block;image-rendering:pixelated}`,
  ].join('');
}

/** The sheet's markup (inside an element of class {@link RECEIPT_CLASS}). */
export function receiptBody(doc: ReceiptDocument, width: PaperWidth): string {
  const g = geometry(doc, width);
  return `<div class="${RECEIPT_CLASS}" data-colonnes="${doc.colonnes}">${doc.lignes.map((l) => lineHtml(l, g)).join('')}</div>`;
}

/**
 * The whole print document. The page is as wide as the paper; its height is
 * set to the content's just before printing ({@link fitPageHeight}), with
 * no margins, so that the print dialog neither shrinks the text nor adds
 * headers and footers.
 */
export function receiptPageHtml(doc: ReceiptDocument, width: PaperWidth): string {
  const g = geometry(doc, width);
  return (
    '<!DOCTYPE html><html lang="fr"><head><meta charset="utf-8">' +
    `<title>${escape(`${doc.titre} ${doc.numero}`)}</title>` +
    `<style id="kovari-page">@page{size:${width}mm 200mm;margin:0}</style>` +
    `<style>html,body{margin:0;padding:0;background:#fff}${receiptStyle(g)}</style>` +
    `</head><body>${receiptBody(doc, width)}</body></html>`
  );
}

/** Sizes the page to the laid-out sheet, so the roll is cut right after it. */
export function fitPageHeight(page: Document, width: PaperWidth): void {
  const sheet = page.querySelector(`.${RECEIPT_CLASS}`);
  const heightPx = sheet ? sheet.getBoundingClientRect().height : 0;
  const heightMm = Math.max(30, Math.ceil(heightPx / MM_TO_PX) + 2);
  const style = page.getElementById('kovari-page');
  if (style) style.textContent = `@page{size:${width}mm ${heightMm}mm;margin:0}`;
}

// --- PDF ----------------------------------------------------------------

/**
 * The renderer's description of the document: a page as wide as the paper and
 * as tall as its content. The renderer has proportional fonts only, so a
 * label/value line becomes two columns, the value at the right.
 */
export function receiptPdfDescription(doc: ReceiptDocument, width: PaperWidth): PdfDescription {
  const g = geometry(doc, width);
  const widthPt = g.imprimableMm * MM_TO_PT;
  // Roboto is narrower than a monospaced font: the same size keeps every line within the width.
  const size = Math.min(11, g.policeMm * MM_TO_PT * 1.05);
  const content: PdfNode[] = doc.lignes.flatMap((l): PdfNode[] => {
    switch (l.type) {
      case 'texte': {
        const style = { bold: Boolean(l.gras), fontSize: l.double ? size * 2 : size };
        if (l.paire)
          return [
            {
              columns: [
                { text: l.paire.gauche, width: '*' },
                { text: l.paire.droite, width: 'auto', alignment: 'right' },
              ],
              columnGap: 4,
              ...style,
            },
          ];
        return [{ text: l.texte.trim() || ' ', alignment: l.align, ...style, preserveLeadingSpaces: false }];
      }
      case 'regle':
        return [
          {
            canvas: [{ type: 'line', x1: 0, y1: 0, x2: widthPt, y2: 0, lineWidth: 0.6, dash: { length: 2 } }],
            margin: [0, 3, 0, 3],
          },
        ];
      case 'espace':
        return [{ text: ' ', fontSize: size }];
      case 'qr': {
        const symbol = encodeQr(l.donnees);
        if (!symbol) return [];
        const side = g.qrMm * MM_TO_PT;
        return [
          {
            svg: decodeURIComponent(qrSvgDataUrl(symbol, 240).replace(/^data:image\/svg\+xml;charset=utf-8,/, '')),
            width: side,
            height: side,
            alignment: 'center',
            margin: [0, 4, 0, 4],
          },
        ];
      }
      case 'codebarre': {
        const mm = barcodeWidthMm(l.donnees, g.imprimableMm);
        const svg = code128Svg(l.donnees, 40);
        if (!mm || !svg) return [];
        return [
          { svg, width: mm * MM_TO_PT, height: 10 * MM_TO_PT, alignment: 'center', margin: [0, 4, 0, 1] },
          { text: l.donnees, alignment: 'center', fontSize: size },
        ];
      }
    }
  });
  const marginPt = g.margeMm * MM_TO_PT;
  return {
    info: { title: `${doc.titre} ${doc.numero}` },
    pageSize: { width: g.papierMm * MM_TO_PT, height: 'auto' },
    pageMargins: [marginPt, 4 * MM_TO_PT, marginPt, 6 * MM_TO_PT],
    defaultStyle: { font: 'Roboto', fontSize: size, lineHeight: 1.1, color: '#000000' },
    content,
  };
}

/** File name of the PDF of a counter document. */
export function receiptFileName(doc: ReceiptDocument, width: PaperWidth): string {
  const numero = doc.numero.replace(/[^A-Za-z0-9_-]+/g, '-').replace(/^-+|-+$/g, '') || 'ticket';
  return `${doc.type}-${numero}-${width}mm.pdf`;
}
