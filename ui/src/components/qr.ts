/**
 * QR code encoder (ISO/IEC 18004) with fixed choices: byte mode, error
 * correction level L, versions 1 to 8, mask pattern 0. Written here without a
 * library so the invitation link and the ticket numbers of the counter slips
 * can be shown as a code with no network.
 *
 * Two pure steps: a text becomes a module matrix ({@link encodeQr}), and a
 * matrix becomes an SVG document ({@link qrSvg}) or an image data address.
 * A text whose UTF-8 bytes do not fit version 8 is refused rather than cut:
 * a cut symbol would encode a different (possibly broken) link.
 */

interface VersionInfo {
  size: number;
  /** Data codewords. */
  data: number;
  ecPerBlock: number;
  blocks: number;
  /** Alignment pattern centres. */
  align: readonly number[];
}

/** Level L, versions 1 to 8 (index 0 is version 1). */
const VERSIONS: readonly VersionInfo[] = [
  { size: 21, data: 19, ecPerBlock: 7, blocks: 1, align: [] },
  { size: 25, data: 34, ecPerBlock: 10, blocks: 1, align: [6, 18] },
  { size: 29, data: 55, ecPerBlock: 15, blocks: 1, align: [6, 22] },
  { size: 33, data: 80, ecPerBlock: 20, blocks: 1, align: [6, 26] },
  { size: 37, data: 108, ecPerBlock: 26, blocks: 1, align: [6, 30] },
  { size: 41, data: 136, ecPerBlock: 18, blocks: 2, align: [6, 34] },
  { size: 45, data: 156, ecPerBlock: 20, blocks: 2, align: [6, 22, 38] },
  { size: 49, data: 194, ecPerBlock: 24, blocks: 2, align: [6, 24, 42] },
];

/** Byte mode spends 4 bits of mode and 8 of count: n bytes fit when 12 + 8n <= 8 x data, i.e. n <= data - 2. */
const OVERHEAD_CODEWORDS = 2;

/** The longest text, in UTF-8 bytes, that a symbol can carry. */
export const QR_MAX_BYTES = VERSIONS[VERSIONS.length - 1].data - OVERHEAD_CODEWORDS;

/** Level L with mask 0, its BCH bits and the standard XOR mask applied. */
const FORMAT_BITS = 0x77c4;
/** Version information of versions 7 and 8 (with their BCH bits). */
const VERSION_BITS: Readonly<Record<number, number>> = { 7: 0x07c94, 8: 0x085bc };

// GF(256) over the primitive polynomial 0x11D with generator 2.
const EXP = new Uint8Array(512);
const LOG = new Uint8Array(256);
{
  let x = 1;
  for (let i = 0; i < 255; i++) {
    EXP[i] = x;
    LOG[x] = i;
    x <<= 1;
    if (x & 0x100) x ^= 0x11d;
  }
  for (let i = 255; i < 512; i++) EXP[i] = EXP[i - 255];
}

function gfMul(a: number, b: number): number {
  return a === 0 || b === 0 ? 0 : EXP[LOG[a] + LOG[b]];
}

/** Coefficients of the product of (x − 2^i), i < degree, highest power first (leading 1 left out). */
function generatorPolynomial(degree: number): Uint8Array {
  // poly[0] is the coefficient of x^degree (always 1), kept implicit below.
  let poly = [1];
  for (let i = 0; i < degree; i++) {
    const next = new Array<number>(poly.length + 1).fill(0);
    for (let j = 0; j < poly.length; j++) {
      next[j] ^= poly[j];
      next[j + 1] ^= gfMul(poly[j], EXP[i]);
    }
    poly = next;
  }
  return Uint8Array.from(poly.slice(1));
}

/** The `degree` error-correction codewords of one block: remainder of block·x^degree by the generator. */
export function reedSolomon(block: ArrayLike<number>, degree: number): Uint8Array {
  const gen = generatorPolynomial(degree);
  const rem = new Uint8Array(degree);
  for (let i = 0; i < block.length; i++) {
    const factor = block[i] ^ rem[0];
    rem.copyWithin(0, 1);
    rem[degree - 1] = 0;
    for (let j = 0; j < degree; j++) rem[j] ^= gfMul(gen[j], factor);
  }
  return rem;
}

/** The smallest version whose data codewords hold `byteCount` bytes, or undefined past version 8. */
export function qrVersionFor(byteCount: number): number | undefined {
  const index = VERSIONS.findIndex((v) => v.data >= byteCount + OVERHEAD_CODEWORDS);
  return index < 0 ? undefined : index + 1;
}

/** Data codewords: mode, count, bytes, terminator, byte alignment, then 236/17 padding. */
function dataCodewords(bytes: Uint8Array, data: number): Uint8Array {
  const bits: number[] = [];
  const push = (value: number, length: number) => {
    for (let i = length - 1; i >= 0; i--) bits.push((value >>> i) & 1);
  };
  push(0b0100, 4);
  push(bytes.length, 8);
  for (const b of bytes) push(b, 8);
  const capacity = data * 8;
  for (let i = 0; i < 4 && bits.length < capacity; i++) bits.push(0);
  while (bits.length % 8 !== 0) bits.push(0);
  const out = new Uint8Array(data);
  let n = 0;
  for (; n * 8 < bits.length; n++) {
    let byte = 0;
    for (let i = 0; i < 8; i++) byte = (byte << 1) | bits[n * 8 + i];
    out[n] = byte;
  }
  for (let pad = 0; n < data; n++, pad++) out[n] = pad % 2 === 0 ? 0xec : 0x11;
  return out;
}

/** Data codewords then error-correction codewords, each interleaved across the blocks. */
function finalSequence(codewords: Uint8Array, v: VersionInfo): Uint8Array {
  const perBlock = v.data / v.blocks;
  const blocks: Uint8Array[] = [];
  for (let b = 0; b < v.blocks; b++) blocks.push(codewords.subarray(b * perBlock, (b + 1) * perBlock));
  const ec = blocks.map((block) => reedSolomon(block, v.ecPerBlock));
  const out: number[] = [];
  for (let i = 0; i < perBlock; i++) for (const block of blocks) out.push(block[i]);
  for (let i = 0; i < v.ecPerBlock; i++) for (const block of ec) out.push(block[i]);
  return Uint8Array.from(out);
}

/** A finished symbol: `modules[row][column]`, true for a dark module. */
export interface QrSymbol {
  version: number;
  size: number;
  modules: boolean[][];
}

class Grid {
  readonly dark: boolean[][];
  readonly fn: boolean[][];
  constructor(readonly size: number) {
    this.dark = Array.from({ length: size }, () => new Array<boolean>(size).fill(false));
    this.fn = Array.from({ length: size }, () => new Array<boolean>(size).fill(false));
  }
  setFunction(row: number, col: number, dark: boolean): void {
    this.dark[row][col] = dark;
    this.fn[row][col] = true;
  }
}

function drawFinder(g: Grid, top: number, left: number): void {
  for (let dr = -1; dr <= 7; dr++) {
    for (let dc = -1; dc <= 7; dc++) {
      const r = top + dr;
      const c = left + dc;
      if (r < 0 || c < 0 || r >= g.size || c >= g.size) continue;
      const inSquare = dr >= 0 && dr <= 6 && dc >= 0 && dc <= 6;
      const ring = dr === 0 || dr === 6 || dc === 0 || dc === 6;
      const centre = dr >= 2 && dr <= 4 && dc >= 2 && dc <= 4;
      g.setFunction(r, c, inSquare && (ring || centre));
    }
  }
}

function drawFunctionPatterns(g: Grid, v: VersionInfo, version: number): void {
  const size = g.size;
  drawFinder(g, 0, 0);
  drawFinder(g, 0, size - 7);
  drawFinder(g, size - 7, 0);
  for (let i = 8; i <= size - 9; i++) {
    g.setFunction(6, i, i % 2 === 0);
    g.setFunction(i, 6, i % 2 === 0);
  }
  for (const r of v.align) {
    for (const c of v.align) {
      const onFinder = (r === 6 && c === 6) || (r === 6 && c === size - 7) || (r === size - 7 && c === 6);
      if (onFinder) continue;
      for (let dr = -2; dr <= 2; dr++) {
        for (let dc = -2; dc <= 2; dc++) {
          g.setFunction(r + dr, c + dc, Math.max(Math.abs(dr), Math.abs(dc)) !== 1);
        }
      }
    }
  }
  g.setFunction(size - 8, 8, true);
  // Format areas are reserved now and written last.
  for (let i = 0; i <= 8; i++) {
    if (i === 6) continue;
    g.setFunction(8, i, false);
    g.setFunction(i, 8, false);
  }
  for (let i = size - 8; i < size; i++) {
    g.setFunction(8, i, false);
    if (i !== size - 8) g.setFunction(i, 8, false);
  }
  // Version areas likewise: reserved here, their bits drawn with the format bits.
  if (version >= 7) {
    for (let i = 0; i < 18; i++) {
      g.setFunction(Math.floor(i / 3), size - 11 + (i % 3), false);
      g.setFunction(size - 11 + (i % 3), Math.floor(i / 3), false);
    }
  }
}

function placeData(g: Grid, sequence: Uint8Array): void {
  const size = g.size;
  const totalBits = sequence.length * 8;
  let bit = 0;
  let upward = true;
  for (let right = size - 1; right >= 1; right -= 2) {
    if (right === 6) right = 5;
    for (let step = 0; step < size; step++) {
      const row = upward ? size - 1 - step : step;
      for (let j = 0; j < 2; j++) {
        const col = right - j;
        if (g.fn[row][col]) continue;
        let value = false;
        if (bit < totalBits) {
          value = ((sequence[bit >>> 3] >>> (7 - (bit & 7))) & 1) === 1;
          bit++;
        }
        if ((row + col) % 2 === 0) value = !value;
        g.dark[row][col] = value;
      }
    }
    upward = !upward;
  }
}

function drawFormatAndVersion(g: Grid, version: number): void {
  const size = g.size;
  const f = (i: number) => ((FORMAT_BITS >>> i) & 1) === 1;
  for (let i = 0; i <= 5; i++) g.setFunction(i, 8, f(i));
  g.setFunction(7, 8, f(6));
  g.setFunction(8, 8, f(7));
  g.setFunction(8, 7, f(8));
  for (let i = 9; i < 15; i++) g.setFunction(8, 14 - i, f(i));
  for (let i = 0; i < 8; i++) g.setFunction(8, size - 1 - i, f(i));
  for (let i = 8; i < 15; i++) g.setFunction(size - 15 + i, 8, f(i));
  const bits = VERSION_BITS[version];
  if (bits !== undefined) {
    for (let i = 0; i < 18; i++) {
      const dark = ((bits >>> i) & 1) === 1;
      // The two copies mirror each other: rows and columns swap.
      g.setFunction(Math.floor(i / 3), size - 11 + (i % 3), dark);
      g.setFunction(size - 11 + (i % 3), Math.floor(i / 3), dark);
    }
  }
}

/**
 * The QR symbol of a text's UTF-8 bytes, or null when they are more than
 * {@link QR_MAX_BYTES} (never a cut symbol).
 */
export function encodeQr(text: string): QrSymbol | null {
  const bytes = new TextEncoder().encode(text);
  const version = qrVersionFor(bytes.length);
  if (version === undefined) return null;
  const v = VERSIONS[version - 1];
  const g = new Grid(v.size);
  drawFunctionPatterns(g, v, version);
  placeData(g, finalSequence(dataCodewords(bytes, v.data), v));
  drawFormatAndVersion(g, version);
  return { version, size: v.size, modules: g.dark };
}

const QUIET_ZONE = 4;

/** The SVG document of a symbol: white ground, one dark path, 4 modules of quiet zone. */
export function qrSvg(symbol: QrSymbol, side: number): string {
  const w = symbol.size + 2 * QUIET_ZONE;
  let d = '';
  for (let row = 0; row < symbol.size; row++) {
    for (let col = 0; col < symbol.size; col++) {
      if (symbol.modules[row][col]) d += `M${col + QUIET_ZONE},${row + QUIET_ZONE}h1v1h-1z`;
    }
  }
  return (
    `<svg xmlns="http://www.w3.org/2000/svg" width="${side}" height="${side}" viewBox="0 0 ${w} ${w}">` +
    `<rect width="100%" height="100%" fill="#FFFFFF"/>` +
    `<path fill="#111318" d="${d}"/>` +
    `</svg>`
  );
}

/** A symbol's SVG as an image data address. */
export function qrSvgDataUrl(symbol: QrSymbol, side = 220): string {
  return 'data:image/svg+xml;charset=utf-8,' + encodeURIComponent(qrSvg(symbol, side));
}

/** The QR image of a text as a data address, or null when the text is too long for a symbol. */
export function qrImage(text: string, side = 220): string | null {
  const symbol = encodeQr(text);
  return symbol ? qrSvgDataUrl(symbol, side) : null;
}
