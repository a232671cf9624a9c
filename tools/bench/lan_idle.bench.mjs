#!/usr/bin/env node
// Benchmark (not a test): an idle shop with 20 000 tickets shared over the LAN.
// The owner's real window and a phone page (Chromium) logged in, the phone's
// ticket list open; nobody touches anything for a while. Reports:
//  - the snapshots the owner's window pushes to its server while idle (goal: none),
//  - the DOM changes in the phone's list while idle (goal: none: the list is not rebuilt),
//  - the CPU time the owner's window (its process and its web processes) spends per
//    idle minute, beside the same figure for the phone's Chromium for reference,
//  - a phone's save → the owner's list shows it, with the 20 000 tickets (goal: p95 ≤ 2.5 s).
// Usage (from the repository root, after `make host`):
//   xvfb-run -a -s "-screen 0 1400x1000x24" node tools/bench/lan_idle.bench.mjs [idle seconds=60] [saves=10] [build dir=build]
import { readdirSync, readFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { ClientLan, etapesMaitre, HOTE_LAN, lancerChromium, ouvrirFenetreMaitre, pageTelephone, randomUUID } from '../../tests/host/lan_harness.mjs';

const racine = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', '..');
const repos = Number(process.argv[2] ?? 60);
const enregistrements = Number(process.argv[3] ?? 10);
const programme = path.join(path.resolve(racine, process.argv[4] ?? 'build'), 'src/kovari-trelix-testhook');
const T = 'fiches_reparations';
const MODULE1 = 'Fiches dépannages, tickets dépôt appareils et factures';
const FICHES = 20000;
const TICKS = 100; // clock ticks per second of /proc/<pid>/stat (USER_HZ)

const quantile = (xs, q) => {
  const s = [...xs].sort((a, b) => a - b);
  return s[Math.min(s.length - 1, Math.ceil(q * s.length) - 1)];
};

/** CPU seconds used so far by a process and all its descendants. */
function cpuArbre(racinePid) {
  const parents = new Map();
  const temps = new Map();
  for (const n of readdirSync('/proc')) {
    if (!/^\d+$/.test(n)) continue;
    try {
      const stat = readFileSync(`/proc/${n}/stat`, 'utf8');
      const champs = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      parents.set(Number(n), Number(champs[1]));
      temps.set(Number(n), (Number(champs[11]) + Number(champs[12])) / TICKS);
    } catch {
      // The process ended meanwhile.
    }
  }
  const dans = (pid) => {
    for (let p = pid; p > 1; p = parents.get(p) ?? 0) if (p === racinePid) return true;
    return false;
  };
  let total = 0;
  for (const [pid, t] of temps) if (dans(pid)) total += t;
  return total;
}

/** The browser process of the phone's Chromium (Playwright starts it as a child of this one). */
function pidChromium() {
  for (const n of readdirSync('/proc')) {
    if (!/^\d+$/.test(n)) continue;
    try {
      const stat = readFileSync(`/proc/${n}/stat`, 'utf8');
      const champs = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      if (Number(champs[1]) === process.pid && /chrom/i.test(stat.slice(stat.indexOf('(') + 1, stat.lastIndexOf(')')))) return Number(n);
    } catch {
      // ended
    }
  }
  return 0;
}

const maitre = await ouvrirFenetreMaitre(programme);
const navigateur = await lancerChromium();
try {
  await maitre.run(etapesMaitre.installer('246810'));
  await maitre.run(etapesMaitre.allerA('Équipe'));
  const urlBase = await maitre.run(etapesMaitre.demarrerPartage());
  const port = Number(new URL(urlBase).port);
  const code = await maitre.run(etapesMaitre.creerCollaborateur({ nom: 'Ama Banc', identifiant: 'ama', motDePasse: 'depart-ama', pin: '112233', role: 'gestionnaire' }));
  const collab = new ClientLan(`http://127.0.0.1:${port}`);
  await collab.rejoindreEtPersonnaliser({ code, identifiant: 'ama', motDePasse: 'depart-ama', pin: '112233', nouveauMotDePasse: 'perso-ama-1', nouveauPin: '908172' });
  await new Promise((r) => setTimeout(r, 3000));

  // 20 000 tickets written straight into the owner's store, as another tab would,
  // then one saved from the form.
  await maitre.run(`
    const db = await new Promise((resolve, reject) => {
      const open = indexedDB.open('kovari_com_kovari_trelix');
      open.onsuccess = () => resolve(open.result);
      open.onerror = () => reject(open.error);
    });
    await new Promise((resolve, reject) => {
      const tx = db.transaction('${T}', 'readwrite');
      const store = tx.objectStore('${T}');
      for (let i = 0; i < ${FICHES}; i++) {
        const instant = new Date(Date.UTC(2026, 0, 1) + i * 60000).toISOString();
        store.put({
          id: 'banc-' + i, op_uuid: 'op-banc-' + i, version_enregistrement: 1, cree_le: instant, modifie_le: instant,
          est_exemple: false, est_formation: false, numero_ticket: 'TLX-TK-' + String(i).padStart(5, '0'),
          nom_client: 'Client n°' + i, appareil_modele: 'Téléviseur LED / Smart TV', quantite: 1, prix_unitaire: 5000 + (i % 50) * 1000,
          montant_verse: 0, statut: 'Déposé / En diagnostic',
        });
      }
      tx.oncomplete = resolve;
      tx.onerror = () => reject(tx.error);
    });
    db.close();
    // Announced as another tab's store announces its writes: the whole table changed.
    new BroadcastChannel('x-storagemutated-1').postMessage({ 'idb://kovari_com_kovari_trelix/${T}/': { from: -Infinity, to: [[]], d: 1 } });
  `, 120000);
  await maitre.run(etapesMaitre.allerA(MODULE1));
  await maitre.run(`
    await h.click('Ajouter Fiche dépannage');
    await h.waitFor(() => document.getElementById('kovari-champ-nom_client'), 'formulaire');
    h.type(document.getElementById('kovari-champ-nom_client'), 'Banc au repos');
    h.type(document.getElementById('kovari-champ-quantite'), '1');
    h.type(document.getElementById('kovari-champ-prix_unitaire'), '45000');
    h.type(document.getElementById('kovari-champ-montant_verse'), '20000');
    await h.click('Enregistrer');
    try {
      await h.waitFor(() => h.notice(), 'avis', 60000);
    } catch (e) {
      throw new Error('pas d’avis : ' + document.body.innerText.split('Nouveau')[1]?.slice(0, 3000));
    }
    if (h.notice() !== 'Enregistrement créé avec succès.') throw new Error(h.notice() + ' ' + [...document.querySelectorAll('[role=alert], .kovari-champ-erreur')].map((e) => e.textContent).join(' | '));
  `, 90000);
  const partage = async () => ((await collab.snapshot()).corps.tables?.[T] ?? []).length;
  for (let t = Date.now(); (await partage()) < FICHES + 1; ) {
    if (Date.now() - t > 120000) throw new Error('les fiches ne sont pas partagées');
    await new Promise((r) => setTimeout(r, 500));
  }

  // The phone: logged in from its own page, the ticket list open.
  const { page } = await pageTelephone(navigateur, `http://${HOTE_LAN}:${port}/`);
  await page.getByRole('tab', { name: 'Connexion directe' }).tap();
  await page.getByLabel('Identifiant collaborateur *').fill('ama');
  await page.getByLabel('Mot de passe personnel *').fill('perso-ama-1');
  await page.getByLabel('Code PIN personnel à 6 chiffres *').fill('908172');
  await page.getByRole('button', { name: "Se connecter à l'équipe" }).tap();
  await page.getByText('Connecté au Wi-Fi équipe', { exact: false }).waitFor({ timeout: 120000 });
  await page.getByRole('button', { name: 'Menu principal' }).tap();
  await page.getByRole('navigation', { name: 'Menu principal' }).getByRole('button', { name: MODULE1 }).tap();
  await page.locator('.kovari-ws-table tbody tr').first().waitFor({ timeout: 120000 });
  await new Promise((r) => setTimeout(r, 10000));

  // Idle: count the owner's pushes and the phone's list changes; CPU before and after.
  await maitre.run(`
    window.__poussees = 0;
    const k = window.webkit.messageHandlers.kovari;
    const envoi = k.postMessage.bind(k);
    k.postMessage = (m) => {
      if (JSON.parse(m).command === 'maj_snapshot_wifi') window.__poussees++;
      return envoi(m);
    };
  `);
  await page.evaluate(() => {
    window.__changements = 0;
    window.__lectures = 0;
    window.__genres = {};
    new MutationObserver((l) => {
      window.__changements += l.length;
      for (const m of l) {
        const genre = `${m.type} ${m.attributeName ?? ''} <${m.target.nodeName.toLowerCase()} class="${m.target.className ?? ''}">`;
        window.__genres[genre] = (window.__genres[genre] ?? 0) + 1;
      }
    }).observe(document.querySelector('.kovari-ws-table'), { subtree: true, childList: true, characterData: true, attributes: true });
    const lire = window.fetch.bind(window);
    window.fetch = (u, o) => {
      if (String(u).includes('/api/wifi/snapshot')) window.__lectures++;
      return lire(u, o);
    };
  });
  const chromium = pidChromium();
  const cpuMaitre0 = cpuArbre(maitre.pid);
  const cpuChromium0 = chromium ? cpuArbre(chromium) : 0;
  await new Promise((r) => setTimeout(r, repos * 1000));
  const parMinute = 60 / repos;
  const cpuMaitre = (cpuArbre(maitre.pid) - cpuMaitre0) * parMinute;
  const cpuChromium = chromium ? (cpuArbre(chromium) - cpuChromium0) * parMinute : NaN;
  const poussees = await maitre.run('return window.__poussees;');
  const telephone = await page.evaluate(() => ({ changements: window.__changements, lectures: window.__lectures, genres: window.__genres }));

  // A phone's save → the owner's list, with the 20 000 tickets.
  await maitre.run(etapesMaitre.allerA(MODULE1));
  const versMaitre = [];
  for (let i = 0; i < enregistrements; i++) {
    const nom = `Banc repos ${i}`;
    const veille = maitre.run(`
      await h.waitFor(() => [...document.querySelectorAll('.kovari-ws-table tbody td')].some((td) => td.textContent === ${JSON.stringify(nom)}), 'ligne', 60000, 5);
      return Date.now();
    `, 90000);
    await new Promise((r) => setTimeout(r, 50 + Math.random() * 2000));
    const op = randomUUID();
    const t0 = Date.now();
    const r = await collab.requete('POST', '/api/wifi/mutate', { op_uuid: op, type: 'upsert', table: T, record: { id: `banc-r-${i}`, op_uuid: op, nom_client: nom, quantite: 1, prix_unitaire: 10000, est_exemple: false, est_formation: false }, force: false, cree_le: new Date().toISOString() });
    if (r.status !== 200) throw new Error(JSON.stringify(r));
    versMaitre.push((await veille) - t0);
  }

  console.log(`${FICHES} fiches partagées, ${repos} s au repos :`);
  console.log(`  instantanés poussés par la fenêtre du maître : ${poussees} (${(poussees * parMinute).toFixed(1)} par minute)`);
  console.log(`  changements dans la liste du téléphone : ${telephone.changements} (lectures du serveur : ${telephone.lectures})`);
  for (const [genre, n] of Object.entries(telephone.genres)) console.log(`    ${n} × ${genre}`);
  console.log(`  CPU de la fenêtre du maître : ${cpuMaitre.toFixed(2)} s par minute de repos`);
  console.log(`  référence : CPU du Chromium du téléphone : ${cpuChromium.toFixed(2)} s par minute`);
  console.log(`enregistrement du téléphone → liste du maître : n=${versMaitre.length} médiane=${quantile(versMaitre, 0.5)} ms p95=${quantile(versMaitre, 0.95)} ms max=${Math.max(...versMaitre)} ms`);
} finally {
  await navigateur.close();
  await maitre.fermer();
}
