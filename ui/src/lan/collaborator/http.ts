// Same-origin HTTP calls of a collaborator's browser to the owner's LAN server.
import type { ReponseHttp } from '../protocol';

export interface Requete {
  methode?: 'GET' | 'POST';
  corps?: unknown;
  jeton?: string;
  /** Ask past the browser cache. */
  sansCache?: boolean;
}

/** Longest wait for an answer: a phone that left the Wi-Fi must not hang a save. */
export const DELAI_REQUETE_MS = 10_000;

/**
 * Sends one request to the page's own origin. Resolves with the status and the
 * body read as JSON (undefined when it is not JSON), or null when no answer came.
 */
export async function requeteJson(chemin: string, r: Requete = {}): Promise<ReponseHttp | null> {
  const headers: Record<string, string> = { Accept: 'application/json' };
  if (r.corps !== undefined) headers['Content-Type'] = 'application/json';
  if (r.jeton) headers.Authorization = `Bearer ${r.jeton}`;
  const controle = typeof AbortController === 'function' ? new AbortController() : undefined;
  const minuterie = controle ? setTimeout(() => controle.abort(), DELAI_REQUETE_MS) : undefined;
  try {
    const reponse = await fetch(chemin, {
      method: r.methode ?? (r.corps === undefined ? 'GET' : 'POST'),
      headers,
      body: r.corps === undefined ? undefined : JSON.stringify(r.corps),
      cache: r.sansCache ? 'no-store' : 'default',
      signal: controle?.signal,
    });
    let corps: unknown;
    try {
      corps = JSON.parse(await reponse.text());
    } catch {
      corps = undefined;
    }
    return { status: reponse.status, corps };
  } catch {
    return null;
  } finally {
    if (minuterie) clearTimeout(minuterie);
  }
}
