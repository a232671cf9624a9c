// Light and dark themes, remembered for the device ("kovari-theme") and for
// each account ("kovari-theme-{id}").
import { type KeyValueStore, localStore } from '../data/storage';

export type Theme = 'clair' | 'sombre';

export const CLE_THEME = 'kovari-theme';

function accountKey(accountId: string): string {
  return `${CLE_THEME}-${accountId}`;
}

/** The stored theme: the account's own choice first, then the device's, else "clair". */
export function readTheme(accountId?: string | null, store: KeyValueStore = localStore): Theme {
  if (accountId) {
    const own = store.getItem(accountKey(accountId));
    if (own === 'sombre' || own === 'clair') return own;
  }
  return store.getItem(CLE_THEME) === 'sombre' ? 'sombre' : 'clair';
}

/** Remembers the theme for the device and, when an account is current, for it. */
export function storeTheme(theme: Theme, accountId?: string | null, store: KeyValueStore = localStore): void {
  store.setItem(CLE_THEME, theme);
  if (accountId) store.setItem(accountKey(accountId), theme);
}

/** Sets `data-theme` on the document root. */
export function applyDocumentTheme(theme: Theme, doc: Document | undefined = globalThis.document): void {
  doc?.documentElement.setAttribute('data-theme', theme);
}

export function oppositeTheme(theme: Theme): Theme {
  return theme === 'sombre' ? 'clair' : 'sombre';
}
