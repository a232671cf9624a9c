import { describe, expect, it } from 'vitest';
import { guardedStore } from '../data/storage';
import {
  idleCheck,
  foregroundCheck,
  delayElapsed,
  clearSessionMarker,
  writeSessionMarker,
  readSessionMarker,
  REASON_BACKGROUND,
  REASON_IDLE,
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
    expect(delayElapsed(instant, now)).toBe(out);
  });

  it('locks for inactivity only after 15 minutes without input', () => {
    expect(idleCheck(0, 14 * MIN)).toBeNull();
    expect(idleCheck(0, 15 * MIN)).toBe(REASON_IDLE);
  });

  it('returning after 14 minutes in the background does not lock; after 15 it does', () => {
    expect(foregroundCheck(0, 14 * MIN)).toBeNull();
    expect(foregroundCheck(0, 15 * MIN)).toBe(REASON_BACKGROUND);
    expect(foregroundCheck(null, 60 * MIN)).toBeNull();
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
    expect(readSessionMarker(store)).toBeNull();
    writeSessionMarker('abc', store);
    expect(data.get('kovari-session-uid')).toBe('abc');
    expect(readSessionMarker(store)).toBe('abc');
    clearSessionMarker(store);
    expect(readSessionMarker(store)).toBeNull();
    data.set('kovari-session-uid', '');
    expect(readSessionMarker(store)).toBeNull();
  });

  it('survives a session store that throws on every call', () => {
    const store = guardedStore(() => {
      throw new Error('SecurityError');
    });
    expect(() => writeSessionMarker('x', store)).not.toThrow();
    expect(readSessionMarker(store)).toBeNull();
    expect(() => clearSessionMarker(store)).not.toThrow();
  });
});
