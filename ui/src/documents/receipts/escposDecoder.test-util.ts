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

export function readEscPos(octets: Uint8Array): ReadJob {
  const lignes: ReadLine[] = [];
  const evenements: DecodedEvent[] = [];
  let page: string | undefined;
  let pageChoisie = false;
  let gras = false;
  let double = false;
  let courante = '';
  let courDouble = false;
  let courGras = false;
  let qrStocke = '';
  let premierOctetHaut = -1;
  const latin = (a: number, b: number) => String.fromCharCode(...octets.slice(a, b));

  const finLigne = () => {
    lignes.push({ texte: courante, gras: courGras, double: courDouble });
    courante = '';
    courDouble = false;
    courGras = false;
  };

  let i = 0;
  const lire = () => {
    if (i >= octets.length) throw new Error(`job cut short at ${i}`);
    return octets[i++];
  };
  while (i < octets.length) {
    const at = i;
    const b = lire();
    if (b === 0x0a) finLigne();
    else if (b === 0x0d) continue;
    else if (b === 0x1b) {
      const c = lire();
      switch (c) {
        case 0x40:
          evenements.push({ type: 'init', at });
          gras = double = false;
          break;
        case 0x74: {
          const n = lire();
          page = EPSON_PAGES[n];
          pageChoisie = true;
          evenements.push({ type: 'page', n, at });
          break;
        }
        case 0x45:
          gras = lire() !== 0;
          break;
        case 0x4d:
          evenements.push({ type: 'police', n: lire() });
          break;
        case 0x61:
        case 0x21:
        case 0x2d:
        case 0x47:
        case 0x33:
        case 0x4a:
        case 0x64:
          lire();
          break;
        case 0x32:
          break;
        default:
          throw new Error(`unknown ESC 0x${c.toString(16)} at ${at}`);
      }
    } else if (b === 0x1c) {
      const c = lire();
      if (c !== 0x2e && c !== 0x26) throw new Error(`unknown FS 0x${c.toString(16)} at ${at}`);
    } else if (b === 0x1d) {
      const c = lire();
      if (c === 0x21) {
        const n = lire();
        double = n !== 0;
      } else if (c === 0x28) {
        if (lire() !== 0x6b) throw new Error(`unknown GS ( at ${at}`);
        const longueur = lire() + 256 * lire();
        const debut = i;
        i += longueur;
        const [cn, fn] = [octets[debut], octets[debut + 1]];
        if (cn === 0x31 && fn === 0x50) qrStocke = new TextDecoder().decode(octets.slice(debut + 3, debut + longueur));
        if (cn === 0x31 && fn === 0x51) evenements.push({ type: 'qr', donnees: qrStocke });
      } else if (c === 0x6b) {
        const m = lire();
        if (m < 65) throw new Error('NUL-ended barcode form not expected');
        const n = lire();
        evenements.push({ type: 'codebarre', systeme: m, donnees: latin(i, i + n) });
        i += n;
      } else if (c === 0x68 || c === 0x77 || c === 0x48 || c === 0x66 || c === 0x42 || c === 0x4c || c === 0x57) {
        lire();
        if (c === 0x4c || c === 0x57) lire();
      } else if (c === 0x76) {
        if (lire() !== 0x30) throw new Error('raster expected');
        lire();
        const largeur = lire() + 256 * lire();
        const hauteur = lire() + 256 * lire();
        const taille = largeur * hauteur;
        evenements.push({ type: 'raster', largeur: largeur * 8, hauteur, octets: octets.slice(i, i + taille) });
        i += taille;
        if (i > octets.length) throw new Error('raster cut short');
      } else if (c === 0x56) {
        const m = lire();
        if (m === 65 || m === 66) lire();
        evenements.push({ type: 'coupe', at });
      } else throw new Error(`unknown GS 0x${c.toString(16)} at ${at}`);
    } else if (b < 0x20) throw new Error(`unexpected control 0x${b.toString(16)} at ${at}`);
    else {
      if (b >= 0x80) {
        if (premierOctetHaut < 0) premierOctetHaut = at;
        if (!pageChoisie || !page) throw new Error(`byte 0x${b.toString(16)} at ${at} without a known code page`);
        courante += page[b - 0x80];
      } else courante += String.fromCharCode(b);
      courDouble ||= double;
      courGras ||= gras;
    }
  }
  if (courante) finLigne();
  return { lignes, evenements, premierOctetHaut };
}

/** A raster image as a PBM file (1 bit a dot, rows of whole bytes: the same layout as GS v 0). */
export function pbm(image: { largeur: number; hauteur: number; octets: Uint8Array }): Uint8Array {
  const tete = new TextEncoder().encode(`P4\n${image.largeur} ${image.hauteur}\n`);
  const out = new Uint8Array(tete.length + image.octets.length);
  out.set(tete);
  out.set(image.octets, tete.length);
  return out;
}
