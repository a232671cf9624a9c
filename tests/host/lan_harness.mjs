// Shared pieces of the LAN tests and benchmarks with real parts: the owner's
// real window (test build with the script hook) driven step by step from Node,
// Chromium pages as the collaborators' browsers at an insecure origin, and a
// small client of the owner's LAN server for what a test does over HTTP.
import { pbkdf2Sync, randomBytes, randomUUID } from 'node:crypto';
import { mkdtempSync, writeFileSync } from 'node:fs';
import http from 'node:http';
import { tmpdir } from 'node:os';
import path from 'node:path';
import readline from 'node:readline';
import { launchChromium } from '../../ui/e2e/support.mjs';
import { pageHelpers } from './page_helpers.mjs';
import { startWindow } from './window_process.mjs';

/** The host name the collaborators' browsers use; mapped to 127.0.0.1, so their origin is not secure. */
export const HOTE_LAN = 'kovari.lan';

// Runs in the owner's window at document start: takes code from the test's control
// server, runs it with the in-page helpers (as `h`), and reports the result through the hook.
const scriptFenetre = (controle) => `
(() => {
  if (location.protocol !== 'kovari:') return;
  const CONTROLE = ${JSON.stringify(controle)};
${pageHelpers()}
  const h = { sleep, waitFor, button, click, byLabel, type, notice, readAll };
  const Async = (async () => {}).constructor;
  addEventListener('DOMContentLoaded', async () => {
    report({ pret: true });
    for (;;) {
      let ordre;
      try {
        const r = await fetch(CONTROLE + '/suivant', { cache: 'no-store' });
        if (r.status !== 200) continue;
        ordre = await r.json();
      } catch (e) {
        await sleep(200);
        continue;
      }
      if (ordre.quitter) {
        window.webkit.messageHandlers.kovariTest.postMessage('quit');
        return;
      }
      try {
        const valeur = await new Async('h', ordre.code)(h);
        report({ id: ordre.id, valeur: valeur === undefined ? null : valeur });
      } catch (e) {
        report({ id: ordre.id, erreur: String((e && e.message) || e) });
      }
    }
  });
})();
`;

/**
 * Starts the owner's window with a fresh home folder. `run(code)` runs an async
 * function body in the page (helpers as `h`) and resolves with its value.
 */
export async function ouvrirFenetreMaitre(programme, { home = mkdtempSync(path.join(tmpdir(), 'kovari-lan-')) } = {}) {
  const attente = [];
  let enAttente = null;
  const serveur = http.createServer((req, res) => {
    res.setHeader('Access-Control-Allow-Origin', '*');
    if (req.url !== '/suivant') return res.writeHead(404).end();
    const servir = (ordre) => res.writeHead(200, { 'Content-Type': 'application/json' }).end(JSON.stringify(ordre));
    if (attente.length > 0) return servir(attente.shift());
    const minuterie = setTimeout(() => {
      enAttente = null;
      res.writeHead(204).end();
    }, 15000);
    enAttente = (ordre) => {
      clearTimeout(minuterie);
      enAttente = null;
      servir(ordre);
    };
  });
  await new Promise((r) => serveur.listen(0, '127.0.0.1', r));
  const controle = `http://127.0.0.1:${serveur.address().port}`;
  const scriptFile = path.join(home, 'pilote.js');
  writeFileSync(scriptFile, scriptFenetre(controle));
  const enfant = startWindow(programme, home, scriptFile, { paintIntoWindow: true });
  let stderr = '';
  enfant.stderr.on('data', (d) => (stderr += d));
  const reponses = new Map();
  let pret;
  const prete = new Promise((r) => (pret = r));
  readline.createInterface({ input: enfant.stdout }).on('line', (ligne) => {
    if (!ligne.startsWith('KOVARI-TEST ')) return;
    const r = JSON.parse(ligne.slice('KOVARI-TEST '.length));
    if (r.pret) pret();
    if (r.id !== undefined) reponses.get(r.id)?.(r);
  });
  const fin = new Promise((resolve) => enfant.on('close', (code, signal) => resolve({ code, signal })));
  let suivant = 0;
  const envoyer = (ordre) => (enAttente ? enAttente(ordre) : attente.push(ordre));
  const run = (code, timeout = 60000) =>
    new Promise((resolve, reject) => {
      const id = ++suivant;
      const minuterie = setTimeout(() => reject(new Error(`fenêtre : pas de réponse en ${timeout} ms à ${code.slice(0, 120)}\n${stderr.slice(-2000)}`)), timeout);
      reponses.set(id, (r) => {
        clearTimeout(minuterie);
        reponses.delete(id);
        if (r.erreur !== undefined) reject(new Error(`fenêtre : ${r.erreur}`));
        else resolve(r.valeur);
      });
      envoyer({ id, code });
    });
  await Promise.race([prete, fin.then((f) => Promise.reject(new Error(`la fenêtre s'est fermée (${JSON.stringify(f)})\n${stderr}`)))]);
  return {
    home,
    /** The window's process (its web processes are its children). */
    pid: enfant.pid,
    run,
    async fermer() {
      envoyer({ quitter: true });
      const t = setTimeout(() => enfant.kill('SIGKILL'), 10000);
      const f = await fin;
      clearTimeout(t);
      serveur.close();
      return f;
    },
    tuer() {
      enfant.kill('SIGKILL');
      serveur.close();
    },
  };
}

/** Chromium as the collaborators' browsers: `kovari.lan` resolves to 127.0.0.1. */
export async function lancerChromium() {
  return launchChromium([`--host-resolver-rules=MAP ${HOTE_LAN} 127.0.0.1`]);
}

/** A phone-sized page with touch, in a context of its own (its own storage, like another device). */
export async function pageTelephone(navigateur, url) {
  const contexte = await navigateur.newContext({
    viewport: { width: 390, height: 844 },
    deviceScaleFactor: 2,
    isMobile: true,
    hasTouch: true,
    userAgent:
      'Mozilla/5.0 (Linux; Android 14; Pixel 7) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/124.0 Mobile Safari/537.36',
  });
  const page = await contexte.newPage();
  if (url) await page.goto(url);
  return { contexte, page };
}

/** The secret hash of the shop's accounts: PBKDF2-HMAC-SHA-256, 600 000 rounds, under a hex salt. */
export const hashSecret = (secret, selHex) => pbkdf2Sync(Buffer.from(secret, 'utf8'), Buffer.from(selHex, 'hex'), 600000, 32, 'sha256').toString('hex');

/**
 * A collaborator speaking to the owner's server over HTTP from Node, for the
 * steps of a test that are about the owner's side.
 */
export class ClientLan {
  constructor(base) {
    this.base = base.replace(/\/+$/, '');
    this.token = '';
  }

  async requete(methode, chemin, corps) {
    const r = await fetch(this.base + chemin, {
      method: methode,
      headers: {
        Accept: 'application/json',
        ...(corps ? { 'Content-Type': 'application/json' } : {}),
        ...(this.token ? { Authorization: `Bearer ${this.token}` } : {}),
      },
      body: corps ? JSON.stringify(corps) : undefined,
    });
    return { status: r.status, corps: await r.json() };
  }

  /** Join with the code, then the first login with new personal secrets. */
  async rejoindreEtPersonnaliser({ code, identifiant, motDePasse, pin, nouveauMotDePasse, nouveauPin }) {
    // The owner's window pushes the new invitation right after making it; give it that moment.
    let j;
    const fin = Date.now() + 5000;
    do {
      j = await this.requete('POST', '/api/wifi/rejoindre', { code, device_label: 'Banc Node' });
      if (j.status === 404) await new Promise((r) => setTimeout(r, 50));
    } while (j.status === 404 && Date.now() < fin);
    if (j.status !== 200) throw new Error(`rejoindre : ${j.status} ${JSON.stringify(j.corps)}`);
    const nouveauSel = randomBytes(16).toString('hex');
    const l = await this.requete('POST', '/api/wifi/login', {
      identifiant,
      pin_hash_hex: hashSecret(pin, j.corps.sel_hex),
      mot_de_passe_hash_hex: hashSecret(motDePasse, j.corps.sel_hex),
      code_invite: code,
      nouveau_sel_hex: nouveauSel,
      nouveau_pin_hash_hex: hashSecret(nouveauPin, nouveauSel),
      nouveau_mdp_hash_hex: hashSecret(nouveauMotDePasse, nouveauSel),
      device_label: 'Banc Node',
    });
    if (l.status !== 200) throw new Error(`login : ${l.status} ${JSON.stringify(l.corps)}`);
    this.token = l.corps.token;
    return l.corps;
  }

  async connecter({ identifiant, motDePasse, pin, label = 'Banc Node' }) {
    const s = await this.requete('GET', `/api/wifi/salt?identifiant=${encodeURIComponent(identifiant)}`);
    if (s.status !== 200) throw new Error(`sel : ${s.status} ${JSON.stringify(s.corps)}`);
    const l = await this.requete('POST', '/api/wifi/login', {
      identifiant,
      pin_hash_hex: hashSecret(pin, s.corps.sel_hex),
      mot_de_passe_hash_hex: s.corps.a_mot_de_passe ? hashSecret(motDePasse, s.corps.sel_hex) : '',
      code_invite: '',
      device_label: label,
    });
    if (l.status !== 200) throw new Error(`login : ${l.status} ${JSON.stringify(l.corps)}`);
    this.token = l.corps.token;
    return l.corps;
  }

  snapshot() {
    return this.requete('GET', '/api/wifi/snapshot');
  }

  upsert(table, record, { base, force = false, op = randomUUID() } = {}) {
    return this.requete('POST', '/api/wifi/mutate', {
      op_uuid: op,
      type: 'upsert',
      table,
      record: { op_uuid: op, est_exemple: false, est_formation: false, ...record },
      ...(base === undefined ? {} : { base_version: base }),
      force,
      cree_le: new Date().toISOString(),
    });
  }
}

/** Polls until fn() gives a truthy value; resolves with it. */
export async function attendre(fn, quoi, timeout = 20000, pas = 25) {
  const fin = Date.now() + timeout;
  for (;;) {
    const v = await fn();
    if (v) return v;
    if (Date.now() > fin) throw new Error(`attente dépassée : ${quoi}`);
    await new Promise((r) => setTimeout(r, pas));
  }
}

/** Owner-window steps shared by the test and the benchmark. */
export const etapesMaitre = {
  /** First start: the owner's account with this PIN, then the home screen. */
  installer: (pin) => `
    const champ = await h.waitFor(() => h.byLabel('Code PIN personnel (6 chiffres) *'), 'installation', 60000);
    h.type(champ, ${JSON.stringify(pin)});
    await h.click('Créer le compte et démarrer');
    await h.waitFor(() => document.querySelector('.kovari-acces-module'), 'tableau de bord', 60000);
  `,
  allerA: (libelle) => `
    const nav = document.querySelector('nav[aria-label="Navigation principale"]');
    await h.click(${JSON.stringify(libelle)}, nav);
  `,
  /** Starts sharing from the team screen; resolves with the server's base address. */
  demarrerPartage: () => `
    await h.click('Activer le partage Wi-Fi local');
    await h.waitFor(() => h.notice().startsWith('Partage Wi-Fi local actif sur '), 'partage actif');
    return h.notice().slice('Partage Wi-Fi local actif sur '.length).split('. ')[0];
  `,
  /** Creates a collaborator; resolves with the invitation code shown. */
  creerCollaborateur: ({ nom, identifiant, motDePasse, pin, role }) => `
    const avant = document.querySelector('.kovari-equipe-code-invite')?.textContent ?? '';
    h.type('Nom complet *', ${JSON.stringify(nom)});
    h.type('Identifiant *', ${JSON.stringify(identifiant)});
    h.type('Mot de passe *', ${JSON.stringify(motDePasse)});
    h.type('PIN (6 chiffres) *', ${JSON.stringify(pin)});
    h.type('Rôle', ${JSON.stringify(role)});
    await h.click('Créer collaborateur & invitation 15 min');
    const code = await h.waitFor(() => {
      const c = document.querySelector('.kovari-equipe-code-invite')?.textContent;
      return c && c !== avant && c;
    }, 'invitation');
    await h.waitFor(() => [...document.querySelectorAll('td')].some((td) => td.textContent === ${JSON.stringify(identifiant)}), 'compte dans la table');
    return code;
  `,
};

export { randomUUID };
