import { describe, expect, it } from 'vitest';
import { SHEET, clampPage, firstRowOf, fitZoom, frameSize, pageCount, shouldApplyFit, stepZoom } from './viewerLogic';

describe('viewer pages', () => {
  it.each([
    [0, 'portrait', 1],
    [16, 'portrait', 1],
    [17, 'portrait', 2],
    [500, 'portrait', 32],
    [10, 'landscape', 1],
    [17, 'landscape', 2],
    [500, 'landscape', 50],
  ] as const)('%i rows in %s: %i pages', (rows, o, pages) => {
    expect(pageCount(rows, o)).toBe(pages);
  });

  it('row numbering continues across pages and the page index stays in range', () => {
    expect(firstRowOf(1, 'portrait')).toBe(16);
    expect(firstRowOf(2, 'landscape')).toBe(20);
    expect(clampPage(5, 2)).toBe(1);
    expect(clampPage(-1, 2)).toBe(0);
  });
});

describe('viewer zoom and fit', () => {
  it('a 600-wide stage fits a portrait sheet at 0.7305 in a 581-wide frame', () => {
    const z = fitZoom('width', { width: 600, height: 800 }, SHEET.portrait.width, SHEET.portrait.height)!;
    expect(z).toBe(0.7305);
    // 794 × 0.7305 = 580.017, rounded up.
    expect(frameSize(794, 1123, z)).toEqual({ width: 581, height: 821 });
  });

  it.each([
    ['width', { width: 2000, height: 300 }, 1],
    ['page', { width: 2000, height: 1143 }, 1],
    ['page', { width: 2000, height: 600 }, 0.5165],
    ['width', { width: 100, height: 100 }, 0.3023],
    ['manual', { width: 600, height: 600 }, null],
  ] as const)('%s fit of stage %j → %s', (mode, stage, zoom) => {
    expect(fitZoom(mode, stage, 794, 1123)).toBe(zoom);
  });

  it('+ and − step by 0.12 and stop at 2 and 0.2', () => {
    let z = 1;
    for (let i = 0; i < 20; i++) z = stepZoom(z, 1);
    expect(z).toBe(2);
    for (let i = 0; i < 20; i++) z = stepZoom(z, -1);
    expect(z).toBe(0.2);
    expect(stepZoom(1, 1)).toBe(1.12);
    expect(stepZoom(0.7305, -1)).toBe(0.611);
  });

  it('small fit moves are ignored', () => {
    expect(shouldApplyFit(0.73, 0.733)).toBe(false);
    expect(shouldApplyFit(0.73, 0.735)).toBe(true);
    expect(shouldApplyFit(0.73, null)).toBe(false);
  });

  it('an exact product is not rounded up', () => {
    expect(frameSize(794, 1123, 0.5)).toEqual({ width: 397, height: 562 });
  });
});
