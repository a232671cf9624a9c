// Working together over the shop's Wi-Fi with real parts: the owner is the real
// program's window under Xvfb (test build with the script hook), its LAN server
// listens on the loopback, and collaborators reach it at http://kovari.lan:<port>/
// (an insecure origin, as on a real phone).
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync } from 'node:fs';
import path from 'node:path';
import { attendre, ClientLan, etapesMaitre, HOTE_LAN, lancerChromium, ouvrirFenetreMaitre, pageTelephone } from './lan_harness.mjs';

const programme = process.env.KOVARI_TESTHOOK;
const artifacts = process.env.KOVARI_ARTIFACTS;
const PIN = '246810';
const T = 'fiches_reparations';
const MODULE1 = 'Fiches dépannages, tickets dépôt appareils et factures';

// A ticket as the collaborator's form fills it.
const TICKET = {
  numero_ticket: 'TLX-TK-0901',
  date_depot: '12/12/2026',
  date_retrait: '19/12/2026',
  appareil_modele: 'Téléviseur LED / Smart TV',
  panne_constatee: 'Carte alimentation / Court-circuit',
  quantite: 1,
  prix_unitaire: 15000,
  montant_verse: 5000,
  mode_paiement: 'Espèces',
  statut: 'Déposé / En diagnostic',
};

const AMA = { nom: 'Ama Kouassi', identifiant: 'ama', motDePasse: 'depart-ama', pin: '112233', role: 'operateur' };
const LEO = { nom: 'Léo Diallo', identifiant: 'leo', motDePasse: 'depart-leo', pin: '445566', role: 'lecteur' };

/** A screenshot of the X display the window is drawn on. */
function captureEcran(nom) {
  if (!artifacts) return;
  mkdirSync(artifacts, { recursive: true });
  try {
    execFileSync('import', ['-window', 'root', path.join(artifacts, nom)], { timeout: 20000 });
  } catch {
    /* a missing screenshot does not fail the test */
  }
}

// Owner-window steps of this test.
const listeContient = (texte) => `
  return [...document.querySelectorAll('.kovari-ws-table tbody td')].some((td) => td.textContent.includes(${JSON.stringify(texte)}));
`;
const attendreDansListe = (texte, timeout = 15000) => `
  const debut = performance.now();
  await h.waitFor(() => [...document.querySelectorAll('.kovari-ws-table tbody td')].some((td) => td.textContent.includes(${JSON.stringify(texte)})), ${JSON.stringify(texte)}, ${timeout}, 10);
  return performance.now() - debut;
`;
const ouvrirEdition = (texte) => `
  const ligne = [...document.querySelectorAll('.kovari-ws-table tbody tr')].find((tr) => tr.textContent.includes(${JSON.stringify(texte)}));
  if (!ligne) throw new Error('ligne introuvable : ' + ${JSON.stringify(texte)});
  await h.click('Modifier', ligne);
  await h.waitFor(() => document.getElementById('kovari-champ-nom_client'), 'formulaire');
`;
const saisirEtEnregistrer = (valeurs) => `
  for (const [cle, v] of Object.entries(${JSON.stringify(valeurs)})) h.type(document.getElementById('kovari-champ-' + cle), v);
  await h.click('Enregistrer');
  try {
    await h.waitFor(() => h.notice() === 'Modifications enregistrées.' && document.querySelector('.kovari-ws-table'), 'modification confirmée');
  } catch (e) {
    const erreurs = [...document.querySelectorAll('[role=alert], .kovari-erreur-champ')].map((x) => x.textContent).join(' | ');
    throw new Error(e.message + ' — avis « ' + h.notice() + ' » ' + erreurs);
  }
  h.button('Fermer le message')?.click();
`;

test('an owner window and collaborators work on the same registers over the LAN', { timeout: 600_000 }, async () => {
  const maitre = await ouvrirFenetreMaitre(programme);
  const navigateur = await lancerChromium();
  try {
    await maitre.run(etapesMaitre.installer(PIN));
    await maitre.run(etapesMaitre.allerA('Équipe'));
    const urlBase = await maitre.run(etapesMaitre.demarrerPartage());
    const port = Number(new URL(urlBase).port);
    assert.ok(port >= 47820 && port < 47830, urlBase);
    const surLeReseau = `http://${HOTE_LAN}:${port}`;

    // Two collaborators and their invitations; the links follow the server's address.
    const codeAma = await maitre.run(etapesMaitre.creerCollaborateur(AMA));
    const lien = await maitre.run(`return document.querySelector('.kovari-equipe-lien code').textContent;`);
    assert.equal(lien, `${urlBase}/rejoindre-equipe?invite=${codeAma}`);
    const codeLeo = await maitre.run(etapesMaitre.creerCollaborateur(LEO));
    captureEcran('lan-maitre-equipe.png');

    // Join and first access with personal secrets.
    const ama = new ClientLan(`http://127.0.0.1:${port}`);
    await ama.rejoindreEtPersonnaliser({ code: codeAma, ...AMA, nouveauMotDePasse: 'perso-ama-1', nouveauPin: '908172' });
    const leo = new ClientLan(`http://127.0.0.1:${port}`);
    await leo.rejoindreEtPersonnaliser({ code: codeLeo, ...LEO, nouveauMotDePasse: 'perso-leo-1', nouveauPin: '564738' });

    // The owner's window stores the personalised accounts and the used invitations, and lists both devices.
    const equipe = await maitre.run(`
      await h.waitFor(() => document.querySelector('.kovari-lan-appareils h4')?.textContent === 'Appareils secondaires connectés (2)', 'deux appareils', 15000);
      await h.waitFor(async () => (await h.readAll('comptes')).filter((c) => c.premier_acces === false).length === 2, 'comptes personnalisés', 15000);
      const invitations = (await h.readAll('meta')).find((m) => m.cle === 'invitations_equipe').valeur;
      return { invitations: invitations.map((i) => [i.identifiant, i.statut]), comptes: (await h.readAll('comptes')).map((c) => [c.identifiant, c.actif, c.premier_acces ?? null]) };
    `);
    assert.deepEqual(equipe.invitations.sort(), [['ama', 'consommee'], ['leo', 'consommee']]);
    assert.deepEqual(equipe.comptes.filter((c) => ['ama', 'leo'].includes(c[0])).sort(), [['ama', true, false], ['leo', true, false]]);

    // A later login with the personal secrets; the initial ones no longer open.
    const amaTelephone = new ClientLan(`http://127.0.0.1:${port}`);
    await assert.rejects(amaTelephone.connecter({ identifiant: 'ama', motDePasse: AMA.motDePasse, pin: AMA.pin }), /401/);
    await amaTelephone.connecter({ identifiant: 'ama', motDePasse: 'perso-ama-1', pin: '908172', label: 'Téléphone / Tablette Android' });

    // A collaborator's new ticket appears in the owner's window.
    await maitre.run(etapesMaitre.allerA(MODULE1));
    const cree = await amaTelephone.upsert(T, { id: 'tk-ama-1', ...TICKET, nom_client: 'Mme Réseau (TV 43 pouces)' });
    assert.equal(cree.status, 200, JSON.stringify(cree.corps));
    await maitre.run(attendreDansListe('Mme Réseau (TV 43 pouces)'));
    const stockee = (await maitre.run(`return (await h.readAll('${T}')).find((r) => r.id === 'tk-ama-1');`));
    assert.equal(stockee.version_enregistrement, 1);
    const journal = await maitre.run(`return (await h.readAll('journal')).filter((e) => e.cible === '${T}:tk-ama-1').map((e) => [e.utilisateur, e.action]);`);
    assert.deepEqual(journal, [['ama', 'CREATION']]);

    // The owner edits it; the collaborator reads the edit.
    await maitre.run(ouvrirEdition('Mme Réseau'));
    await maitre.run(saisirEtEnregistrer({ nom_client: 'Mme Réseau (TV 43 pouces, carte changée)' }));
    const lu = await attendre(async () => {
      const s = await amaTelephone.snapshot();
      const r = s.corps.tables?.[T]?.find((x) => x.id === 'tk-ama-1');
      return r?.nom_client === 'Mme Réseau (TV 43 pouces, carte changée)' && r;
    }, "modification du maître lue par le collaborateur", 10000);
    assert.equal(lu.version_enregistrement, 2);

    // Both edit it: the collaborator's change reaches the server while the owner saves
    // another one. The owner's window raises a conflict instead of overwriting either.
    let conflit = null;
    for (let essai = 0; essai < 3 && !conflit; essai++) {
      const avant = (await amaTelephone.snapshot()).corps.tables[T].find((x) => x.id === 'tk-ama-1');
      await maitre.run(ouvrirEdition('Mme Réseau'));
      const valeurCollab = `Collaborateur ${essai}`;
      const r = await amaTelephone.upsert(T, { ...avant, observations: valeurCollab }, { base: avant.version_enregistrement });
      assert.equal(r.status, 200, JSON.stringify(r.corps));
      await maitre.run(saisirEtEnregistrer({ observations: `Maître ${essai}` }));
      conflit = await maitre.run(`
        try {
          const d = await h.waitFor(() => document.querySelector('[aria-label="Résolution de conflit de synchronisation"]'), 'dialogue', 6000);
          return { texte: d.textContent };
        } catch { return null; }
      `);
      if (conflit) {
        assert.match(conflit.texte, /Conflit Wi-Fi \(modification d'un collaborateur\)/);
        assert.match(conflit.texte, new RegExp(valeurCollab));
        assert.match(conflit.texte, new RegExp(`Maître ${essai}`));
        // Nothing of the collaborator's change was written over the owner's yet.
        const pendant = await maitre.run(`return (await h.readAll('${T}')).find((r) => r.id === 'tk-ama-1').observations;`);
        assert.equal(pendant, `Maître ${essai}`);
        await maitre.run(`await h.click('Prendre la version distante');
          await h.waitFor(() => !document.querySelector('[aria-label="Résolution de conflit de synchronisation"]'), 'dialogue fermé');`);
        const final = await attendre(async () => {
          const s = await amaTelephone.snapshot();
          const x = s.corps.tables[T].find((y) => y.id === 'tk-ama-1');
          return x.observations === valeurCollab && x;
        }, 'version choisie republiée', 10000);
        assert.ok(final.version_enregistrement > avant.version_enregistrement + 1);
        const attente = await maitre.run(`return (await h.readAll('meta')).find((m) => m.cle === 'conflits_wifi_collectes')?.valeur ?? [];`);
        assert.deepEqual(attente, []);
      }
    }
    assert.ok(conflit, "aucun conflit levé en trois essais (l'échange de 2 s a toujours devancé l'enregistrement du maître)");

    // A reader cannot write.
    await leo.connecter({ identifiant: 'leo', motDePasse: 'perso-leo-1', pin: '564738' });
    const refus = await leo.upsert(T, { id: 'tk-leo', nom_client: 'Refusé' });
    assert.equal(refus.status, 403);
    assert.equal(refus.corps.erreur, 'Rôle Lecteur : accès strictement en lecture seule.');

    // The owner revokes the phone's session: its next request is refused.
    await maitre.run(etapesMaitre.allerA('Équipe'));
    const revoque = await maitre.run(`
      const ligne = await h.waitFor(() => [...document.querySelectorAll('.kovari-lan-appareils tbody tr')].find((tr) => tr.textContent.includes('Téléphone / Tablette Android')), 'ligne du téléphone');
      await h.click('Révoquer cet appareil', ligne);
      await h.waitFor(() => h.notice().startsWith('Appareil « ama'), 'révocation');
      return h.notice();
    `);
    assert.equal(revoque, 'Appareil « ama (Téléphone / Tablette Android) » déconnecté et révoqué immédiatement.');
    assert.equal((await amaTelephone.snapshot()).status, 401);
    const entrees = await maitre.run(`return (await h.readAll('journal')).map((e) => e.action);`);
    for (const a of ['DEMARRAGE_WIFI_LOCAL', 'AJOUT_COLLABORATEUR', 'REVOCATION_APPAREIL_WIFI', 'CONFLIT_RESOLU_DISTANT']) assert.ok(entrees.includes(a), a);

    // The LAN card, as the owner sees it.
    captureEcran('lan-maitre-carte.png');

    // The collaborators' page is the application, served at an insecure origin.
    const { page } = await pageTelephone(navigateur, `${surLeReseau}/`);
    assert.equal(await page.evaluate(() => window.isSecureContext), false);
    const info = await page.evaluate(async () => (await fetch('/api/wifi/info', { headers: { Accept: 'application/json' } })).json());
    assert.equal(info.mode_principal, true);

    // Stop: the server no longer answers.
    await maitre.run(`await h.click('Arrêter le partage Wi-Fi');
      await h.waitFor(() => h.notice() === 'Partage Wi-Fi local arrêté. Aucun appareil secondaire ne peut plus se connecter.', 'arrêt');`);
    await attendre(async () => {
      try {
        await fetch(`http://127.0.0.1:${port}/api/wifi/info`);
        return false;
      } catch {
        return true;
      }
    }, 'serveur arrêté', 5000);
  } finally {
    await navigateur.close();
    await maitre.fermer();
  }
});
