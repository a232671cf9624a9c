// An ESC/POS reader for the tests, written apart from the encoder: it walks the
// job byte by byte, knows the commands a receipt job may hold, refuses any
// other, and gives back the printed lines, the code page changes, the QR and
// barcode commands, the raster images and the cut.

// Upper halves of the code pages, from the IBM tables (0x80 to 0xFF).
const CP850_HIGH =
  'ÇüéâäàåçêëèïîìÄÅÉæÆôöòûùÿÖÜø£Ø×ƒáíóúñÑªº¿®¬½¼¡«»░▒▓│┤ÁÂÀ©╣║╗╝¢¥┐└┴┬├─┼ãÃ╚╔╩╦╠═╬¤ðÐÊËÈıÍÎÏ┘┌█▄¦Ì▀ÓßÔÒõÕµþÞÚÛÙýÝ¯´\u00AD±‗¾¶§÷¸°¨·¹³²■\u00A0';
const CP858_HIGH = CP850_HIGH.slice(0, 0x55) + '€' + CP850_HIGH.slice(0x56);

/** Epson's numbers of the code pages the tests look at. */
export const EPSON_PAGES: Record<number, string | undefined> = { 2: CP850_HIGH, 19: CP858_HIGH };

export interface ReadLine {
  texte: string;
  gras: boolean;
  double: boolean;
}

export type DecodedEvent =
  | { type: 'init'; at: number }
  | { type: 'page'; n: number; at: number }
  | { type: 'police'; n: number }
  | { type: 'qr'; donnees: string }
  | { type: 'codebarre'; systeme: number; donnees: string }
  | { type: 'raster'; largeur: number; hauteur: number; octets: Uint8Array }
  | { type: 'coupe'; at: number };

export interface ReadJob {
  lignes: ReadLine[];
  evenements: DecodedEvent[];
  /** Offset of the first byte of text above 0x7F, -1 when there is none. */
  premierOctetHaut: number;
}

export function readEscPos(bytes: Uint8Array): ReadJob {
  const rows: ReadLine[] = [];
  const events: DecodedEvent[] = [];
  let page: string | undefined;
  let codePage = false;
  let bold = false;
  let double = false;
  let current = '';
  let currentDouble = false;
  let currentBold = false;
  let storedQr = '';
  let firstHighByte = -1;
  const latin = (a: number, b: number) => String.fromCharCode(...bytes.slice(a, b));

  const endLine = () => {
    rows.push({ texte: current, gras: currentBold, double: currentDouble });
    current = '';
    currentDouble = false;
    currentBold = false;
  };

  let i = 0;
  const read = () => {
    if (i >= bytes.length) throw new Error(`job cut short at ${i}`);
    return bytes[i++];
  };
  while (i < bytes.length) {
    const at = i;
    const b = read();
    if (b === 0x0a) endLine();
    else if (b === 0x0d) continue;
    else if (b === 0x1b) {
      const c = read();
      switch (c) {
        case 0x40:
          events.push({ type: 'init', at });
          bold = double = false;
          break;
        case 0x74: {
          const n = read();
          page = EPSON_PAGES[n];
          codePage = true;
          events.push({ type: 'page', n, at });
          break;
        }
        case 0x45:
          bold = read() !== 0;
          break;
        case 0x4d:
          events.push({ type: 'police', n: read() });
          break;
        case 0x61:
        case 0x21:
        case 0x2d:
        case 0x47:
        case 0x33:
        case 0x4a:
        case 0x64:
          read();
          break;
        case 0x32:
          break;
        default:
          throw new Error(`unknown ESC 0x${c.toString(16)} at ${at}`);
      }
    } else if (b === 0x1c) {
      const c = read();
      if (c !== 0x2e && c !== 0x26) throw new Error(`unknown FS 0x${c.toString(16)} at ${at}`);
    } else if (b === 0x1d) {
      const c = read();
      if (c === 0x21) {
        const n = read();
        double = n !== 0;
      } else if (c === 0x28) {
        if (read() !== 0x6b) throw new Error(`unknown GS ( at ${at}`);
        const length = read() + 256 * read();
        const start = i;
        i += length;
        const [cn, fn] = [bytes[start], bytes[start + 1]];
        if (cn === 0x31 && fn === 0x50) storedQr = new TextDecoder().decode(bytes.slice(start + 3, start + length));
        if (cn === 0x31 && fn === 0x51) events.push({ type: 'qr', donnees: storedQr });
      } else if (c === 0x6b) {
        const m = read();
        if (m < 65) throw new Error('NUL-ended barcode form not expected');
        const n = read();
        events.push({ type: 'codebarre', systeme: m, donnees: latin(i, i + n) });
        i += n;
      } else if (c === 0x68 || c === 0x77 || c === 0x48 || c === 0x66 || c === 0x42 || c === 0x4c || c === 0x57) {
        read();
        if (c === 0x4c || c === 0x57) read();
      } else if (c === 0x76) {
        if (read() !== 0x30) throw new Error('raster expected');
        read();
        const width = read() + 256 * read();
        const height = read() + 256 * read();
        const size = width * height;
        events.push({ type: 'raster', largeur: width * 8, hauteur: height, octets: bytes.slice(i, i + size) });
        i += size;
        if (i > bytes.length) throw new Error('raster cut short');
      } else if (c === 0x56) {
        const m = read();
        if (m === 65 || m === 66) read();
        events.push({ type: 'coupe', at });
      } else throw new Error(`unknown GS 0x${c.toString(16)} at ${at}`);
    } else if (b < 0x20) throw new Error(`unexpected control 0x${b.toString(16)} at ${at}`);
    else {
      if (b >= 0x80) {
        if (firstHighByte < 0) firstHighByte = at;
        if (!codePage || !page) throw new Error(`byte 0x${b.toString(16)} at ${at} without a known code page`);
        current += page[b - 0x80];
      } else current += String.fromCharCode(b);
      currentDouble ||= double;
      currentBold ||= bold;
    }
  }
  if (current) endLine();
  return { lignes: rows, evenements: events, premierOctetHaut: firstHighByte };
}

/** A raster image as a PBM file (1 bit a dot, rows of whole bytes: the same layout as GS v 0). */
export function pbm(image: { largeur: number; hauteur: number; octets: Uint8Array }): Uint8Array {
  const head = new TextEncoder().encode(`P4\n${image.largeur} ${image.hauteur}\n`);
  const out = new Uint8Array(head.length + image.octets.length);
  out.set(head);
  out.set(image.octets, head.length);
  return out;
}
