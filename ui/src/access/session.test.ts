import { describe, expect, it } from 'vitest';
import { guardedStore } from '../data/storage';
import {
  controleInactivite,
  controleRetourPremierPlan,
  delaiEcoule,
  effacerMarqueurSession,
  ecrireMarqueurSession,
  lireMarqueurSession,
  RAISON_ARRIERE_PLAN,
  RAISON_INACTIVITE,
} from './session';

const MIN = 60_000;

describe('lock timing', () => {
  it.each([
    [null, 0, false],
    [undefined, 0, false],
    [0, 15 * MIN - 1, false],
    [0, 15 * MIN, true],
    [1000, 1000 + 20 * MIN, true],
  ])('remembered %s, now %s: elapsed %s', (instant, now, out) => {
    expect(delaiEcoule(instant, now)).toBe(out);
  });

  it('locks for inactivity only after 15 minutes without input', () => {
    expect(controleInactivite(0, 14 * MIN)).toBeNull();
    expect(controleInactivite(0, 15 * MIN)).toBe(RAISON_INACTIVITE);
  });

  it('returning after 14 minutes in the background does not lock; after 15 it does', () => {
    expect(controleRetourPremierPlan(0, 14 * MIN)).toBeNull();
    expect(controleRetourPremierPlan(0, 15 * MIN)).toBe(RAISON_ARRIERE_PLAN);
    expect(controleRetourPremierPlan(null, 60 * MIN)).toBeNull();
  });
});

describe('session marker', () => {
  it('is written, read and removed; an empty value counts as none', () => {
    const data = new Map<string, string>();
    const store = guardedStore(() => ({
      getItem: (k) => data.get(k) ?? null,
      setItem: (k, v) => void data.set(k, v),
      removeItem: (k) => void data.delete(k),
    }));
    expect(lireMarqueurSession(store)).toBeNull();
    ecrireMarqueurSession('abc', store);
    expect(data.get('kovari-session-uid')).toBe('abc');
    expect(lireMarqueurSession(store)).toBe('abc');
    effacerMarqueurSession(store);
    expect(lireMarqueurSession(store)).toBeNull();
    data.set('kovari-session-uid', '');
    expect(lireMarqueurSession(store)).toBeNull();
  });

  it('survives a session store that throws on every call', () => {
    const store = guardedStore(() => {
      throw new Error('SecurityError');
    });
    expect(() => ecrireMarqueurSession('x', store)).not.toThrow();
    expect(lireMarqueurSession(store)).toBeNull();
    expect(() => effacerMarqueurSession(store)).not.toThrow();
  });
});
