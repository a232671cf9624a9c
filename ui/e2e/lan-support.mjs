// A stand-in for the owner's LAN server in the collaborator's browser tests: it
// serves the built page with the server's marker and answers the LAN routes
// (server description, salt, join, login, snapshot, change, logout) over an
// in-memory copy of the owner's accounts, invitations and tables, with the
// same status codes, messages and version rules. Tests read and change that
// copy directly to play the owner's part.
import http from 'node:http';
import { readFile, stat } from 'node:fs/promises';
import path from 'node:path';
import { pbkdf2Sync, randomBytes, randomUUID, timingSafeEqual } from 'node:crypto';
import { distDir } from './support.mjs';

const TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'application/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.svg': 'image/svg+xml',
  '.png': 'image/png',
  '.json': 'application/json; charset=utf-8',
  '.woff2': 'font/woff2',
};

/** The secret hash of a collaborator's PIN or password (600 000 rounds unless told). */
export function hashSecret(secret, selHex, iterations = 600000) {
  return pbkdf2Sync(Buffer.from(secret, 'utf8'), Buffer.from(selHex, 'hex'), iterations, 32, 'sha256').toString('hex');
}

export function newSalt() {
  return randomBytes(16).toString('hex');
}

/** An operator's account as the owner creates it: PIN 111111 and password "initial1", to personalise at first access. */
export function operatorToPersonalise(id, identifiant, nom_complet) {
  const sel = newSalt();
  return {
    id,
    identifiant,
    nom_complet,
    role: 'operateur',
    actif: true,
    premier_acces: true,
    sel_hex: sel,
    pin_hash_hex: hashSecret('111111', sel),
    mot_de_passe_hash_hex: hashSecret('initial1', sel),
  };
}

const sorted = (v) =>
  Array.isArray(v)
    ? v.map(sorted)
    : v && typeof v === 'object'
      ? Object.fromEntries(
          Object.keys(v)
            .sort()
            .map((k) => [k, sorted(v[k])]),
        )
      : v;

const nowIso = () => new Date().toISOString();

function publicView(c) {
  const { sel_hex: _s, pin_hash_hex: _p, mot_de_passe_hash_hex: _m, ...rest } = c;
  return rest;
}

function equalHex(a, b) {
  if (typeof a !== 'string' || typeof b !== 'string' || a === '' || a.length !== b.length) return false;
  return timingSafeEqual(Buffer.from(a), Buffer.from(b));
}

/**
 * Starts the stand-in. `state` holds `structure`, `comptes`, `invitations`,
 * `tables`; the returned object exposes it with the sessions, every change
 * received (`received`) and switches for the tests.
 */
export async function serveLan(initial) {
  const lan = {
    structure: { nomOrganisme: 'Atelier Élec Brazza', devise: 'FCFA', paysCode: 'CG' },
    comptes: [],
    invitations: [],
    tables: {
      fiches_reparations: [],
      baremes_electro: [],
      stocks_composants: [],
      clients_fournisseurs: [],
      caisse_electro: [],
    },
    ...initial,
    sessions: [],
    applied: new Set(),
    /** Every accepted change, in order (what the owner would collect). */
    accepted: [],
    /** Every change that reached the route, whatever the answer. */
    received: [],
    revision: 1,
    /** When set, the change route answers this status and body instead of working. */
    forceAnswer: null,
  };

  const json = (res, status, body) => {
    res.writeHead(status, { 'Content-Type': 'application/json; charset=utf-8', 'Cache-Control': 'no-store' });
    res.end(JSON.stringify(sorted(body)));
  };
  const refuse = (res, status, erreur) => json(res, status, { erreur, ok: false });

  function authenticate(req) {
    const h = req.headers.authorization ?? '';
    const token = h.startsWith('Bearer ') ? h.slice(7).trim() : '';
    const s = lan.sessions.find((x) => x.token === token);
    if (!token || !s) return { erreur: 'Session Wi-Fi invalide. Reconnectez-vous.' };
    if (s.revoquee) return { erreur: 'Session révoquée par le Propriétaire.' };
    const compte = lan.comptes.find((c) => c.id === s.compte_id);
    if (!compte || compte.actif !== true) {
      s.revoquee = true;
      return { erreur: 'Compte collaborateur révoqué.' };
    }
    return { session: s, compte };
  }

  async function body(req) {
    const chunks = [];
    for await (const c of req) chunks.push(c);
    try {
      return JSON.parse(Buffer.concat(chunks).toString('utf8'));
    } catch {
      return {};
    }
  }

  async function api(req, res, url) {
    const route = url.pathname;
    if (req.method === 'GET' && route === '/api/wifi/info') {
      return json(res, 200, {
        app_nom: 'KOVARI Trelix',
        app_version: '1.0.1',
        mode_principal: true,
        revision: lan.revision,
        structure_nom: lan.structure.nomOrganisme,
      });
    }
    if (req.method === 'GET' && route === '/api/wifi/salt') {
      const id = (url.searchParams.get('identifiant') ?? '').trim().toLowerCase();
      const c = lan.comptes.find((x) => String(x.identifiant).toLowerCase() === id);
      if (!c) return refuse(res, 404, "Identifiant collaborateur introuvable sur l'appareil maître.");
      if (c.actif !== true) return refuse(res, 403, 'Ce compte a été révoqué par le Propriétaire.');
      return json(res, 200, {
        ok: true,
        sel_hex: c.sel_hex,
        a_mot_de_passe: Boolean(c.mot_de_passe_hash_hex),
        premier_acces: c.premier_acces === true,
      });
    }
    if (req.method === 'POST' && route === '/api/wifi/rejoindre') {
      const b = await body(req);
      const code = String(b.code ?? '').trim();
      const inv = lan.invitations.find((i) => i.code === code);
      if (!inv) return refuse(res, 404, "Code d'invitation introuvable sur l'appareil maître.");
      if (inv.statut === 'consommee') return refuse(res, 400, 'Cette invitation a déjà été utilisée.');
      if (inv.statut === 'annulee') return refuse(res, 400, 'Cette invitation a été annulée.');
      if (inv.expire_le_ms && inv.expire_le_ms < Date.now()) {
        inv.statut = 'expiree';
        return refuse(res, 400, 'Cette invitation de 15 minutes a expiré. Demandez-en une nouvelle au propriétaire.');
      }
      const c = lan.comptes.find(
        (x) =>
          x.id === inv.collaborateur_id ||
          String(x.identifiant).toLowerCase() === String(inv.identifiant).toLowerCase(),
      );
      if (!c) return refuse(res, 404, 'Compte collaborateur associé introuvable.');
      if (c.actif !== true) return refuse(res, 403, 'Ce compte collaborateur a été révoqué.');
      inv.statut = 'reservee';
      return json(res, 200, {
        ok: true,
        identifiant: c.identifiant,
        nom_complet: c.nom_complet,
        role: c.role || 'operateur',
        premier_acces: c.premier_acces === true,
        a_mot_de_passe: Boolean(c.mot_de_passe_hash_hex),
        sel_hex: c.sel_hex,
      });
    }
    if (req.method === 'POST' && route === '/api/wifi/login') {
      const b = await body(req);
      const id = String(b.identifiant ?? '')
        .trim()
        .toLowerCase();
      const c = lan.comptes.find((x) => String(x.identifiant).toLowerCase() === id);
      if (!c) return refuse(res, 401, "Identifiant introuvable sur l'appareil maître.");
      if (c.actif !== true) return refuse(res, 403, 'Ce compte collaborateur a été révoqué par le Propriétaire.');
      if (!equalHex(b.pin_hash_hex, c.pin_hash_hex)) return refuse(res, 401, 'Code PIN incorrect.');
      if (c.mot_de_passe_hash_hex && !equalHex(b.mot_de_passe_hash_hex, c.mot_de_passe_hash_hex))
        return refuse(res, 401, 'Mot de passe incorrect.');
      if (c.premier_acces === true) {
        if (!b.nouveau_sel_hex || !b.nouveau_pin_hash_hex || !b.nouveau_mdp_hash_hex) {
          return refuse(
            res,
            400,
            'Premier accès : vous devez définir votre nouveau mot de passe personnel (6+ caractères) et votre nouveau PIN à 6 chiffres.',
          );
        }
        Object.assign(c, {
          sel_hex: b.nouveau_sel_hex,
          pin_hash_hex: b.nouveau_pin_hash_hex,
          mot_de_passe_hash_hex: b.nouveau_mdp_hash_hex,
          premier_acces: false,
        });
      }
      if (b.code_invite)
        for (const i of lan.invitations) if (i.code === String(b.code_invite).trim()) i.statut = 'consommee';
      const token = randomBytes(24).toString('hex');
      lan.sessions.push({
        token,
        compte_id: c.id,
        identifiant: c.identifiant,
        device_label: String(b.device_label ?? '').slice(0, 80),
        revoquee: false,
      });
      return json(res, 200, {
        ok: true,
        token,
        compte: publicView(c),
        structure: lan.structure,
        revision: lan.revision,
      });
    }
    if (req.method === 'GET' && route === '/api/wifi/snapshot') {
      const a = authenticate(req);
      if (a.erreur) return refuse(res, 401, a.erreur);
      return json(res, 200, {
        ok: true,
        revision: lan.revision,
        structure: lan.structure,
        compte: publicView(a.compte),
        tables: lan.tables,
        tombstones: [],
      });
    }
    if (req.method === 'POST' && route === '/api/wifi/logout') {
      const h = req.headers.authorization ?? '';
      const token = h.startsWith('Bearer ') ? h.slice(7).trim() : '';
      for (const s of lan.sessions) if (token && s.token === token) s.revoquee = true;
      return json(res, 200, { ok: true });
    }
    if (req.method === 'POST' && route === '/api/wifi/mutate') {
      const m = await body(req);
      lan.received.push(m);
      if (lan.forceAnswer) return json(res, lan.forceAnswer.status, lan.forceAnswer.body);
      const a = authenticate(req);
      if (a.erreur) return refuse(res, 401, a.erreur);
      const role = a.compte.role || 'lecteur';
      if (role === 'lecteur') return refuse(res, 403, 'Rôle Lecteur : accès strictement en lecture seule.');
      if (role === 'operateur' && m.type === 'delete')
        return refuse(res, 403, 'Rôle Opérateur : suppression réservée au Gestionnaire ou au Propriétaire.');
      if (!m.table || !m.op_uuid) return refuse(res, 400, 'Paramètres de mutation incomplets (table/op_uuid).');
      if (lan.applied.has(m.op_uuid)) return json(res, 200, { ok: true, idempotent: true, revision: lan.revision });
      const time = nowIso();
      const table = (lan.tables[m.table] ??= []);
      if (m.type === 'upsert') {
        if (!m.record || typeof m.record !== 'object') return refuse(res, 400, 'Enregistrement manquant.');
        if (!m.record.id) return refuse(res, 400, "Identifiant d'enregistrement manquant.");
        const base = Number.isInteger(m.base_version) && m.base_version >= 0 ? m.base_version : null;
        const i = table.findIndex((r) => r.id === m.record.id);
        let version = 1;
        let cree = time;
        if (i >= 0) {
          const held = Number.isInteger(table[i].version_enregistrement) ? table[i].version_enregistrement : 1;
          if (base !== null && m.force !== true && base < held) {
            return json(res, 409, {
              ok: false,
              conflit: true,
              erreur: 'Conflit de version : cette fiche a été modifiée ailleurs.',
              current: table[i],
              revision: lan.revision,
            });
          }
          version = Math.max(held, base ?? 0) + 1;
          cree = typeof table[i].cree_le === 'string' ? table[i].cree_le : time;
        }
        const stored = {
          ...m.record,
          version_enregistrement: version,
          op_uuid: m.op_uuid,
          cree_le: cree,
          modifie_le: time,
          est_formation: false,
        };
        if (i >= 0) table[i] = stored;
        else table.push(stored);
        lan.applied.add(m.op_uuid);
        lan.accepted.push({
          op_uuid: m.op_uuid,
          type: 'upsert',
          table: m.table,
          record: stored,
          utilisateur: a.compte.identifiant,
        });
        lan.revision++;
        return json(res, 200, { ok: true, record: stored, revision: lan.revision });
      }
      if (m.type === 'delete') {
        if (!m.id) return refuse(res, 400, 'Identifiant à supprimer manquant.');
        lan.tables[m.table] = table.filter((r) => r.id !== m.id);
        lan.applied.add(m.op_uuid);
        lan.accepted.push({
          op_uuid: m.op_uuid,
          type: 'delete',
          table: m.table,
          id: m.id,
          utilisateur: a.compte.identifiant,
        });
        lan.revision++;
        return json(res, 200, { ok: true, revision: lan.revision });
      }
      return refuse(res, 400, 'Type de mutation inconnu.');
    }
    return refuse(res, 404, 'Route inconnue.');
  }

  const server = http.createServer(async (req, res) => {
    try {
      const url = new URL(req.url ?? '/', 'http://x');
      if (url.pathname.startsWith('/api/wifi/')) return await api(req, res, url);
      const p = decodeURIComponent(url.pathname);
      const last = p.slice(p.lastIndexOf('/') + 1);
      if (p === '/' || p.startsWith('/rejoindre-equipe') || !last.includes('.')) {
        const html = await readFile(path.join(distDir, 'index.html'), 'utf8');
        const at = html.indexOf('</head>');
        const marked = `${html.slice(0, at)}<meta name="kovari-wifi-host" content="1" />${html.slice(at)}`;
        res.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8', 'Cache-Control': 'no-store' });
        return res.end(marked);
      }
      const file = path.resolve(distDir, p.replace(/^\/+/, ''));
      if (!file.startsWith(distDir) || !(await stat(file)).isFile()) throw new Error('absent');
      res.writeHead(200, { 'Content-Type': TYPES[path.extname(file)] ?? 'application/octet-stream' });
      res.end(await readFile(file));
    } catch {
      res.writeHead(404, { 'Content-Type': 'text/plain' });
      res.end('Not Found');
    }
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const { port } = server.address();
  return {
    lan,
    port,
    /** The owner edits a record: a new version of it in the server's copy. */
    ownerEdit(table, id, values) {
      const t = lan.tables[table];
      const i = t.findIndex((r) => r.id === id);
      t[i] = {
        ...t[i],
        ...values,
        version_enregistrement: (t[i].version_enregistrement ?? 1) + 1,
        op_uuid: randomUUID(),
        modifie_le: nowIso(),
      };
      lan.revision++;
      return t[i];
    },
    close: () =>
      new Promise((resolve) => {
        server.closeAllConnections?.();
        server.close(resolve);
      }),
  };
}
