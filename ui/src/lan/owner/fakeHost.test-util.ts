// A stand-in for the desktop host's LAN commands in unit tests. Like the real
// server it keeps a copy of the pushed tables with the accepted changes laid
// over it, tags each accepted change with the record it held then, and keeps
// the changes until the window confirms it stored them.
import type { LanSession } from './status';

const globalWebkit = globalThis as unknown as { webkit?: unknown };

export type Host = ReturnType<typeof installHost>;

export function removeHost() {
  delete globalWebkit.webkit;
}

type Sheet = Record<string, unknown>;
type Item = Record<string, unknown> & { op_uuid: string; type: string; table: string; record?: Sheet; id?: string };

/** A stand-in for the desktop host's LAN commands, with the server's queue in the test's hands. */
export function installHost() {
  const host = {
    actif: false,
    revision: 1,
    snapshots: [] as Record<string, unknown>[],
    /** Each push after the start: what changed (parsed), or `null` for a whole snapshot. */
    changements: [] as ({ tables: Record<string, { poser: Sheet[]; retirer: string[] }> } | null)[],
    /** Accepted changes not yet confirmed by the window. */
    file: [] as Item[],
    /** Confirmed changes: still laid over the server's copy until the next push replaces it. */
    confirmees: [] as Item[],
    comptes_maj: null as unknown[] | null,
    invitations_maj: null as unknown[] | null,
    comptes_jeton: 0,
    invitations_jeton: 0,
    sessions: [] as LanSession[],
    revoques: [] as string[],
    confirmations: [] as { op_uuids: string[]; comptes_jeton: number | null; invitations_jeton: number | null }[],
    collectes: 0,
    echecCollecte: false,
    echecDemarrage: '',
    /** Runs inside the next snapshot push, before it is applied (a change accepted meanwhile). */
    avantSnapshot: null as (() => void) | null,
    /** The server's copy: the last snapshot's tables with the changes accepted since (or only those confirmed) laid over them. */
    copy(table: string, withWait = true): Sheet[] {
      const last = host.snapshots.at(-1) as { tables?: Record<string, Sheet[]> } | undefined;
      let list = [...(last?.tables?.[table] ?? [])];
      for (const e of [...host.confirmees, ...(withWait ? host.file : [])]) {
        if (e.table !== table) continue;
        if (e.type === 'upsert' && e.record) {
          const i = list.findIndex((r) => r.id === e.record!.id);
          list = i >= 0 ? list.map((r, k) => (k === i ? e.record! : r)) : [...list, e.record];
        } else list = list.filter((r) => r.id !== e.id);
      }
      return list;
    },
    /** The server accepts a change: tagged with the record it holds now. */
    accept(e: Item) {
      const id = e.type === 'upsert' ? e.record?.id : e.id;
      const held = host.copy(e.table).find((r) => r.id === id);
      const tags: Record<string, unknown> = {};
      if (held) {
        if (typeof held.op_uuid === 'string' && held.op_uuid) tags.base_op_uuid = held.op_uuid;
        tags.base_version = Number(held.version_enregistrement) || 1;
      }
      host.file.push({ ...e, ...tags });
      host.revision++;
    },
  };
  /**
   * What changed since the last push, as the real host takes it: the records it
   * names replace what the server held (confirmed changes laid over the others stay),
   * then the changes not yet confirmed are laid over them again.
   */
  function applyChanges(text: string): Record<string, unknown> {
    const { tables: changed, ...header } = JSON.parse(text) as {
      tables: Record<string, { poser: Sheet[]; retirer: string[] }>;
    };
    const last = (host.snapshots.at(-1) ?? {}) as { tables?: Record<string, Sheet[]> };
    const tables: Record<string, Sheet[]> = {};
    for (const table of new Set([...Object.keys(last.tables ?? {}), ...Object.keys(changed)])) {
      let list = host.copy(table, false);
      const c = changed[table];
      if (c) {
        const names = new Set([...c.retirer, ...c.poser.map((r) => String(r.id))]);
        list = [...list.filter((r) => !names.has(String(r.id))), ...c.poser];
      }
      tables[table] = list.sort((a, b) => (String(a.id) < String(b.id) ? -1 : String(a.id) > String(b.id) ? 1 : 0));
    }
    return { ...header, tables };
  }
  const status = () =>
    JSON.stringify({
      actif: host.actif,
      ip: '192.168.1.20',
      port: 47820,
      url_base: host.actif ? 'http://192.168.1.20:47820' : '',
      sessions: host.sessions,
      revision: host.revision,
    });
  globalWebkit.webkit = {
    messageHandlers: {
      kovari: {
        async postMessage(message: string) {
          const { command, argsJson } = JSON.parse(message) as { command: string; argsJson: string };
          const args = JSON.parse(argsJson) as Record<string, unknown>;
          switch (command) {
            case 'demarrer_serveur_wifi':
              if (host.echecDemarrage) throw new Error(host.echecDemarrage);
              host.snapshots.push(JSON.parse(args.snapshotJson as string));
              host.confirmees = [];
              host.actif = true;
              return JSON.stringify(status());
            case 'arreter_serveur_wifi':
              host.actif = false;
              return 'null';
            case 'etat_serveur_wifi':
              return JSON.stringify(status());
            case 'maj_snapshot_wifi':
              host.avantSnapshot?.();
              host.avantSnapshot = null;
              if (typeof args.changementsJson === 'string') {
                host.changements.push(JSON.parse(args.changementsJson));
                host.snapshots.push(applyChanges(args.changementsJson));
              } else {
                host.changements.push(null);
                host.snapshots.push(JSON.parse(args.snapshotJson as string));
              }
              host.confirmees = [];
              host.revision++;
              return JSON.stringify(JSON.stringify({ ok: true, revision: host.revision }));
            case 'tirer_mutations_wifi': {
              if (host.echecCollecte) throw new Error('verrou');
              host.collectes++;
              const r = {
                mutations: host.file,
                comptes_maj: host.comptes_maj,
                invitations_maj: host.invitations_maj,
                comptes_jeton: host.comptes_jeton,
                invitations_jeton: host.invitations_jeton,
                sessions: host.sessions,
                revision: host.revision,
              };
              return JSON.stringify(JSON.stringify(r));
            }
            case 'confirmer_mutations_wifi': {
              const c = args as { op_uuids: string[]; comptes_jeton: number | null; invitations_jeton: number | null };
              host.confirmations.push(c);
              const done = new Set(c.op_uuids);
              host.confirmees.push(...host.file.filter((e) => done.has(e.op_uuid)));
              host.file = host.file.filter((e) => !done.has(e.op_uuid));
              if (c.comptes_jeton !== null && c.comptes_jeton === host.comptes_jeton) host.comptes_maj = null;
              if (c.invitations_jeton !== null && c.invitations_jeton === host.invitations_jeton)
                host.invitations_maj = null;
              return JSON.stringify(JSON.stringify({ ok: true, restantes: host.file.length, revision: host.revision }));
            }
            case 'revoquer_session_wifi':
              host.revoques.push(args.token as string);
              return 'null';
          }
          throw new Error(`commande inconnue ${command}`);
        },
      },
    },
  };
  return host;
}
