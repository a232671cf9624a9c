#!/usr/bin/env node
// Benchmark (not a test): changes flowing between the owner's real window and
// collaborators' browsers over the LAN server, all on this machine.
//  1. a collaborator's save → the owner's module list shows it (goal: p95 < 2.5 s);
//  2. an owner's save → a collaborator's copy of the list shows it, read every 4 s
//     as the collaborator's device does (goal: < 4.5 s);
//  3. 8 collaborator pages making 100 changes each at once: every change stored
//     once by the owner's window, none lost, none doubled, one journal entry each.
// The server's bare answer time to the same change (no owner window involved) is
// measured alternately with 1, as the reference for the machine's load.
// Usage (from the repository root, after `make host`):
//   xvfb-run -a -s "-screen 0 1400x1000x24" node tools/bench/lan_window.bench.mjs [runs=20] [build dir=build]
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { ClientLan, etapesMaitre, HOTE_LAN, lancerChromium, ouvrirFenetreMaitre, pageTelephone, randomUUID } from '../../tests/host/lan_harness.mjs';

const racine = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', '..');
const runs = Number(process.argv[2] ?? 20);
const programme = path.join(path.resolve(racine, process.argv[3] ?? 'build'), 'src/kovari-trelix-testhook');
const T = 'fiches_reparations';
const MODULE1 = 'Fiches dépannages, tickets dépôt appareils et factures';
const PAGES = 8;
const PAR_PAGE = 100;

const quantile = (xs, q) => {
  const s = [...xs].sort((a, b) => a - b);
  return s[Math.min(s.length - 1, Math.ceil(q * s.length) - 1)];
};
const resume = (nom, xs) =>
  `${nom}: n=${xs.length} median=${quantile(xs, 0.5).toFixed(0)} ms p95=${quantile(xs, 0.95).toFixed(0)} ms max=${Math.max(...xs).toFixed(0)} ms`;

// In a collaborator's page: sends one change with the session token, as its client does.
async function envoyer(page, token, mutation) {
  return page.evaluate(
    async ({ token, mutation }) => {
      const r = await fetch('/api/wifi/mutate', {
        method: 'POST',
        headers: { 'Content-Type': 'application/json', Authorization: `Bearer ${token}`, Accept: 'application/json' },
        body: JSON.stringify(mutation),
      });
      return { status: r.status, corps: await r.json() };
    },
    { token, mutation },
  );
}

const nouvelleFiche = (id, nom) => {
  const op = randomUUID();
  return { op_uuid: op, type: 'upsert', table: T, record: { id, op_uuid: op, nom_client: nom, quantite: 1, prix_unitaire: 10000, est_exemple: false, est_formation: false }, force: false, cree_le: new Date().toISOString() };
};

const maitre = await ouvrirFenetreMaitre(programme);
const navigateur = await lancerChromium();
try {
  await maitre.run(etapesMaitre.installer('246810'));
  await maitre.run(etapesMaitre.allerA('Équipe'));
  const urlBase = await maitre.run(etapesMaitre.demarrerPartage());
  const port = Number(new URL(urlBase).port);
  const code = await maitre.run(etapesMaitre.creerCollaborateur({ nom: 'Ama Banc', identifiant: 'ama', motDePasse: 'depart-ama', pin: '112233', role: 'gestionnaire' }));
  const premier = new ClientLan(`http://127.0.0.1:${port}`);
  await premier.rejoindreEtPersonnaliser({ code, identifiant: 'ama', motDePasse: 'depart-ama', pin: '112233', nouveauMotDePasse: 'perso-ama-1', nouveauPin: '908172' });
  // Let the owner's window take the personalised account before the other logins.
  await new Promise((r) => setTimeout(r, 3000));

  const sessions = [];
  for (let i = 0; i < PAGES; i++) {
    const c = new ClientLan(`http://127.0.0.1:${port}`);
    await c.connecter({ identifiant: 'ama', motDePasse: 'perso-ama-1', pin: '908172', label: `Téléphone ${i + 1}` });
    const { page } = await pageTelephone(navigateur, `http://${HOTE_LAN}:${port}/`);
    sessions.push({ client: c, page });
  }
  const { client: collab, page } = sessions[0];
  await maitre.run(etapesMaitre.allerA(MODULE1));

  // 1. Collaborator's save → owner's list; alternated with the server's bare answer.
  const versMaitre = [];
  const reponseSeule = [];
  for (let i = 0; i < runs; i++) {
    const nom = `Banc collaborateur ${i}`;
    const veille = maitre.run(`
      await h.waitFor(() => [...document.querySelectorAll('.kovari-ws-table tbody td')].some((td) => td.textContent === ${JSON.stringify(nom)}), 'ligne', 30000, 5);
      return Date.now();
    `);
    await new Promise((r) => setTimeout(r, 50 + Math.random() * 2000)); // any phase of the 2-second cycle
    const t0 = Date.now();
    const r = await envoyer(page, collab.token, nouvelleFiche(`banc-c-${i}`, nom));
    if (r.status !== 200) throw new Error(JSON.stringify(r));
    reponseSeule.push(Date.now() - t0);
    versMaitre.push((await veille) - t0);
  }

  // 2. Owner's save → the collaborator's copy, read every 4 s as its device does.
  const versCollab = [];
  for (let i = 0; i < Math.min(runs, 10); i++) {
    const nom = `Banc maître ${i}`;
    const lecture = page.evaluate(
      async ({ token, nom }) => {
        const debut = Date.now();
        for (;;) {
          const r = await fetch('/api/wifi/snapshot', { headers: { Authorization: `Bearer ${token}`, Accept: 'application/json' }, cache: 'no-store' });
          const s = await r.json();
          if ((s.tables?.fiches_reparations ?? []).some((x) => x.nom_client === nom)) return Date.now();
          if (Date.now() - debut > 60000) throw new Error('jamais lu');
          await new Promise((ok) => setTimeout(ok, 4000));
        }
      },
      { token: collab.token, nom },
    );
    await new Promise((r) => setTimeout(r, Math.random() * 4000)); // any phase of the 4-second reading
    const t0 = await maitre.run(`
      await h.click('Ajouter Fiche dépannage');
      await h.waitFor(() => document.getElementById('kovari-champ-nom_client'), 'formulaire');
      h.type(document.getElementById('kovari-champ-nom_client'), ${JSON.stringify(nom)});
      h.type(document.getElementById('kovari-champ-quantite'), '1');
      h.type(document.getElementById('kovari-champ-prix_unitaire'), '45000');
      h.type(document.getElementById('kovari-champ-montant_verse'), '20000');
      const t = Date.now();
      await h.click('Enregistrer');
      await h.waitFor(() => h.notice() === 'Enregistrement créé avec succès.' && document.querySelector('.kovari-ws-table'), 'créé');
      h.button('Fermer le message')?.click();
      return t;
    `);
    versCollab.push((await lecture) - t0);
  }

  // 3. 8 pages × 100 changes at once.
  const t0 = Date.now();
  const resultats = await Promise.all(
    sessions.map(async ({ client, page: p }, n) => {
      const statuts = [];
      for (let i = 0; i < PAR_PAGE; i++) {
        const m = nouvelleFiche(`charge-${n}-${i}`, `Charge ${n}-${i}`);
        let r = await envoyer(p, client.token, m);
        // Every tenth change is sent twice, as a phone retrying after a lost answer would.
        if (i % 10 === 0) r = await envoyer(p, client.token, m);
        statuts.push(r.status);
      }
      return statuts;
    }),
  );
  const dureeEnvoi = Date.now() - t0;
  const refus = resultats.flat().filter((s) => s !== 200).length;
  const bilan = await maitre.run(`
    const attendu = ${PAGES * PAR_PAGE};
    const compter = async () => (await h.readAll('${T}')).filter((r) => String(r.id).startsWith('charge-'));
    await h.waitFor(async () => (await compter()).length >= attendu, 'toutes les fiches', 120000, 100);
    await h.sleep(4500); // two more cycles: a doubled change would show now
    const fiches = await compter();
    const journal = (await h.readAll('journal')).filter((e) => e.cible.startsWith('${T}:charge-'));
    const parCible = new Map();
    for (const e of journal) parCible.set(e.cible, (parCible.get(e.cible) ?? 0) + 1);
    return {
      fiches: fiches.length,
      ids: new Set(fiches.map((r) => r.id)).size,
      versions: [...new Set(fiches.map((r) => r.version_enregistrement))],
      journal: journal.length,
      doublesJournal: [...parCible.values()].filter((n) => n !== 1).length,
      fin: Date.now(),
    };
  `, 200000);

  console.log(resume('collaborateur → fenêtre du maître', versMaitre));
  console.log(resume('  référence : réponse du serveur seule', reponseSeule));
  console.log(resume('maître → copie du collaborateur (lue toutes les 4 s)', versCollab));
  console.log(
    `charge ${PAGES} pages × ${PAR_PAGE} changements (+10 % envoyés deux fois): envoi ${dureeEnvoi} ms, refus ${refus}, ` +
      `tout stocké chez le maître après ${bilan.fin - t0} ms; fiches ${bilan.fiches}/${PAGES * PAR_PAGE}, ids distincts ${bilan.ids}, ` +
      `versions ${JSON.stringify(bilan.versions)}, entrées de journal ${bilan.journal}, cibles journalisées plus d'une fois ${bilan.doublesJournal}`,
  );
} finally {
  await navigateur.close();
  await maitre.fermer();
}
