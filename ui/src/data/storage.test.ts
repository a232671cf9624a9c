import { describe, expect, it } from 'vitest';
import { guardedStore, readJson, writeJson, memoryStore } from './storage';

describe('guarded storage', () => {
  it('turns a throwing store into null reads and ignored writes', () => {
    const store = guardedStore(() => ({
      getItem: () => {
        throw new Error('denied');
      },
      setItem: () => {
        throw new Error('quota');
      },
      removeItem: () => {
        throw new Error('denied');
      },
    }));
    expect(store.getItem('k')).toBeNull();
    expect(() => store.setItem('k', 'v')).not.toThrow();
    expect(() => store.removeItem('k')).not.toThrow();
  });

  it('treats a missing store, or one whose lookup throws, as empty', () => {
    expect(guardedStore(() => null).getItem('k')).toBeNull();
    expect(
      guardedStore(() => {
        throw new Error('SecurityError');
      }).getItem('k'),
    ).toBeNull();
  });

  it('reads unparsable JSON as null', () => {
    const store = memoryStore({ a: '{oops', b: '{"x":1}' });
    expect(readJson(store, 'a')).toBeNull();
    expect(readJson(store, 'b')).toEqual({ x: 1 });
    writeJson(store, 'c', { y: 2 });
    expect(store.data.get('c')).toBe('{"y":2}');
  });
});
