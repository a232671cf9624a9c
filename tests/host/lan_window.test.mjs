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

// Collaborator's phone steps.
async function ouvrirModuleTelephone(page) {
  await page.getByRole('button', { name: 'Menu principal' }).tap();
  await page.getByRole('navigation', { name: 'Menu principal' }).getByRole('button', { name: MODULE1 }).tap();
  await page.locator('.kovari-ws-table, .kovari-ws-vide').first().waitFor();
}

async function creerTicketTelephone(page, nom) {
  await page.getByRole('button', { name: 'Ajouter Fiche dépannage' }).tap();
  await page.locator('#kovari-champ-nom_client').fill(nom);
  await page.locator('#kovari-champ-quantite').fill('1');
  await page.locator('#kovari-champ-prix_unitaire').fill('15000');
  await page.locator('#kovari-champ-montant_verse').fill('5000');
  await page.getByRole('button', { name: 'Enregistrer' }).tap();
  try {
    // The phone's list shows the reference, date and total; the form closing is the sign.
    await page.locator('#kovari-champ-nom_client').waitFor({ state: 'detached', timeout: 10000 });
    await page.locator('.kovari-ws-table').waitFor({ timeout: 10000 });
  } catch (e) {
    if (artifacts) await page.screenshot({ path: path.join(artifacts, 'lan-echec-telephone.png'), fullPage: true });
    throw new Error(`${e.message}\n${(await page.locator('body').innerText()).slice(0, 1500)}`);
  }
}

async function ouvrirEditionTelephone(page, texte) {
  await page.locator('.kovari-ws-table tbody tr').filter({ hasText: texte }).getByRole('button', { name: /^Actions / }).tap();
  await page.getByRole('button', { name: "Modifier l'enregistrement" }).tap();
  await page.locator('#kovari-champ-observations').waitFor();
}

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

    // Ama's phone: joins with the link's code, first access with both personal secrets.
    const telephoneAma = await pageTelephone(navigateur);
    const A = telephoneAma.page;
    const erreursA = [];
    A.on('pageerror', (e) => erreursA.push(e.message));
    await A.goto(`${surLeReseau}/rejoindre-equipe?invite=${codeAma}`);
    await A.getByRole('heading', { name: "Rejoindre l'équipe" }).waitFor();
    assert.equal(await A.evaluate(() => window.isSecureContext), false);
    assert.equal(await A.getByLabel("Code d'invitation à 6 chiffres *").inputValue(), codeAma);
    await A.getByRole('button', { name: "Valider le code d'invitation" }).tap();
    await A.getByText(`Invitation validée pour ${AMA.nom}`, { exact: false }).waitFor();
    await A.getByLabel('Mot de passe initial (remis par le Propriétaire) *').fill(AMA.motDePasse);
    await A.getByLabel('Code PIN initial à 6 chiffres *').fill(AMA.pin);
    await A.getByLabel('Nouveau mot de passe personnel (6+ car.) *').fill('perso-ama-1');
    await A.getByLabel('Confirmer le nouveau mot de passe *').fill('perso-ama-1');
    await A.getByLabel('Nouveau PIN (6 chiffres) *').fill('908172');
    await A.getByLabel('Confirmer le nouveau PIN *').fill('908172');
    await A.getByRole('button', { name: "Enregistrer mes accès et ouvrir l'application" }).tap();
    await A.getByText(`Connecté au Wi-Fi équipe · ${AMA.nom} (Opérateur)`).waitFor({ timeout: 60000 });

    // Léo (a reader) joins and personalises from another device.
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

    // A later login: Ama logs out, then in again from the direct tab with her personal secrets.
    await A.getByRole('button', { name: 'Déconnexion' }).tap();
    await A.getByText("Vous avez été déconnecté de l'équipe.").waitFor();
    await A.getByRole('tab', { name: 'Connexion directe' }).tap();
    await A.getByLabel('Identifiant collaborateur *').fill('ama');
    await A.getByLabel('Mot de passe personnel *').fill('perso-ama-1');
    await A.getByLabel('Code PIN personnel à 6 chiffres *').fill('908172');
    await A.getByRole('button', { name: "Se connecter à l'équipe" }).tap();
    await A.getByText(`Connecté au Wi-Fi équipe · ${AMA.nom} (Opérateur)`).waitFor({ timeout: 60000 });
    const jetonA = await A.evaluate(() => sessionStorage.getItem('kovari-wifi-secondary-token'));
    const amaTelephone = new ClientLan(`http://127.0.0.1:${port}`);
    amaTelephone.token = jetonA;

    // Ama creates a ticket on her phone; it appears in the owner's window.
    await maitre.run(etapesMaitre.allerA(MODULE1));
    await ouvrirModuleTelephone(A);
    await creerTicketTelephone(A, 'Mme Réseau (TV 43 pouces)');
    await maitre.run(attendreDansListe('Mme Réseau (TV 43 pouces)'));
    const stockee = await maitre.run(`return (await h.readAll('${T}')).find((r) => r.nom_client === 'Mme Réseau (TV 43 pouces)');`);
    assert.equal(stockee.version_enregistrement, 1);
    const idTicket = stockee.id;
    const journal = await maitre.run(`return (await h.readAll('journal')).filter((e) => e.cible === '${T}:${idTicket}').map((e) => [e.utilisateur, e.action]);`);
    assert.deepEqual(journal, [['ama', 'CREATION']]);

    // The owner edits it; Ama's list shows the edit.
    await maitre.run(ouvrirEdition('Mme Réseau'));
    await maitre.run(saisirEtEnregistrer({ nom_client: 'Mme Réseau (TV 43 pouces, carte changée)', prix_unitaire: '27500' }));
    await A.locator('.kovari-ws-table tbody tr').filter({ hasText: stockee.numero_ticket }).getByText(/27\s500 FCFA/).waitFor({ timeout: 10000 });

    // Both edit it at once: Ama's form was opened on the version before the owner's save.
    // The server refuses her save (409); she keeps her version in the conflict dialog.
    await ouvrirEditionTelephone(A, stockee.numero_ticket);
    await maitre.run(ouvrirEdition('carte changée'));
    await maitre.run(saisirEtEnregistrer({ observations: 'Maître : alimentation remplacée' }));
    await attendre(async () => {
      const r = (await amaTelephone.snapshot()).corps.tables?.[T]?.find((x) => x.id === idTicket);
      return r?.observations === 'Maître : alimentation remplacée';
    }, "modification du maître sur le serveur", 10000);
    await A.locator('#kovari-champ-observations').fill('Ama : télécommande remise');
    await A.getByRole('button', { name: 'Enregistrer' }).tap();
    const dialogueA = A.getByRole('dialog', { name: 'Résolution de conflit de synchronisation' });
    await dialogueA.waitFor({ timeout: 10000 });
    assert.match(await dialogueA.textContent(), /Conflit Wi-Fi \(HTTP 409\)/);
    await dialogueA.getByRole('button', { name: 'Garder ma version locale' }).tap();
    await dialogueA.waitFor({ state: 'detached', timeout: 10000 });
    await maitre.run(`
      await h.waitFor(async () => (await h.readAll('${T}')).find((r) => r.id === '${idTicket}')?.observations === 'Ama : télécommande remise', 'version gardée par Ama', 15000);
    `);

    // The owner's form is open while a change of Ama's is collected: the owner's save
    // meets a record that moved on, and the conflict dialog shows both versions. Each
    // choice leaves the chosen values stored, and the phones see them next.
    for (const [choix, qui] of [['Garder ma version locale', 'maitre'], ['Prendre la version distante', 'collaboratrice']]) {
      const avant = (await amaTelephone.snapshot()).corps.tables[T].find((x) => x.id === idTicket);
      await maitre.run(ouvrirEdition('carte changée'));
      const valeurCollab = `Collaboratrice (${qui})`;
      const valeurMaitre = `Maître (${qui})`;
      const r = await amaTelephone.upsert(T, { ...avant, observations: valeurCollab }, { base: avant.version_enregistrement });
      assert.equal(r.status, 200, JSON.stringify(r.corps));
      await maitre.run(`
        await h.waitFor(async () => (await h.readAll('${T}')).find((r) => r.id === '${idTicket}')?.observations === ${JSON.stringify(valeurCollab)}, 'modification collectée', 15000);
      `);
      const texte = await maitre.run(`
        h.type(document.getElementById('kovari-champ-observations'), ${JSON.stringify(valeurMaitre)});
        await h.click('Enregistrer');
        const d = await h.waitFor(() => document.querySelector('[aria-label="Résolution de conflit de synchronisation"]'), 'dialogue', 10000);
        return d.textContent;
      `);
      assert.match(texte, /Fiche modifiée pendant votre saisie/);
      assert.match(texte, new RegExp(valeurCollab.replace(/[()]/g, '\\$&')));
      assert.match(texte, new RegExp(valeurMaitre.replace(/[()]/g, '\\$&')));
      // Nothing was written over the collected change yet.
      assert.equal(await maitre.run(`return (await h.readAll('${T}')).find((r) => r.id === '${idTicket}').observations;`), valeurCollab);
      if (qui === 'maitre') captureEcran('lan-maitre-conflit-formulaire.png');
      await maitre.run(`await h.click(${JSON.stringify(choix)});
        await h.waitFor(() => !document.querySelector('[aria-label="Résolution de conflit de synchronisation"]'), 'dialogue fermé');`);
      const garde = qui === 'maitre' ? valeurMaitre : valeurCollab;
      const stockee = await maitre.run(`
        await h.waitFor(async () => (await h.readAll('${T}')).find((r) => r.id === '${idTicket}')?.observations === ${JSON.stringify(garde)}, 'version choisie', 10000);
        return (await h.readAll('${T}')).find((r) => r.id === '${idTicket}');
      `);
      assert.ok(stockee.version_enregistrement > avant.version_enregistrement + 1);
      await attendre(async () => (await amaTelephone.snapshot()).corps.tables[T].find((y) => y.id === idTicket)?.observations === garde, 'version choisie republiée', 10000);
    }

    // Ama's phone loses the network, makes three tickets, gets it back: all three arrive, once each.
    await A.locator('.kovari-ws-table').waitFor({ timeout: 10000 });
    await telephoneAma.contexte.setOffline(true);
    for (const n of [1, 2, 3]) await creerTicketTelephone(A, `Hors ligne ${n}`);
    await A.getByText('3 opération(s) en attente', { exact: false }).waitFor({ timeout: 10000 });
    await telephoneAma.contexte.setOffline(false);
    await A.getByRole('button', { name: 'Synchroniser' }).tap();
    const horsLigne = await maitre.run(`
      const trouver = async () => (await h.readAll('${T}')).filter((r) => /^Hors ligne \\d$/.test(r.nom_client));
      await h.waitFor(async () => (await trouver()).length >= 3, 'trois fiches', 20000);
      await h.sleep(4500);
      const fiches = await trouver();
      const journal = (await h.readAll('journal')).filter((e) => fiches.some((f) => e.cible === '${T}:' + f.id));
      return { noms: fiches.map((f) => f.nom_client).sort(), journal: journal.map((e) => e.action) };
    `);
    assert.deepEqual(horsLigne.noms, ['Hors ligne 1', 'Hors ligne 2', 'Hors ligne 3']);
    assert.deepEqual(horsLigne.journal, ['CREATION', 'CREATION', 'CREATION']);
    await A.getByText('opération(s) en attente', { exact: false }).waitFor({ state: 'detached', timeout: 10000 });
    await telephoneAma.page.screenshot({ path: artifacts ? path.join(artifacts, 'lan-collaborateur-reel-telephone.png') : '/dev/null' }).catch(() => {});

    // A reader cannot write: no way to add on Léo's phone, and the server refuses a change sent anyway.
    const telephoneLeo = await pageTelephone(navigateur, `${surLeReseau}/`);
    const C = telephoneLeo.page;
    await C.getByRole('tab', { name: 'Connexion directe' }).tap();
    await C.getByLabel('Identifiant collaborateur *').fill('leo');
    await C.getByLabel('Mot de passe personnel *').fill('perso-leo-1');
    await C.getByLabel('Code PIN personnel à 6 chiffres *').fill('564738');
    await C.getByRole('button', { name: "Se connecter à l'équipe" }).tap();
    await C.getByText(`Connecté au Wi-Fi équipe · ${LEO.nom} (Lecteur)`).waitFor({ timeout: 60000 });
    await ouvrirModuleTelephone(C);
    await C.locator('.kovari-ws-table tbody tr').first().waitFor();
    assert.equal(await C.getByRole('button', { name: 'Ajouter Fiche dépannage' }).count(), 0);
    const refus = await C.evaluate(async (t) => {
      const r = await fetch('/api/wifi/mutate', {
        method: 'POST',
        headers: { 'Content-Type': 'application/json', Authorization: 'Bearer ' + sessionStorage.getItem('kovari-wifi-secondary-token') },
        body: JSON.stringify({ op_uuid: crypto.getRandomValues(new Uint32Array(4)).join('-'), type: 'upsert', table: t, record: { id: 'tk-leo', nom_client: 'Refusé' }, force: false }),
      });
      return { status: r.status, corps: await r.json() };
    }, T);
    assert.equal(refus.status, 403);
    assert.equal(refus.corps.erreur, 'Rôle Lecteur : accès strictement en lecture seule.');
    assert.equal(await maitre.run(`return (await h.readAll('${T}')).some((r) => r.id === 'tk-leo');`), false);

    // The owner revokes the phone's session: its next request is refused.
    await maitre.run(etapesMaitre.allerA('Équipe'));
    const revoque = await maitre.run(`
      const ligne = await h.waitFor(() => [...document.querySelectorAll('.kovari-lan-appareils tbody tr')].find((tr) => tr.textContent.includes('Téléphone / Tablette Android')), 'ligne du téléphone');
      await h.click('Révoquer cet appareil', ligne);
      await h.waitFor(() => h.notice().startsWith('Appareil « ama'), 'révocation');
      return h.notice();
    `);
    assert.equal(revoque, 'Appareil « ama (Téléphone / Tablette Android) » déconnecté et révoqué immédiatement.');
    // Ama's phone's next request (its 4-second reading) brings back the login.
    await A.getByRole('heading', { name: "Rejoindre l'équipe" }).waitFor({ timeout: 10000 });
    assert.match(await A.getByRole('alert').first().textContent(), /révoquée/);
    assert.equal((await amaTelephone.snapshot()).status, 401);
    assert.deepEqual(erreursA, []);
    const entrees = await maitre.run(`return (await h.readAll('journal')).map((e) => e.action);`);
    for (const a of ['DEMARRAGE_WIFI_LOCAL', 'AJOUT_COLLABORATEUR', 'REVOCATION_APPAREIL_WIFI', 'CONFLIT_RESOLU_DISTANT']) assert.ok(entrees.includes(a), a);

    // The LAN card, as the owner sees it.
    captureEcran('lan-maitre-carte.png');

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
