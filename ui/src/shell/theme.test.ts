import { describe, expect, it } from 'vitest';
import { guardedStore, memoryStore } from '../data/storage';
import { lireTheme, memoriserTheme, themeInverse } from './theme';

describe('theme storage', () => {
  it.each([
    ['nothing stored', {}, undefined, 'clair'],
    ['device dark', { 'kovari-theme': 'sombre' }, undefined, 'sombre'],
    ['device value unknown', { 'kovari-theme': 'bleu' }, undefined, 'clair'],
    ['account own choice wins', { 'kovari-theme': 'clair', 'kovari-theme-u1': 'sombre' }, 'u1', 'sombre'],
    ['account light over device dark', { 'kovari-theme': 'sombre', 'kovari-theme-u1': 'clair' }, 'u1', 'clair'],
    ['account unreadable falls back to device', { 'kovari-theme': 'sombre', 'kovari-theme-u1': '??' }, 'u1', 'sombre'],
  ])('%s', (_name, initial, account, expected) => {
    expect(lireTheme(account, memoryStore(initial))).toBe(expected);
  });

  it('gives "clair" when storage fails', () => {
    const broken = guardedStore(() => {
      throw new Error('denied');
    });
    expect(lireTheme('u1', broken)).toBe('clair');
    expect(() => memoriserTheme('sombre', 'u1', broken)).not.toThrow();
  });

  it('keeps each account its own theme on a shared device', () => {
    const store = memoryStore();
    memoriserTheme('sombre', 'awa', store);
    memoriserTheme('clair', 'paul', store);
    expect(store.data.get('kovari-theme')).toBe('clair');
    expect(lireTheme('awa', store)).toBe('sombre');
    expect(lireTheme('paul', store)).toBe('clair');
    expect(themeInverse('sombre')).toBe('clair');
    expect(themeInverse('clair')).toBe('sombre');
  });
});
