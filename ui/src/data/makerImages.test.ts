// The maker's images are PNG data URLs of their fixed pixel sizes.
import { describe, expect, it } from 'vitest';
import { MAKER_STAMP, MAKER_LOGO, SIGNATURE_MANAGER } from './makerImages';

function pngSize(dataUrl: string): { width: number; height: number; colourType: number } {
  expect(dataUrl).toMatch(/^data:image\/png;base64,/);
  const bytes = Buffer.from(dataUrl.slice(dataUrl.indexOf(',') + 1), 'base64');
  expect([...bytes.subarray(0, 8)]).toEqual([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);
  return { width: bytes.readUInt32BE(16), height: bytes.readUInt32BE(20), colourType: bytes[25] };
}

describe('maker images', () => {
  it.each([
    ['logo', MAKER_LOGO, 292, 147],
    ['signature', SIGNATURE_MANAGER, 460, 356],
    ['stamp', MAKER_STAMP, 440, 442],
  ])('%s is a PNG of %i × %i with transparency', (_, image, width, height) => {
    const size = pngSize(image.dataUrl);
    expect(size).toEqual({ width, height, colourType: 6 });
    expect([image.width, image.height]).toEqual([width, height]);
  });
});
