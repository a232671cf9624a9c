import { describe, expect, it } from 'vitest';
import { keyboardOpen, isPhoneLayout, readViewport } from './layout';

describe('phone layout', () => {
  it.each([
    [360, 740, true, true],
    [740, 360, true, true],
    [740, 360, false, false],
    [639, 900, false, true],
    [640, 900, false, false],
    [800, 600, false, false],
    [921, 400, true, false],
    [920, 500, true, true],
    [920, 501, true, false],
    [1280, 800, false, false],
  ])('%i × %i, coarse %s → %s', (width, height, coarsePointer, out) => {
    expect(isPhoneLayout({ width, height, coarsePointer })).toBe(out);
  });

  it('falls back to 1024 × 800 when the window reports nothing', () => {
    expect(
      readViewport({
        innerWidth: 0,
        innerHeight: 0,
        document: { documentElement: { clientWidth: 0, clientHeight: 0 } },
      } as unknown as Window),
    ).toEqual({
      width: 1024,
      height: 800,
      coarsePointer: false,
    });
  });
});

describe('on-screen keyboard', () => {
  const base = { width: 360, innerHeight: 740, visualViewportHeight: 740, focused: null };
  it.each([
    ['nothing focused', base, false],
    ['text input focused', { ...base, focused: { tagName: 'INPUT', type: 'text' } }, true],
    ['select focused', { ...base, focused: { tagName: 'select' } }, true],
    ['text area focused', { ...base, focused: { tagName: 'TEXTAREA' } }, true],
    ['checkbox focused', { ...base, focused: { tagName: 'INPUT', type: 'checkbox' } }, false],
    ['slider focused', { ...base, focused: { tagName: 'INPUT', type: 'range' } }, false],
    ['file input focused', { ...base, focused: { tagName: 'INPUT', type: 'file' } }, false],
    ['viewport shrunk below 78 %', { ...base, visualViewportHeight: 400 }, true],
    ['viewport at 80 %', { ...base, visualViewportHeight: 592 }, false],
    ['wide window with an input focused', { ...base, width: 640, focused: { tagName: 'INPUT', type: 'text' } }, false],
  ])('%s', (_name, facts, out) => expect(keyboardOpen(facts)).toBe(out));
});
