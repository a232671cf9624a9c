// A stand-in for the desktop host's LAN commands in unit tests. Like the real
// server it keeps a copy of the pushed tables with the accepted changes laid
// over it, tags each accepted change with the record it held then, and keeps
// the changes until the window confirms it stored them.
import type { SessionLan } from './status';

const globalWebkit = globalThis as unknown as { webkit?: unknown };

export type Hote = ReturnType<typeof installerHote>;

export function retirerHote() {
  delete globalWebkit.webkit;
}

type Fiche = Record<string, unknown>;
type Element = Record<string, unknown> & { op_uuid: string; type: string; table: string; record?: Fiche; id?: string };

/** A stand-in for the desktop host's LAN commands, with the server's queue in the test's hands. */
export function installerHote() {
  const hote = {
    actif: false,
    revision: 1,
    snapshots: [] as Record<string, unknown>[],
    /** Each push after the start: what changed (parsed), or `null` for a whole snapshot. */
    changements: [] as ({ tables: Record<string, { poser: Fiche[]; retirer: string[] }> } | null)[],
    /** Accepted changes not yet confirmed by the window. */
    file: [] as Element[],
    /** Confirmed changes: still laid over the server's copy until the next push replaces it. */
    confirmees: [] as Element[],
    comptes_maj: null as unknown[] | null,
    invitations_maj: null as unknown[] | null,
    comptes_jeton: 0,
    invitations_jeton: 0,
    sessions: [] as SessionLan[],
    revoques: [] as string[],
    confirmations: [] as { op_uuids: string[]; comptes_jeton: number | null; invitations_jeton: number | null }[],
    collectes: 0,
    echecCollecte: false,
    echecDemarrage: '',
    /** Runs inside the next snapshot push, before it is applied (a change accepted meanwhile). */
    avantSnapshot: null as (() => void) | null,
    /** The server's copy: the last snapshot's tables with the changes accepted since (or only those confirmed) laid over them. */
    copie(table: string, avecAttente = true): Fiche[] {
      const dernier = hote.snapshots.at(-1) as { tables?: Record<string, Fiche[]> } | undefined;
      let liste = [...(dernier?.tables?.[table] ?? [])];
      for (const e of [...hote.confirmees, ...(avecAttente ? hote.file : [])]) {
        if (e.table !== table) continue;
        if (e.type === 'upsert' && e.record) {
          const i = liste.findIndex((r) => r.id === e.record!.id);
          liste = i >= 0 ? liste.map((r, k) => (k === i ? e.record! : r)) : [...liste, e.record];
        } else liste = liste.filter((r) => r.id !== e.id);
      }
      return liste;
    },
    /** The server accepts a change: tagged with the record it holds now. */
    accepter(e: Element) {
      const id = e.type === 'upsert' ? e.record?.id : e.id;
      const tenue = hote.copie(e.table).find((r) => r.id === id);
      const tags: Record<string, unknown> = {};
      if (tenue) {
        if (typeof tenue.op_uuid === 'string' && tenue.op_uuid) tags.base_op_uuid = tenue.op_uuid;
        tags.base_version = Number(tenue.version_enregistrement) || 1;
      }
      hote.file.push({ ...e, ...tags });
      hote.revision++;
    },
  };
  /**
   * What changed since the last push, as the real host takes it: the records it
   * names replace what the server held (confirmed changes laid over the others stay),
   * then the changes not yet confirmed are laid over them again.
   */
  function appliquerChangements(texte: string): Record<string, unknown> {
    const { tables: changees, ...entete } = JSON.parse(texte) as {
      tables: Record<string, { poser: Fiche[]; retirer: string[] }>;
    };
    const dernier = (hote.snapshots.at(-1) ?? {}) as { tables?: Record<string, Fiche[]> };
    const tables: Record<string, Fiche[]> = {};
    for (const table of new Set([...Object.keys(dernier.tables ?? {}), ...Object.keys(changees)])) {
      let liste = hote.copie(table, false);
      const c = changees[table];
      if (c) {
        const noms = new Set([...c.retirer, ...c.poser.map((r) => String(r.id))]);
        liste = [...liste.filter((r) => !noms.has(String(r.id))), ...c.poser];
      }
      tables[table] = liste.sort((a, b) => (String(a.id) < String(b.id) ? -1 : String(a.id) > String(b.id) ? 1 : 0));
    }
    return { ...entete, tables };
  }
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
          const args = JSON.parse(argsJson) as Record<string, unknown>;
          switch (command) {
            case 'demarrer_serveur_wifi':
              if (hote.echecDemarrage) throw new Error(hote.echecDemarrage);
              hote.snapshots.push(JSON.parse(args.snapshotJson as string));
              hote.confirmees = [];
              hote.actif = true;
              return JSON.stringify(statut());
            case 'arreter_serveur_wifi':
              hote.actif = false;
              return 'null';
            case 'etat_serveur_wifi':
              return JSON.stringify(statut());
            case 'maj_snapshot_wifi':
              hote.avantSnapshot?.();
              hote.avantSnapshot = null;
              if (typeof args.changementsJson === 'string') {
                hote.changements.push(JSON.parse(args.changementsJson));
                hote.snapshots.push(appliquerChangements(args.changementsJson));
              } else {
                hote.changements.push(null);
                hote.snapshots.push(JSON.parse(args.snapshotJson as string));
              }
              hote.confirmees = [];
              hote.revision++;
              return JSON.stringify(JSON.stringify({ ok: true, revision: hote.revision }));
            case 'tirer_mutations_wifi': {
              if (hote.echecCollecte) throw new Error('verrou');
              hote.collectes++;
              const r = {
                mutations: hote.file,
                comptes_maj: hote.comptes_maj,
                invitations_maj: hote.invitations_maj,
                comptes_jeton: hote.comptes_jeton,
                invitations_jeton: hote.invitations_jeton,
                sessions: hote.sessions,
                revision: hote.revision,
              };
              return JSON.stringify(JSON.stringify(r));
            }
            case 'confirmer_mutations_wifi': {
              const c = args as { op_uuids: string[]; comptes_jeton: number | null; invitations_jeton: number | null };
              hote.confirmations.push(c);
              const faites = new Set(c.op_uuids);
              hote.confirmees.push(...hote.file.filter((e) => faites.has(e.op_uuid)));
              hote.file = hote.file.filter((e) => !faites.has(e.op_uuid));
              if (c.comptes_jeton !== null && c.comptes_jeton === hote.comptes_jeton) hote.comptes_maj = null;
              if (c.invitations_jeton !== null && c.invitations_jeton === hote.invitations_jeton)
                hote.invitations_maj = null;
              return JSON.stringify(JSON.stringify({ ok: true, restantes: hote.file.length, revision: hote.revision }));
            }
            case 'revoquer_session_wifi':
              hote.revoques.push(args.token as string);
              return 'null';
          }
          throw new Error(`commande inconnue ${command}`);
        },
      },
    },
  };
  return hote;
}
