// Same-origin HTTP calls of a collaborator's browser to the owner's LAN server.
import type { HttpResponse } from '../protocol';

export interface HttpRequest {
  methode?: 'GET' | 'POST';
  corps?: unknown;
  jeton?: string;
  /** Ask past the browser cache. */
  sansCache?: boolean;
}

/** Longest wait for an answer: a phone that left the Wi-Fi must not hang a save. */
export const REQUEST_TIMEOUT_MS = 10_000;

/**
 * Sends one request to the page's own origin. Resolves with the status and the
 * body read as JSON (undefined when it is not JSON), or null when no answer came.
 */
export async function jsonRequest(path: string, r: HttpRequest = {}): Promise<HttpResponse | null> {
  const headers: Record<string, string> = { Accept: 'application/json' };
  if (r.corps !== undefined) headers['Content-Type'] = 'application/json';
  if (r.jeton) headers.Authorization = `Bearer ${r.jeton}`;
  const control = typeof AbortController === 'function' ? new AbortController() : undefined;
  const timer = control ? setTimeout(() => control.abort(), REQUEST_TIMEOUT_MS) : undefined;
  try {
    const response = await fetch(path, {
      method: r.methode ?? (r.corps === undefined ? 'GET' : 'POST'),
      headers,
      body: r.corps === undefined ? undefined : JSON.stringify(r.corps),
      cache: r.sansCache ? 'no-store' : 'default',
      signal: control?.signal,
    });
    let body: unknown;
    try {
      body = JSON.parse(await response.text());
    } catch {
      body = undefined;
    }
    return { status: response.status, corps: body };
  } catch {
    return null;
  } finally {
    if (timer) clearTimeout(timer);
  }
}
