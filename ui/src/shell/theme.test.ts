import { describe, expect, it } from 'vitest';
import { guardedStore, memoryStore } from '../data/storage';
import { readTheme, storeTheme, oppositeTheme } from './theme';

describe('theme storage', () => {
  it.each([
    ['nothing stored', {}, undefined, 'clair'],
    ['device dark', { 'kovari-theme': 'sombre' }, undefined, 'sombre'],
    ['device value unknown', { 'kovari-theme': 'bleu' }, undefined, 'clair'],
    ['account own choice wins', { 'kovari-theme': 'clair', 'kovari-theme-u1': 'sombre' }, 'u1', 'sombre'],
    ['account light over device dark', { 'kovari-theme': 'sombre', 'kovari-theme-u1': 'clair' }, 'u1', 'clair'],
    ['account unreadable falls back to device', { 'kovari-theme': 'sombre', 'kovari-theme-u1': '??' }, 'u1', 'sombre'],
  ])('%s', (_name, initial, account, expected) => {
    expect(readTheme(account, memoryStore(initial))).toBe(expected);
  });

  it('gives "clair" when storage fails', () => {
    const broken = guardedStore(() => {
      throw new Error('denied');
    });
    expect(readTheme('u1', broken)).toBe('clair');
    expect(() => storeTheme('sombre', 'u1', broken)).not.toThrow();
  });

  it('keeps each account its own theme on a shared device', () => {
    const store = memoryStore();
    storeTheme('sombre', 'awa', store);
    storeTheme('clair', 'paul', store);
    expect(store.data.get('kovari-theme')).toBe('clair');
    expect(readTheme('awa', store)).toBe('sombre');
    expect(readTheme('paul', store)).toBe('clair');
    expect(oppositeTheme('sombre')).toBe('clair');
    expect(oppositeTheme('clair')).toBe('sombre');
  });
});
