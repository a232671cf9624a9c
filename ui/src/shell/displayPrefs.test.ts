import { describe, expect, it } from 'vitest';
import { applyDisplayVariables, readDisplayPrefs, storeDisplayPrefs } from './displayPrefs';
import { guardedStore, memoryStore } from '../data/storage';

const rec = (h: unknown, g: unknown, custom?: boolean) =>
  JSON.stringify({
    hauteurChampPx: h,
    espacementLibellePx: g,
    ...(custom === undefined ? {} : { personnaliseParUtilisateur: custom }),
    versionSchema: 2,
  });

describe('reading form display preferences', () => {
  it.each([
    ['nothing stored, desktop', false, {}, 44, 8],
    ['nothing stored, phone', true, {}, 40, 2],
    ['unparsable record', false, { 'kovari-form-affichage': '{x' }, 44, 8],
    ['record is a list', false, { 'kovari-form-affichage': '[50,10]' }, 44, 8],
    ['too tall and too tight are clamped', false, { 'kovari-form-affichage': rec(70, 1) }, 56, 2],
    ['zero and text take the defaults', false, { 'kovari-form-affichage': rec(0, 'abc') }, 44, 8],
    ['numeric text is a number', false, { 'kovari-form-affichage': rec('48', '10') }, 48, 10],
    [
      'phone reads its own key',
      true,
      { 'kovari-form-affichage': rec(50, 12), 'kovari-form-affichage-android': rec(46, 6) },
      46,
      6,
    ],
    [
      'account key first',
      false,
      { 'kovari-form-affichage': rec(50, 12), 'kovari-form-affichage-u1': rec(52, 14) },
      52,
      14,
    ],
  ])('%s', (_name, phone, initial, h, g) => {
    const p = readDisplayPrefs(phone, 'u1', memoryStore(initial));
    expect([p.hauteurChampPx, p.espacementLibellePx]).toEqual([h, g]);
  });

  it('falls back to the device record when the account has none', () => {
    const store = memoryStore({ 'kovari-form-affichage': rec(50, 12) });
    expect(readDisplayPrefs(false, 'u9', store).hauteurChampPx).toBe(50);
  });

  it('rewrites a never-personalised desktop default record in phone layout', () => {
    const store = memoryStore({ 'kovari-form-affichage-android': rec(44, 8) });
    const p = readDisplayPrefs(true, 'u1', store);
    expect([p.hauteurChampPx, p.espacementLibellePx]).toEqual([40, 2]);
    const expected = {
      hauteurChampPx: 40,
      espacementLibellePx: 2,
      personnaliseParUtilisateur: false,
      versionSchema: 2,
    };
    expect(JSON.parse(store.data.get('kovari-form-affichage-android')!)).toEqual(expected);
    expect(JSON.parse(store.data.get('kovari-form-affichage-android-u1')!)).toEqual(expected);
  });

  it('keeps 44 / 8 in phone layout when the user chose it', () => {
    const store = memoryStore({ 'kovari-form-affichage-android': rec(44, 8, true) });
    expect(readDisplayPrefs(true, null, store).hauteurChampPx).toBe(44);
  });

  it('gives the defaults when storage throws', () => {
    const broken = guardedStore(() => {
      throw new Error('denied');
    });
    expect(readDisplayPrefs(true, 'u1', broken)).toEqual({
      hauteurChampPx: 40,
      espacementLibellePx: 2,
      personnaliseParUtilisateur: false,
    });
    expect(() =>
      storeDisplayPrefs(
        false,
        { hauteurChampPx: 50, espacementLibellePx: 5, personnaliseParUtilisateur: false },
        'u1',
        broken,
      ),
    ).not.toThrow();
  });
});

describe('applying form display preferences', () => {
  it('clamps, writes under the layout key and the account key, and sets the style variables', () => {
    const store = memoryStore();
    const p = storeDisplayPrefs(
      false,
      { hauteurChampPx: 99, espacementLibellePx: 0, personnaliseParUtilisateur: true },
      'u1',
      store,
    );
    expect(p).toEqual({ hauteurChampPx: 56, espacementLibellePx: 2, personnaliseParUtilisateur: true });
    const stored = { hauteurChampPx: 56, espacementLibellePx: 2, personnaliseParUtilisateur: true, versionSchema: 2 };
    expect(JSON.parse(store.data.get('kovari-form-affichage')!)).toEqual(stored);
    expect(JSON.parse(store.data.get('kovari-form-affichage-u1')!)).toEqual(stored);
    expect(store.data.has('kovari-form-affichage-android')).toBe(false);

    applyDisplayVariables(p);
    expect(document.documentElement.style.getPropertyValue('--kovari-field-height')).toBe('56px');
    expect(document.documentElement.style.getPropertyValue('--kovari-label-gap')).toBe('2px');
  });
});
