// Size of the embedded asset set, each file Brotli-compressed as the host embeds it
// (run: node bench/embeddedSize.mjs <dist> [<baseline dist>]); with a baseline, also the difference.
import { readdirSync, readFileSync, statSync } from 'node:fs';
import path from 'node:path';
import { brotliCompressSync, constants } from 'node:zlib';

function brotliTotal(dir) {
  let total = 0;
  const walk = (d) => {
    for (const name of readdirSync(d)) {
      const p = path.join(d, name);
      if (statSync(p).isDirectory()) walk(p);
      else
        total += brotliCompressSync(readFileSync(p), {
          params: { [constants.BROTLI_PARAM_QUALITY]: 11, [constants.BROTLI_PARAM_LGWIN]: 24 },
        }).length;
    }
  };
  walk(dir);
  return total;
}

const [dist, base] = process.argv.slice(2);
const size = brotliTotal(dist);
const out = { brotliOctets: size };
if (base) {
  const baseSize = brotliTotal(base);
  Object.assign(out, {
    baseBrotliOctets: baseSize,
    ajoutOctets: size - baseSize,
    ajoutKo: +((size - baseSize) / 1024).toFixed(1),
  });
}
console.log(JSON.stringify(out, null, 2));
