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
export function withoutAccents(texte: string): string {
  return texte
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
function imageOf(grille: boolean[][], echelle: number, hauteurCellule = echelle): Image1Bit {
  const width = grille[0].length * echelle;
  const height = grille.length * hauteurCellule;
  const data = new Uint8ClampedArray(width * height * 4).fill(255);
  for (let y = 0; y < height; y++) {
    const rangee = grille[Math.floor(y / hauteurCellule)];
    for (let x = 0; x < width; x++) {
      if (!rangee[Math.floor(x / echelle)]) continue;
      const i = (y * width + x) * 4;
      data[i] = data[i + 1] = data[i + 2] = 0;
    }
  }
  return { width, height, data };
}

/** Width in dots of one bar module so that the whole symbol fits the paper; 0 when it cannot. */
export function barcodeModuleWidth(modules: number, pointsImprimables: number): number {
  return Math.min(3, Math.floor(pointsImprimables / (modules + 2 * BARCODE_MARGIN)));
}

/**
 * The bytes of the printer job. The settings give the code page (or plain
 * ASCII), the columns and whether codes are
 * printed as images.
 */
export function escPosJob(doc: ReceiptDocument, reglages: TicketSettings): Uint8Array {
  const colonnes = columnsFor(reglages);
  const points = colonnes * DOTS_PER_COLUMN;
  const ascii = reglages.pageCode === 'ascii';
  const e = new ReceiptPrinterEncoder({
    language: 'esc-pos',
    columns: colonnes,
    codepageMapping: 'epson',
    newline: '\n',
    feedBeforeCut: 4,
    errors: 'relaxed',
    imageMode: 'raster',
  });
  e.initialize();
  if (!ascii) e.codepage(reglages.pageCode);
  const texte = (t: string) => (ascii ? withoutAccents(t) : t);

  for (const ligne of doc.lignes) {
    switch (ligne.type) {
      case 'texte':
        e.align(ligne.align).bold(Boolean(ligne.gras));
        if (ligne.double) e.size(2, 2);
        e.line(texte(ligne.texte));
        if (ligne.double) e.size(1, 1);
        e.bold(false).align('left');
        break;
      case 'regle':
        e.line('-'.repeat(colonnes));
        break;
      case 'espace':
        e.newline();
        break;
      case 'qr': {
        e.align('center');
        if (reglages.codesEnImage) {
          const symbole = encodeQr(ligne.donnees);
          if (symbole) {
            const grille = withMargin(symbole.modules, 2);
            const echelle = Math.max(2, Math.min(6, Math.floor(Math.min(points, 240) / grille.length)));
            const image = imageOf(grille, echelle);
            e.image(image, image.width, image.height, 'threshold');
          }
        } else {
          e.qrcode(ligne.donnees, { model: 2, size: colonnes <= 32 ? 5 : 6, errorlevel: 'm' });
        }
        e.align('left');
        break;
      }
      case 'codebarre': {
        const modules = code128Modules(ligne.donnees);
        if (!modules) break;
        const largeur = barcodeModuleWidth(modules.length, points);
        if (largeur < 1) break;
        e.align('center');
        // The printer's own command takes bars of 2 dots at least; narrower ones go as an image.
        if (reglages.codesEnImage || largeur < 2) {
          const rangee = [
            ...Array<boolean>(BARCODE_MARGIN).fill(false),
            ...modules,
            ...Array<boolean>(BARCODE_MARGIN).fill(false),
          ];
          const image = imageOf([rangee], largeur, BARCODE_HEIGHT);
          e.image(image, image.width, image.height, 'threshold');
          e.line(ligne.donnees);
        } else {
          e.barcode(ligne.donnees, 'code128', { height: BARCODE_HEIGHT, width: largeur, text: 'below' });
        }
        e.align('left');
        break;
      }
    }
  }
  e.cut('partial');
  return e.encode();
}

function withMargin(modules: boolean[][], marge: number): boolean[][] {
  const taille = modules.length + 2 * marge;
  const vide = () => new Array<boolean>(taille).fill(false);
  return [
    ...Array.from({ length: marge }, vide),
    ...modules.map((r) => [...new Array<boolean>(marge).fill(false), ...r, ...new Array<boolean>(marge).fill(false)]),
    ...Array.from({ length: marge }, vide),
  ];
}
