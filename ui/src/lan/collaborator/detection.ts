// Which device is this window? The owner's (the desktop window, or a plain
// preview of the page) or a collaborator's browser that loaded the page from
// the owner's LAN server. Decided once, when the page starts.
import { hasDesktopHost } from '../../host/bridge';

/** What the collaborator's join screen needs from the detection. */
export interface InfosCollaborateur {
  /** The six-digit code of the page address (`invite`), trimmed; empty when none. */
  invite: string;
  appNom: string;
  appVersion: string;
  structureNom: string;
  revision: number;
}

export interface Adresse {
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
export interface ReponseInfo {
  status: number;
  json: boolean;
  corps: unknown;
}

/** Reads the page address and the page itself. */
export function lireAdresse(
  loc: Pick<Location, 'search' | 'pathname'> = window.location,
  doc: Document = document,
): Adresse {
  let invite = '';
  try {
    invite = (new URLSearchParams(loc.search).get('invite') ?? '').trim();
  } catch {
    invite = '';
  }
  return {
    invite,
    cheminRejoindre: loc.pathname.includes('/rejoindre-equipe'),
    marqueur: doc.querySelector('meta[name="kovari-wifi-host"]') !== null,
    hote: hasDesktopHost(),
  };
}

/** False when the decision needs no question to the server: the device is the owner's. */
export function fautDemander(a: Adresse): boolean {
  const indice = a.cheminRejoindre || a.invite !== '';
  if (a.hote && !indice) return false;
  if (!a.marqueur && !indice) return false;
  return true;
}

/** The decision, once the server answered (or not): the join information, or null for the owner's device. */
export function decider(a: Adresse, info: ReponseInfo | null): InfosCollaborateur | null {
  const indice = a.cheminRejoindre || a.invite !== '';
  const base = { invite: a.invite, appNom: '', appVersion: '', structureNom: '', revision: 0 };
  if (!info) return indice ? base : null;
  if (info.status < 200 || info.status > 299) return indice ? base : null;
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

async function demanderInfo(): Promise<ReponseInfo | null> {
  try {
    const r = await fetch('/api/wifi/info', { headers: { Accept: 'application/json' }, cache: 'no-store' });
    const json = (r.headers.get('Content-Type') ?? '').toLowerCase().includes('json');
    let corps: unknown;
    try {
      corps = json ? JSON.parse(await r.text()) : undefined;
    } catch {
      corps = undefined;
    }
    return { status: r.status, json, corps };
  } catch {
    return null;
  }
}

/** Detects the device: the join information on a collaborator's device, else null. */
export async function detecterAppareil(adresse: Adresse = lireAdresse()): Promise<InfosCollaborateur | null> {
  if (!fautDemander(adresse)) return null;
  return decider(adresse, await demanderInfo());
}
