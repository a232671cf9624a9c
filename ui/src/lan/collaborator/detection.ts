// Which device is this window? The owner's (the desktop window, or a plain
// preview of the page) or a collaborator's browser that loaded the page from
// the owner's LAN server. Decided once, when the page starts.
import { hasDesktopHost } from '../../host/bridge';

/** What the collaborator's join screen needs from the detection. */
export interface CollaboratorInfo {
  /** The six-digit code of the page address (`invite`), trimmed; empty when none. */
  invite: string;
  appNom: string;
  appVersion: string;
  structureNom: string;
  revision: number;
}

export interface Address {
  /** The page's `invite` query member, trimmed. */
  invite: string;
  /** The address path names the join page. */
  cheminRejoindre: boolean;
  /** The page carries the LAN server's marker. */
  marqueur: boolean;
  /** A desktop host is present. */
  hote: boolean;
}

/** The answer of "/api/wifi/info": null when none came. */
export interface InfoResponse {
  status: number;
  json: boolean;
  corps: unknown;
}

/** Reads the page address and the page itself. */
export function readAddress(
  location: Pick<Location, 'search' | 'pathname'> = window.location,
  doc: Document = document,
): Address {
  let invitation = '';
  try {
    invitation = (new URLSearchParams(location.search).get('invite') ?? '').trim();
  } catch {
    invitation = '';
  }
  return {
    invite: invitation,
    cheminRejoindre: location.pathname.includes('/rejoindre-equipe'),
    marqueur: doc.querySelector('meta[name="kovari-wifi-host"]') !== null,
    hote: hasDesktopHost(),
  };
}

/** False when the decision needs no question to the server: the device is the owner's. */
export function mustAsk(a: Address): boolean {
  const index = a.cheminRejoindre || a.invite !== '';
  if (a.hote && !index) return false;
  if (!a.marqueur && !index) return false;
  return true;
}

/** The decision, once the server answered (or not): the join information, or null for the owner's device. */
export function decide(a: Address, info: InfoResponse | null): CollaboratorInfo | null {
  const index = a.cheminRejoindre || a.invite !== '';
  const base = { invite: a.invite, appNom: '', appVersion: '', structureNom: '', revision: 0 };
  if (!info) return index ? base : null;
  if (info.status < 200 || info.status > 299) return index ? base : null;
  if (!info.json) return null;
  const c = info.corps as Record<string, unknown> | null;
  if (typeof c !== 'object' || c === null || c.mode_principal !== true) return null;
  const t = (v: unknown) => (typeof v === 'string' ? v : '');
  return {
    ...base,
    appNom: t(c.app_nom),
    appVersion: t(c.app_version),
    structureNom: t(c.structure_nom),
    revision: typeof c.revision === 'number' ? c.revision : 0,
  };
}

async function requestInfo(): Promise<InfoResponse | null> {
  try {
    const r = await fetch('/api/wifi/info', { headers: { Accept: 'application/json' }, cache: 'no-store' });
    const json = (r.headers.get('Content-Type') ?? '').toLowerCase().includes('json');
    let body: unknown;
    try {
      body = json ? JSON.parse(await r.text()) : undefined;
    } catch {
      body = undefined;
    }
    return { status: r.status, json, corps: body };
  } catch {
    return null;
  }
}

/** Detects the device: the join information on a collaborator's device, else null. */
export async function detectDevice(address: Address = readAddress()): Promise<CollaboratorInfo | null> {
  if (!mustAsk(address)) return null;
  return decide(address, await requestInfo());
}
