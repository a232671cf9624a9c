// A stand-in for the desktop host's LAN commands in unit tests: the server's
// queue, accounts and sessions are in the test's hands.
import type { SessionLan } from './status';

const globalWebkit = globalThis as unknown as { webkit?: unknown };

export type Hote = ReturnType<typeof installerHote>;

export function retirerHote() {
  delete globalWebkit.webkit;
}


/** A stand-in for the desktop host's LAN commands, with the server's queue in the test's hands. */
export function installerHote() {
  const hote = {
    actif: false,
    revision: 1,
    snapshots: [] as Record<string, unknown>[],
    file: [] as Record<string, unknown>[],
    comptes_maj: null as unknown[] | null,
    invitations_maj: null as unknown[] | null,
    sessions: [] as SessionLan[],
    revoques: [] as string[],
    echecCollecte: false,
    echecDemarrage: '',
  };
  const statut = () =>
    JSON.stringify({
      actif: hote.actif,
      ip: '192.168.1.20',
      port: 47820,
      url_base: hote.actif ? 'http://192.168.1.20:47820' : '',
      sessions: hote.sessions,
      revision: hote.revision,
    });
  globalWebkit.webkit = {
    messageHandlers: {
      kovari: {
        async postMessage(message: string) {
          const { command, argsJson } = JSON.parse(message) as { command: string; argsJson: string };
          const args = JSON.parse(argsJson) as { snapshotJson?: string; token?: string };
          switch (command) {
            case 'demarrer_serveur_wifi':
              if (hote.echecDemarrage) throw new Error(hote.echecDemarrage);
              hote.snapshots.push(JSON.parse(args.snapshotJson!));
              hote.actif = true;
              return JSON.stringify(statut());
            case 'arreter_serveur_wifi':
              hote.actif = false;
              return 'null';
            case 'etat_serveur_wifi':
              return JSON.stringify(statut());
            case 'maj_snapshot_wifi':
              hote.snapshots.push(JSON.parse(args.snapshotJson!));
              hote.revision++;
              return JSON.stringify(JSON.stringify({ ok: true, revision: hote.revision }));
            case 'tirer_mutations_wifi': {
              if (hote.echecCollecte) throw new Error('verrou');
              const r = { mutations: hote.file, comptes_maj: hote.comptes_maj, invitations_maj: hote.invitations_maj, sessions: hote.sessions, revision: hote.revision };
              hote.file = [];
              hote.comptes_maj = null;
              hote.invitations_maj = null;
              return JSON.stringify(JSON.stringify(r));
            }
            case 'revoquer_session_wifi':
              hote.revoques.push(args.token!);
              return 'null';
          }
          throw new Error(`commande inconnue ${command}`);
        },
      },
    },
  };
  return hote;
}

