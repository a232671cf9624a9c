import { describe, expect, it } from 'vitest';
import { fitTitle } from './titleFit';

// A text whose width is proportional to size × (1 + spacing × chars).
function target(box: number, chars: number) {
  const applied: Array<[number, number]> = [];
  let size = 0;
  let spacing = 0;
  return {
    applied,
    boxWidth: () => box,
    textWidth: () => chars * size * 0.6 + chars * spacing * size,
    apply: (t: number, e: number) => {
      size = t;
      spacing = e;
      applied.push([t, e]);
    },
  };
}

describe('title fitting', () => {
  it('keeps the largest size when the text fits', () => {
    expect(fitTitle(target(400, 13), 14, 20)).toEqual({ size: 20, spacing: 0 });
  });

  it('lowers the size by 0.4 px steps until it fits', () => {
    const r = fitTitle(target(130, 13), 14, 20);
    expect(r.spacing).toBe(0);
    expect(r.size).toBeLessThan(20);
    expect(r.size).toBeGreaterThanOrEqual(14);
    expect(13 * r.size * 0.6).toBeLessThanOrEqual(130.5);
  });

  it('tightens the spacing at the floor, then goes to the smallest size, then stops', () => {
    const t = target(60, 13);
    const r = fitTitle(t, 10, 16.5);
    expect(r).toEqual({ size: 10, spacing: -0.04 });
    const sizes = t.applied.map(([s]) => s);
    expect(sizes).toContain(11.2);
    // the spacing only moves once the size rests on the 11.2 px floor
    const firstSpacing = t.applied.findIndex(([, e]) => e < 0);
    expect(t.applied[firstSpacing][0]).toBe(11.2);
    expect(t.applied.length).toBeLessThanOrEqual(61);
  });

  it('does nothing in a box narrower than 40 px', () => {
    const t = target(30, 13);
    expect(fitTitle(t, 10, 16.5)).toEqual({ size: 16.5, spacing: 0 });
    expect(t.applied).toHaveLength(1);
  });
});
