import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, describe, expect, it } from 'vitest';
import { QR_MAX_BYTES, encodeQr, qrImage, qrSvg, qrSvgDataUrl, qrVersionFor, reedSolomon } from './qr';

const utf8Length = (s: string) => new TextEncoder().encode(s).length;

/** A text of exactly `n` UTF-8 bytes, mixing ASCII and two-byte letters. */
function textOfBytes(n: number, twoByte = false): string {
  if (!twoByte) return Array.from({ length: n }, (_, i) => 'abcdefghijklmnopqrstuvwxyz0123456789'[i % 36]).join('');
  let s = '';
  while (utf8Length(s) + 2 <= n) s += 'é';
  if (utf8Length(s) < n) s += 'x';
  return s;
}

const JOIN_LINK = 'http://192.168.1.10:47820/rejoindre-equipe?invite=123456';

// Texts that land on every version, at both edges of some of them, with
// non-ASCII letters and the real shape of an invitation link.
const SAMPLES: Array<{ text: string; version: number }> = [
  { text: '', version: 1 },
  { text: '123456', version: 1 },
  { text: 'KOVARI TRELIX', version: 1 },
  { text: textOfBytes(17), version: 1 },
  { text: 'Télé réparée', version: 1 },
  { text: textOfBytes(18), version: 2 },
  { text: textOfBytes(32, true), version: 2 },
  { text: 'http://10.0.0.2:47820/rejoindre-equipe?invite=004217', version: 3 },
  { text: textOfBytes(53), version: 3 },
  { text: JOIN_LINK, version: 4 },
  { text: 'Équipe Kovari — invitation № 042 : «bienvenue» 🛠️ ' + textOfBytes(12), version: 4 },
  { text: textOfBytes(78), version: 4 },
  { text: textOfBytes(79), version: 5 },
  { text: 'http://10.0.0.2:47821/rejoindre-equipe?invite=000017&' + textOfBytes(50, true), version: 5 },
  { text: textOfBytes(107), version: 6 },
  { text: textOfBytes(134), version: 6 },
  { text: textOfBytes(135), version: 7 },
  { text: textOfBytes(154, true), version: 7 },
  { text: textOfBytes(155), version: 8 },
  { text: 'Ça marche à 100 % — ' + textOfBytes(160, true), version: 8 },
  { text: textOfBytes(QR_MAX_BYTES), version: 8 },
];

describe('version choice and refusal of long texts', () => {
  it.each([
    [0, 1],
    [17, 1],
    [18, 2],
    [32, 2],
    [33, 3],
    [53, 3],
    [54, 4],
    [106, 5],
    [107, 6],
    [134, 6],
    [154, 7],
    [155, 8],
    [192, 8],
    [193, undefined],
    [300, undefined],
  ])('%i bytes -> version %s', (bytes, version) => {
    expect(qrVersionFor(bytes)).toBe(version);
  });

  it('counts UTF-8 bytes, not characters', () => {
    // 9 characters, 18 bytes: too many for version 1.
    expect(encodeQr('é'.repeat(9))?.version).toBe(2);
    expect(encodeQr('é'.repeat(8) + 'a')?.version).toBe(1);
  });

  it.each([
    ['193 ASCII bytes', textOfBytes(193)],
    ['300 bytes', textOfBytes(300)],
    ['a two-byte letter across the last byte', textOfBytes(191) + 'é'],
  ])('refuses %s instead of cutting', (_label, text) => {
    expect(encodeQr(text)).toBeNull();
    expect(qrImage(text, 200)).toBeNull();
  });

  it('matches the sample table used below', () => {
    for (const s of SAMPLES) expect(encodeQr(s.text)?.version, JSON.stringify(s.text)).toBe(s.version);
    expect(new Set(SAMPLES.map((s) => s.version))).toEqual(new Set([1, 2, 3, 4, 5, 6, 7, 8]));
  });
});

describe('Reed-Solomon codewords', () => {
  it('gives the known codewords of a published version 1-M block', () => {
    const data = [0x10, 0x20, 0x0c, 0x56, 0x61, 0x80, 0xec, 0x11, 0xec, 0x11, 0xec, 0x11, 0xec, 0x11, 0xec, 0x11];
    expect(Array.from(reedSolomon(data, 10))).toEqual([0xa5, 0x24, 0xd4, 0xc1, 0xed, 0x36, 0xc7, 0x87, 0x2c, 0x55]);
  });
});

describe('SVG image', () => {
  it('has the quiet zone, the requested side and one path of unit squares', () => {
    const symbol = encodeQr('http://10.0.0.2:47820/rejoindre-equipe?invite=004217')!;
    expect(symbol.size).toBe(29);
    const svg = qrSvg(symbol, 200);
    expect(svg).toMatch(
      /^<svg xmlns="http:\/\/www\.w3\.org\/2000\/svg" width="200" height="200" viewBox="0 0 37 37"><rect width="100%" height="100%" fill="#FFFFFF"\/><path fill="#111318" d="[^"]+"\/><\/svg>$/,
    );
    const d = /d="([^"]+)"/.exec(svg)![1];
    const squares = d.match(/M\d+,\d+h1v1h-1z/g)!;
    expect(squares.join('')).toBe(d);
    const dark = symbol.modules.flat().filter(Boolean).length;
    expect(squares.length).toBe(dark);
    // Top-left finder corner is the first dark cell, offset by the quiet zone.
    expect(squares[0]).toBe('M4,4h1v1h-1z');
  });

  it('is a data address that decodes back to the document', () => {
    const symbol = encodeQr('a')!;
    const url = qrSvgDataUrl(symbol);
    const prefix = 'data:image/svg+xml;charset=utf-8,';
    expect(url.startsWith(prefix)).toBe(true);
    expect(decodeURIComponent(url.slice(prefix.length))).toBe(qrSvg(symbol, 220));
    expect(qrImage('a')).toBe(url);
  });
});

// The two checks below run real outside tools: python3-qrcode as a reference
// encoder, and zbarimg as a reader of the rendered image.

describe('against a reference encoder', () => {
  it('gives the same modules, bit for bit, for every sample', () => {
    const script = `
import json, sys, qrcode
from qrcode.constants import ERROR_CORRECT_L
from qrcode.util import MODE_8BIT_BYTE, QRData
out = []
for item in json.load(sys.stdin):
    qr = qrcode.QRCode(version=item['version'], error_correction=ERROR_CORRECT_L, mask_pattern=0, border=0)
    # Byte mode stated outright: left to itself the reference picks numeric or
    # alphanumeric mode for texts such as "" or "123456".
    qr.add_data(QRData(item['text'].encode('utf-8'), mode=MODE_8BIT_BYTE), optimize=0)
    qr.make(fit=False)
    out.append([''.join('1' if m else '0' for m in row) for row in qr.modules])
print(json.dumps(out))
`;
    const reference: string[][] = JSON.parse(
      execFileSync('/usr/bin/python3', ['-c', script], {
        input: JSON.stringify(SAMPLES.map((s) => ({ text: s.text, version: encodeQr(s.text)!.version }))),
        encoding: 'utf8',
      }),
    );
    SAMPLES.forEach((sample, i) => {
      const ours = encodeQr(sample.text)!.modules.map((row) => row.map((m) => (m ? '1' : '0')).join(''));
      expect(ours, `version ${sample.version}, ${JSON.stringify(sample.text)}`).toEqual(reference[i]);
    });
  });
});

describe('read back by a real decoder', () => {
  const dir = mkdtempSync(join(tmpdir(), 'kovari-qr-'));
  afterAll(() => rmSync(dir, { recursive: true, force: true }));

  it.each(SAMPLES.filter((s) => s.text !== '').map((s) => [s.version, s.text] as const))(
    'version %i: %j',
    (version, text) => {
      const svgPath = join(dir, `v${version}-${utf8Length(text)}.svg`);
      const pngPath = svgPath.replace(/\.svg$/, '.png');
      writeFileSync(svgPath, qrSvg(encodeQr(text)!, 400));
      execFileSync('rsvg-convert', ['-w', '400', '-h', '400', '-o', pngPath, svgPath]);
      // Binary output: the reader's own charset guess would misread some UTF-8 texts.
      const read = execFileSync('zbarimg', ['--raw', '-q', '-Sbinary', pngPath], {
        stdio: ['ignore', 'pipe', 'pipe'],
      });
      expect(new TextDecoder('utf-8', { fatal: true }).decode(read)).toBe(text);
    },
  );
});
