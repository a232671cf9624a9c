// Guarded access to the key-value store (localStorage) and the per-window
// session store (sessionStorage). Reading either can throw (storage disabled,
// quota, privacy modes) or the object may be missing altogether: a failing read
// gives null and a failing write is ignored, so callers only supply defaults.

export interface KeyValueStore {
  getItem(key: string): string | null;
  setItem(key: string, value: string): void;
  removeItem(key: string): void;
}

function resolve(kind: 'localStorage' | 'sessionStorage'): KeyValueStore | null {
  try {
    const store = (globalThis as unknown as Record<string, KeyValueStore | undefined>)[kind];
    return store ?? null;
  } catch {
    return null;
  }
}

/** A store whose every operation is guarded; `source` is looked up at each call. */
export function guardedStore(source: () => KeyValueStore | null): KeyValueStore {
  return {
    getItem(key) {
      try {
        const value = source()?.getItem(key);
        return typeof value === 'string' ? value : null;
      } catch {
        return null;
      }
    },
    setItem(key, value) {
      try {
        source()?.setItem(key, value);
      } catch {
        /* a failing write is ignored */
      }
    },
    removeItem(key) {
      try {
        source()?.removeItem(key);
      } catch {
        /* ignored */
      }
    },
  };
}

export const localStore: KeyValueStore = guardedStore(() => resolve('localStorage'));
export const sessionStore: KeyValueStore = guardedStore(() => resolve('sessionStorage'));

/** Parses stored JSON; anything unreadable gives null. */
export function readJson(store: KeyValueStore, key: string): unknown {
  const raw = store.getItem(key);
  if (raw === null) return null;
  try {
    return JSON.parse(raw) as unknown;
  } catch {
    return null;
  }
}

export function writeJson(store: KeyValueStore, key: string, value: unknown): void {
  let text: string;
  try {
    text = JSON.stringify(value);
  } catch {
    return;
  }
  store.setItem(key, text);
}

/** An in-memory store (tests, and a stand-in where no storage exists). */
export function memoryStore(initial: Record<string, string> = {}): KeyValueStore & { data: Map<string, string> } {
  const data = new Map(Object.entries(initial));
  return {
    data,
    getItem: (key) => data.get(key) ?? null,
    setItem: (key, value) => void data.set(key, String(value)),
    removeItem: (key) => void data.delete(key),
  };
}
