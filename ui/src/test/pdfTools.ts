// Reading real PDFs in tests with poppler's command-line tools.
import { execFileSync } from 'node:child_process';

/** Runs a command and returns its standard output as text. */
export const tool = (cmd: string, ...args: string[]): string => execFileSync(cmd, args, { encoding: 'utf8' });

/** The sizes ("WxH") of a PDF's images, soft masks left out, in sorted order. */
export function pdfImageSizes(file: string): string[] {
  // pdfimages -list: a header of two lines, then one line per image (and one per soft mask).
  return tool('pdfimages', '-list', file)
    .trim()
    .split('\n')
    .slice(2)
    .map((l) => l.trim().split(/\s+/))
    .filter((c) => c[2] === 'image')
    .map((c) => `${c[3]}x${c[4]}`)
    .sort();
}
