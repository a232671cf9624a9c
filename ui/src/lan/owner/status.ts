// The LAN server's status as the owner's window keeps it, read leniently from
// the host's JSON text, and the texts the LAN card shows.
import { isObject } from '../../data/values';

/** A collaborator's session on the owner's server, as the host reports it. */
export interface LanSession {
  token: string;
  compte_id?: string;
  identifiant?: string;
  nom_complet?: string;
  role?: string;
  device_label?: string;
  cree_le_ms?: number;
  derniere_activite_ms?: number;
  expire_le_ms?: number;
  revoquee?: boolean;
  [other: string]: unknown;
}

export interface LanStatus {
  actif: boolean;
  ip: string;
  port: number;
  url_base: string;
  sessions: LanSession[];
  revision: number;
}

/** The port asked at every start. */
export const LAN_PORT = 47820;

export function defaultStatus(): LanStatus {
  return { actif: false, ip: '127.0.0.1', port: LAN_PORT, url_base: '', sessions: [], revision: 0 };
}

/** Sessions with a token; anything else in the list is dropped. */
export function readSessions(v: unknown): LanSession[] | undefined {
  if (!Array.isArray(v)) return undefined;
  return v.filter((s): s is LanSession => isObject(s) && typeof s.token === 'string' && s.token !== '');
}

/** A status from the host's JSON (text or parsed); members of the wrong type keep their defaults. */
export function readStatus(source: unknown): LanStatus {
  let v = source;
  if (typeof v === 'string') {
    try {
      v = JSON.parse(v);
    } catch {
      return defaultStatus();
    }
  }
  const s = defaultStatus();
  if (!isObject(v)) return s;
  return {
    actif: v.actif === true,
    ip: typeof v.ip === 'string' ? v.ip : s.ip,
    port: typeof v.port === 'number' && Number.isInteger(v.port) ? v.port : s.port,
    url_base: typeof v.url_base === 'string' ? v.url_base : s.url_base,
    sessions: readSessions(v.sessions) ?? s.sessions,
    revision: typeof v.revision === 'number' && Number.isFinite(v.revision) ? v.revision : s.revision,
  };
}

export const LAN_TEXTS = {
  titre: 'Partage Wi-Fi local multi-appareils',
  apercu:
    "Le serveur Wi-Fi local intégré s'exécute nativement sur l'application Windows (.exe) et Android (.apk). En aperçu navigateur, utilisez les paquets de synchronisation (.json) ou lancez l'application installée.",
  arrete: 'Partage Wi-Fi local arrêté. Aucun appareil secondaire ne peut plus se connecter.',
  actif: (url: string) =>
    `Partage Wi-Fi local actif sur ${url}. Vos collaborateurs peuvent scanner le QR Code ou ouvrir le lien d'invitation.`,
  echec: (error: string) => `Impossible de basculer le serveur Wi-Fi local : ${error}`,
  badgeActif: (url: string) => `Actif · ${url}`,
  badgeArrete: 'Serveur Wi-Fi arrêté',
  boutonArreter: 'Arrêter le partage Wi-Fi',
  boutonActiver: 'Activer le partage Wi-Fi local',
  appareils: (n: number) => `Appareils secondaires connectés (${n})`,
  aucunAppareil:
    "Aucun collaborateur connecté pour le moment. Créez un collaborateur ci-dessous et partagez-lui son QR Code ou son lien d'invitation (15 min).",
  revoquer: 'Révoquer cet appareil',
  revoque: (device: string) => `Appareil « ${device} » déconnecté et révoqué immédiatement.`,
} as const;

/** "ama (Téléphone Android)": the collaborator's identifier and the device label. */
export function deviceName(s: Pick<LanSession, 'identifiant' | 'device_label'>): string {
  return `${s.identifiant ?? ''} (${s.device_label ?? ''})`;
}

/** Local time of a millisecond instant, "14:05:09". */
export function activityTime(ms: unknown): string {
  if (typeof ms !== 'number' || !Number.isFinite(ms)) return '—';
  return new Date(ms).toLocaleTimeString('fr-FR', { hour: '2-digit', minute: '2-digit', second: '2-digit' });
}

/** The base of invitation links: the server's address while it runs with one, else the page's own. */
export function invitationBase(status: Pick<LanStatus, 'actif' | 'url_base'>, pageAddress: string): string {
  return status.actif && status.url_base ? status.url_base.replace(/\/+$/, '') : pageAddress;
}
