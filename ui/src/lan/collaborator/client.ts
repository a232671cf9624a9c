// The collaborator's calls to the owner's server, and the session token kept
// for the life of the browser tab.
import { sessionStore, type KeyValueStore } from '../../data/storage';
import {
  lireEnvoi,
  lireSnapshot,
  type Mutation,
  type ReponseHttp,
  type ResultatEnvoi,
  type ResultatSnapshot,
} from '../protocol';
import { requeteJson } from './http';

export const CLE_JETON = 'kovari-wifi-secondary-token';

export function lireJeton(store: KeyValueStore = sessionStore): string {
  return store.getItem(CLE_JETON) ?? '';
}

export function ecrireJeton(jeton: string, store: KeyValueStore = sessionStore): void {
  store.setItem(CLE_JETON, jeton);
}

export function oublierJeton(store: KeyValueStore = sessionStore): void {
  store.removeItem(CLE_JETON);
}

/** The transport; tests give their own. */
export type Transport = (chemin: string, r: Parameters<typeof requeteJson>[1]) => Promise<ReponseHttp | null>;

export interface ClientLan {
  sel(identifiant: string): Promise<ReponseHttp | null>;
  rejoindre(code: string, deviceLabel: string): Promise<ReponseHttp | null>;
  connexion(corps: Record<string, string>): Promise<ReponseHttp | null>;
  lireSnapshot(jeton: string): Promise<ResultatSnapshot>;
  envoyer(jeton: string, mutation: Mutation): Promise<ResultatEnvoi>;
  deconnexion(jeton: string): Promise<void>;
}

export function clientLan(transport: Transport = requeteJson): ClientLan {
  return {
    sel: (identifiant) =>
      transport(`/api/wifi/salt?identifiant=${encodeURIComponent(identifiant)}`, { sansCache: true }),
    rejoindre: (code, deviceLabel) => transport('/api/wifi/rejoindre', { corps: { code, device_label: deviceLabel } }),
    connexion: (corps) => transport('/api/wifi/login', { corps }),
    lireSnapshot: async (jeton) => lireSnapshot(await transport('/api/wifi/snapshot', { jeton, sansCache: true })),
    envoyer: async (jeton, mutation) => lireEnvoi(await transport('/api/wifi/mutate', { jeton, corps: mutation })),
    deconnexion: async (jeton) => {
      await transport('/api/wifi/logout', { methode: 'POST', jeton });
    },
  };
}
