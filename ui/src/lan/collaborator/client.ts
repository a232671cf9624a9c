// The collaborator's calls to the owner's server, and the session token kept
// for the life of the browser tab.
import { sessionStore, type KeyValueStore } from '../../data/storage';
import {
  readSend,
  readSnapshot,
  type Mutation,
  type HttpResponse,
  type SendResult,
  type SnapshotResult,
} from '../protocol';
import { jsonRequest } from './http';

export const TOKEN_KEY = 'kovari-wifi-secondary-token';

export function readToken(store: KeyValueStore = sessionStore): string {
  return store.getItem(TOKEN_KEY) ?? '';
}

export function writeToken(token: string, store: KeyValueStore = sessionStore): void {
  store.setItem(TOKEN_KEY, token);
}

export function forgetToken(store: KeyValueStore = sessionStore): void {
  store.removeItem(TOKEN_KEY);
}

/** The transport; tests give their own. */
export type Transport = (path: string, r: Parameters<typeof jsonRequest>[1]) => Promise<HttpResponse | null>;

export interface LanClient {
  sel(identifier: string): Promise<HttpResponse | null>;
  rejoindre(code: string, deviceLabel: string): Promise<HttpResponse | null>;
  connexion(body: Record<string, string>): Promise<HttpResponse | null>;
  lireSnapshot(token: string): Promise<SnapshotResult>;
  envoyer(token: string, mutation: Mutation): Promise<SendResult>;
  deconnexion(token: string): Promise<void>;
}

export function lanClient(transport: Transport = jsonRequest): LanClient {
  return {
    sel: (identifier) => transport(`/api/wifi/salt?identifiant=${encodeURIComponent(identifier)}`, { sansCache: true }),
    rejoindre: (code, deviceLabel) => transport('/api/wifi/rejoindre', { corps: { code, device_label: deviceLabel } }),
    connexion: (body) => transport('/api/wifi/login', { corps: body }),
    lireSnapshot: async (token) =>
      readSnapshot(await transport('/api/wifi/snapshot', { jeton: token, sansCache: true })),
    envoyer: async (token, mutation) =>
      readSend(await transport('/api/wifi/mutate', { jeton: token, corps: mutation })),
    deconnexion: async (token) => {
      await transport('/api/wifi/logout', { methode: 'POST', jeton: token });
    },
  };
}
