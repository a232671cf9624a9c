// The printer job of a counter document in ESC/POS, the command language of
// nearly every thermal receipt printer: initialise, select the code page of the
// settings (before the first accented byte), the document's lines with bold and
// double size, the QR code and the barcode either as the printer's own commands
// or as raster images drawn here, then feed and cut.
import ReceiptPrinterEncoder from '@point-of-sale/receipt-printer-encoder';
import { encodeQr } from '../../components/qr';
import { code128Modules } from './code128';
import { columnsFor, type TicketSettings } from '../../data/ticketSettings';
import type { ReceiptDocument } from './ticketDocuments';

/** Dots per character of font A (12 × 24): the printable width is columns × 12 dots. */
const DOTS_PER_COLUMN = 12;
const BARCODE_HEIGHT = 64;
const BARCODE_MARGIN = 10;

/** Accents removed for printers that only take plain ASCII. */
export function withoutAccents(text: string): string {
  return text
    .normalize('NFD')
    .replace(/[\u0300-\u036f]/g, '')
    .replace(/[Œœ]/g, (c) => (c === 'Œ' ? 'OE' : 'oe'))
    .replace(/[Ææ]/g, (c) => (c === 'Æ' ? 'AE' : 'ae'))
    .replace(/[«»]/g, '"')
    .replace(/€/g, 'EUR')
    .replace(/[^\x20-\x7E\n]/g, '?');
}

interface Image1Bit {
  width: number;
  height: number;
  data: Uint8ClampedArray;
}

/** A black-and-white image from a grid of dark cells, each cell `echelle` dots square. */
function imageOf(grid: boolean[][], scale: number, cellHeight = scale): Image1Bit {
  const width = grid[0].length * scale;
  const height = grid.length * cellHeight;
  const data = new Uint8ClampedArray(width * height * 4).fill(255);
  for (let y = 0; y < height; y++) {
    const row = grid[Math.floor(y / cellHeight)];
    for (let x = 0; x < width; x++) {
      if (!row[Math.floor(x / scale)]) continue;
      const i = (y * width + x) * 4;
      data[i] = data[i + 1] = data[i + 2] = 0;
    }
  }
  return { width, height, data };
}

/** Width in dots of one bar module so that the whole symbol fits the paper; 0 when it cannot. */
export function barcodeModuleWidth(modules: number, printableDots: number): number {
  return Math.min(3, Math.floor(printableDots / (modules + 2 * BARCODE_MARGIN)));
}

/**
 * The bytes of the printer job. The settings give the code page (or plain
 * ASCII), the columns and whether codes are
 * printed as images.
 */
export function escPosJob(doc: ReceiptDocument, settings: TicketSettings): Uint8Array {
  const columns = columnsFor(settings);
  const points = columns * DOTS_PER_COLUMN;
  const ascii = settings.pageCode === 'ascii';
  const e = new ReceiptPrinterEncoder({
    language: 'esc-pos',
    columns,
    codepageMapping: 'epson',
    newline: '\n',
    feedBeforeCut: 4,
    errors: 'relaxed',
    imageMode: 'raster',
  });
  e.initialize();
  if (!ascii) e.codepage(settings.pageCode);
  const text = (t: string) => (ascii ? withoutAccents(t) : t);

  for (const line of doc.lignes) {
    switch (line.type) {
      case 'texte':
        e.align(line.align).bold(Boolean(line.gras));
        if (line.double) e.size(2, 2);
        e.line(text(line.texte));
        if (line.double) e.size(1, 1);
        e.bold(false).align('left');
        break;
      case 'regle':
        e.line('-'.repeat(columns));
        break;
      case 'espace':
        e.newline();
        break;
      case 'qr': {
        e.align('center');
        if (settings.codesEnImage) {
          const symbol = encodeQr(line.donnees);
          if (symbol) {
            const grid = withMargin(symbol.modules, 2);
            const scale = Math.max(2, Math.min(6, Math.floor(Math.min(points, 240) / grid.length)));
            const image = imageOf(grid, scale);
            e.image(image, image.width, image.height, 'threshold');
          }
        } else {
          e.qrcode(line.donnees, { model: 2, size: columns <= 32 ? 5 : 6, errorlevel: 'm' });
        }
        e.align('left');
        break;
      }
      case 'codebarre': {
        const modules = code128Modules(line.donnees);
        if (!modules) break;
        const width = barcodeModuleWidth(modules.length, points);
        if (width < 1) break;
        e.align('center');
        // The printer's own command takes bars of 2 dots at least; narrower ones go as an image.
        if (settings.codesEnImage || width < 2) {
          const row = [
            ...Array<boolean>(BARCODE_MARGIN).fill(false),
            ...modules,
            ...Array<boolean>(BARCODE_MARGIN).fill(false),
          ];
          const image = imageOf([row], width, BARCODE_HEIGHT);
          e.image(image, image.width, image.height, 'threshold');
          e.line(line.donnees);
        } else {
          e.barcode(line.donnees, 'code128', { height: BARCODE_HEIGHT, width, text: 'below' });
        }
        e.align('left');
        break;
      }
    }
  }
  e.cut('partial');
  return e.encode();
}

function withMargin(modules: boolean[][], margin: number): boolean[][] {
  const size = modules.length + 2 * margin;
  const empty = () => new Array<boolean>(size).fill(false);
  return [
    ...Array.from({ length: margin }, empty),
    ...modules.map((r) => [...new Array<boolean>(margin).fill(false), ...r, ...new Array<boolean>(margin).fill(false)]),
    ...Array.from({ length: margin }, empty),
  ];
}
