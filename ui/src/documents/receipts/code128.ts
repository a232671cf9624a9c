// Code 128 (ISO/IEC 15417), code set B: the printable ASCII characters, which
// is what ticket numbers are made of. Gives the bar and space widths; the
// preview, the PDF and the raster form of the printer job draw from them.

// prettier-ignore
const PATTERNS: readonly string[] = [
  '212222', '222122', '222221', '121223', '121322', '131222', '122213', '122312', '132212', '221213',
  '221312', '231212', '112232', '122132', '122231', '113222', '123122', '123221', '223211', '221132',
  '221231', '213212', '223112', '312131', '311222', '321122', '321221', '312212', '322112', '322211',
  '212123', '212321', '232121', '111323', '131123', '131321', '112313', '132113', '132311', '211313',
  '231113', '231311', '112133', '112331', '132131', '113123', '113321', '133121', '313121', '211331',
  '231131', '213113', '213311', '213131', '311123', '311321', '331121', '312113', '312311', '332111',
  '314111', '221411', '431111', '111224', '111422', '121124', '121421', '141122', '141221', '112214',
  '112412', '122114', '122411', '142112', '142211', '241211', '221114', '413111', '241112', '134111',
  '111242', '121142', '121241', '114212', '124112', '124211', '411212', '421112', '421211', '212141',
  '214121', '412121', '111143', '111341', '131141', '114113', '114311', '411113', '411311', '113141',
  '114131', '311141', '411131', '211412', '211214', '211232', '2331112',
];

const START_B = 104;
const STOP = 106;

/** True when the text can be written in code set B (printable ASCII, not empty). */
export function code128Possible(text: string): boolean {
  return /^[\x20-\x7E]+$/.test(text);
}

/**
 * The modules of the symbol, left to right, true for a bar, without quiet
 * zones; null when the text has a character outside code set B.
 */
export function code128Modules(text: string): boolean[] | null {
  if (!code128Possible(text)) return null;
  const values = [START_B, ...Array.from(text, (c) => c.charCodeAt(0) - 32)];
  const check = values.reduce((sum, v, i) => sum + v * Math.max(1, i), 0) % 103;
  const modules: boolean[] = [];
  for (const v of [...values, check, STOP]) {
    Array.from(PATTERNS[v]).forEach((width, i) => {
      for (let k = 0; k < Number(width); k++) modules.push(i % 2 === 0);
    });
  }
  return modules;
}

/** An SVG drawing of the symbol with quiet zones of 10 modules, `hauteur` modules high. */
export function code128Svg(text: string, height = 40): string | null {
  const modules = code128Modules(text);
  if (!modules) return null;
  const margin = 10;
  const width = modules.length + 2 * margin;
  let d = '';
  modules.forEach((bar, x) => {
    if (bar) d += `M${x + margin},0h1v${height}h-1z`;
  });
  return (
    `<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 ${width} ${height}" preserveAspectRatio="none" shape-rendering="crispEdges">` +
    `<rect width="100%" height="100%" fill="#FFFFFF"/><path fill="#000000" d="${d}"/></svg>`
  );
}
