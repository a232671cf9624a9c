// Training in Debian's Chromium: a learner practises in training mode (nothing
// reaches the real lists or counts), fails then passes an evaluation, passes the
// five modules and opens the diploma; the certificate and diploma PDFs are
// downloaded and checked with poppler-utils. Then the help and about screens.
// Screenshots at phone and desktop sizes go to artifacts/.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import path from 'node:path';
import { artifactsDir, sharedBrowser } from './support.mjs';
import {
  allerAccueil,
  avecPage,
  basculerTheme,
  capture,
  choisirDansMenuModules,
  demarrerAvecExemples,
  estTelephone,
  premierDemarrage,
  TAILLES,
} from './shell-support.mjs';

const env = sharedBrowser({ tempPrefix: 'kovari-training-e2e-' });

const M1 = 'Fiches dépannages, tickets dépôt appareils et factures';
/** Index of the correct option of each question, the same for every module. */
const JUSTES = [0, 1, 1, 0, 1];

async function allerA(page, libelleMenu, libelleLateral, titre) {
  if (estTelephone(page)) await choisirDansMenuModules(page, libelleMenu);
  else
    await page
      .getByRole('navigation', { name: 'Navigation principale' })
      .getByRole('button', { name: libelleLateral })
      .click();
  await page.getByRole('heading', { name: titre }).waitFor();
}
const allerFormation = (page) => allerA(page, 'Formation', 'Formation', /^Formation officielle — KOVARI Trelix$/);
const allerAide = (page) => allerA(page, 'Aide interactive', 'Aide', /^Aide interactive hors ligne — KOVARI Trelix$/);
const allerAPropos = (page) => allerA(page, 'À propos', 'À propos', /^À propos — KOVARI Trelix$/);

const carte = (page, i) => page.locator('article.kovari-formation-module').nth(i);

/** Opens module i's evaluation and answers it with `justes` correct answers first. */
async function evaluer(page, i, justes, { avantCorrection } = {}) {
  await carte(page, i).getByRole('button', { name: "Passer l'évaluation (/20)" }).click();
  const form = page.getByRole('form', { name: /^Évaluation vérifiée — / });
  await form.waitFor();
  const groupes = form.getByRole('group');
  for (let q = 0; q < 5; q++) {
    const choix = q < justes ? JUSTES[q] : (JUSTES[q] + 1) % 3;
    await groupes.nth(q).getByRole('radio').nth(choix).check();
  }
  if (avantCorrection) await avantCorrection();
  await form.getByRole('button', { name: 'Corriger et noter (/20)' }).click();
  await form.waitFor({ state: 'detached' });
  return page.locator('.kovari-avis p').textContent();
}

/** Clicks the preview's download button and checks the PDF with poppler-utils. */
async function telechargerTitre(page, attendus) {
  const apercu = page.getByRole('dialog', { name: 'Titre officiel KOVARI' });
  const [download] = await Promise.all([
    page.waitForEvent('download'),
    apercu.getByRole('button', { name: 'Télécharger en PDF officiel' }).click(),
  ]);
  const file = path.join(env.dir, download.suggestedFilename());
  await download.saveAs(file);
  const info = execFileSync('pdfinfo', [file], { encoding: 'utf8' });
  assert.match(info, /Pages:\s+1\n/);
  assert.match(info, /595\.28 x 841\.89 pts \(A4\)/);
  const text = execFileSync('pdftotext', [file, '-'], { encoding: 'utf8' }).replace(/\s+/g, ' ');
  for (const t of attendus) assert.ok(text.includes(t), `the PDF says « ${t} »`);
  const images = execFileSync('pdfimages', ['-list', file], { encoding: 'utf8' })
    .trim()
    .split('\n')
    .slice(2)
    .map((l) => l.trim().split(/\s+/))
    .filter((c) => c[2] === 'image')
    .map((c) => `${c[3]}x${c[4]}`)
    .sort();
  assert.deepEqual(images, ['292x147', '440x442', '460x356'], 'the logo, the signature and the stamp');
  // A picture of the page, to look at.
  execFileSync('pdftoppm', [
    '-r',
    '60',
    '-png',
    '-singlefile',
    file,
    path.join(artifactsDir, `formation-pdf-${download.suggestedFilename().replace(/\.pdf$/, '')}`),
  ]);
  await apercu
    .getByRole('status')
    .filter({ hasText: `Fichier « ${download.suggestedFilename()} » téléchargé.` })
    .waitFor();
  return download.suggestedFilename();
}

describe('training at desktop size', () => {
  test('practice apart from the real data, a failed then a passed module, all five and the diploma, PDFs saved', async () => {
    await avecPage(env.browser, TAILLES.bureau, async ({ page, erreurs }) => {
      await demarrerAvecExemples(page, env.server.url);
      await allerFormation(page);
      const apprenant = await page.locator('.kovari-formation-progression strong').first().textContent();
      assert.ok(apprenant && apprenant.trim().length > 0, 'the learner is the account');
      await page.getByText('0 module(s) réussi(s) sur 5').waitFor();
      await capture(page, 'formation-bureau');

      // Practice: training mode, one practice ticket.
      await carte(page, 0).getByRole('button', { name: "S'entraîner en mode formation" }).click();
      await page.getByText('Mode formation — Données fictives isolées').waitFor();
      await page.getByRole('heading', { name: M1, exact: true }).waitFor();
      await page.getByRole('button', { name: 'Créer le premier élément' }).click();
      await page.locator('#kovari-champ-nom_client').fill('Client fictif');
      for (const [cle, valeur] of [
        ['quantite', '1'],
        ['prix_unitaire', '1000'],
        ['montant_verse', '0'],
      ]) {
        await page.locator(`#kovari-champ-${cle}`).fill(valeur);
      }
      await page.getByRole('button', { name: 'Enregistrer' }).click();
      await page.getByText('Enregistrement créé avec succès.').waitFor();

      // Back to the real data: the practice ticket is in no list and no count.
      await page.getByRole('button', { name: 'Revenir au mode opérationnel' }).click();
      await page.waitForFunction(
        () => document.querySelector('[data-testid="ligne-entete"]')?.textContent === '3 éléments (exemples)',
      );
      assert.equal(await page.locator('.kovari-ws-table tbody tr', { hasText: 'Client fictif' }).count(), 0);
      await allerAccueil(page);
      assert.equal(await page.getByTestId('total-enregistrements').textContent(), '15');
      await allerFormation(page);
      await carte(page, 0).getByText("Fiches d'entraînement créées : 1").waitFor();

      // Module 1: three correct answers fail, five pass.
      const echec = await evaluer(page, 0, 3, { avantCorrection: () => capture(page, 'formation-quiz-bureau') });
      assert.equal(echec, 'Note obtenue : 12/20 (3/5). Le seuil requis est de 14/20 — relisez le guide et réessayez.');
      await carte(page, 0).getByText('À reprendre').waitFor();
      const reussite = await evaluer(page, 0, 5);
      assert.equal(
        reussite,
        `Évaluation réussie pour « ${M1} » : 20/20 (5/5 bonnes réponses). Certificat officiel débloqué !`,
      );
      await carte(page, 0).getByText('Réussi').waitFor();

      // Its certificate: the reference fixed at the failed attempt.
      await carte(page, 0).getByRole('button', { name: 'Certificat officiel' }).click();
      const apercu = page.getByRole('dialog', { name: 'Titre officiel KOVARI' });
      await apercu.getByRole('heading', { name: 'Certificat de réussite KOVARI' }).waitFor();
      const ref = /Réf\. : (CERT-TLX-MODULE1-\d{4})/.exec(await apercu.getByTestId('feuille-titre').textContent())?.[1];
      assert.ok(ref, 'the preview shows the reference');
      await capture(page, 'formation-certificat-bureau');
      const nom = await telechargerTitre(page, [apprenant.trim(), M1, '20/20', ref, 'Fait à Brazzaville']);
      assert.equal(nom, `Certificat-KOVARI-${ref}.pdf`);
      await apercu.getByRole('button', { name: 'Fermer' }).click();
      await page.getByText('Fichier « ' + nom + ' » téléchargé.').waitFor();

      // The four other modules, then the diploma.
      for (let i = 1; i < 5; i++) await evaluer(page, i, 4);
      await page.getByText('5 module(s) réussi(s) sur 5').waitFor();
      await page.getByText('Diplôme officiel KOVARI de fin de formation acquis').waitFor();
      await page.getByRole('button', { name: 'Ouvrir le diplôme officiel KOVARI' }).click();
      await apercu.getByRole('heading', { name: 'Diplôme officiel KOVARI' }).waitFor();
      const feuille = await apercu.getByTestId('feuille-titre').textContent();
      const dipl = /Réf\. : (DIPL-TLX-\d{4})/.exec(feuille)?.[1];
      assert.ok(dipl);
      await capture(page, 'formation-diplome-bureau');
      const nomDiplome = await telechargerTitre(page, [
        apprenant.trim(),
        'DIPLÔME OFFICIEL KOVARI DE FIN DE FORMATION',
        dipl,
        'Intégralité des 5 modules métier',
      ]);
      assert.equal(nomDiplome, `Diplome-KOVARI-${dipl}.pdf`);
      await apercu.getByRole('button', { name: 'Fermer' }).click();

      // Opened again, after a reload: the same diploma.
      await page.reload();
      await page.getByRole('heading', { name: /^Tableau de bord — / }).waitFor();
      await allerFormation(page);
      await page.getByRole('button', { name: 'Ouvrir le diplôme officiel KOVARI' }).click();
      assert.equal(await apercu.getByTestId('feuille-titre').textContent(), feuille);
      await apercu.getByRole('button', { name: 'Fermer' }).click();

      assert.deepEqual(erreurs, []);
    });
  });

  test('help opens on "Prise en main" each time; about shows the maker and the third-party notices', async () => {
    await avecPage(env.browser, TAILLES.bureau, async ({ page, erreurs }) => {
      await premierDemarrage(page, env.server.url);
      await page.getByRole('button', { name: 'Guide interactif' }).click();
      await page.getByRole('heading', { name: /^Aide interactive hors ligne — / }).waitFor();
      await page.getByRole('heading', { name: '1. Travail 100 % hors ligne et données locales' }).waitFor();
      await capture(page, 'aide-bureau');
      await page.getByRole('tab', { name: 'Dépannages & Tickets' }).click();
      await page.getByRole('heading', { name: `Module : ${M1}` }).waitFor();
      assert.match(
        await page.getByRole('tabpanel').textContent(),
        /Renseignez les champs obligatoires : N° ticket dépôt, Date dépôt, Date retrait prévue, Client \/ Propriétaire/,
      );
      await capture(page, 'aide-module-bureau');
      await page.getByRole('button', { name: `Ouvrir ${M1}` }).click();
      await page.getByRole('heading', { name: M1, exact: true }).waitFor();
      await allerAide(page);
      assert.equal(await page.getByRole('tab', { name: 'Prise en main' }).getAttribute('aria-selected'), 'true');
      await page.getByRole('button', { name: 'Ouvrir la Formation' }).click();
      await page.getByRole('heading', { name: /^Formation officielle — / }).waitFor();

      await allerAPropos(page);
      await page.getByText('Version publique 1.0.1').waitFor();
      await page.getByText('Éditeur officiel').waitFor();
      const notices = await page.getByRole('region', { name: 'Licences des composants tiers' }).textContent();
      for (const name of ['react 19', 'dexie', 'pdfmake', 'pdfkit', 'fontkit', '@noble/hashes', 'Roboto']) {
        assert.ok(notices.includes(name), `the notices name ${name}`);
      }
      await capture(page, 'apropos-bureau', { fullPage: true });
      assert.deepEqual(erreurs, []);
    });
  });
});

describe('training, help and about at phone size', () => {
  test('screens, a quiz and a certificate preview fit a phone', async () => {
    await avecPage(env.browser, TAILLES.telephone, async ({ page, erreurs }) => {
      await premierDemarrage(page, env.server.url);
      await allerFormation(page);
      await capture(page, 'formation-telephone');
      await evaluer(page, 2, 4, { avantCorrection: () => capture(page, 'formation-quiz-telephone') });
      await carte(page, 2).getByRole('button', { name: 'Certificat officiel' }).click();
      await page.getByRole('dialog', { name: 'Titre officiel KOVARI' }).waitFor();
      await capture(page, 'formation-certificat-telephone');
      // Nothing wider than the screen.
      const debord = await page.evaluate(() => document.documentElement.scrollWidth - window.innerWidth);
      assert.ok(debord <= 0, `no sideways scrolling (${debord} px)`);
      await page.getByRole('dialog', { name: 'Titre officiel KOVARI' }).getByRole('button', { name: 'Fermer' }).click();
      // From the keyboard: the focus goes in, Tab stays inside, Escape closes and gives the focus back.
      const certificat = carte(page, 2).getByRole('button', { name: 'Certificat officiel' });
      await certificat.focus();
      await page.keyboard.press('Enter');
      const apercu = page.getByRole('dialog', { name: 'Titre officiel KOVARI' });
      await apercu.waitFor();
      for (let i = 0; i < 4; i++) {
        await page.keyboard.press(i % 2 ? 'Shift+Tab' : 'Tab');
        assert.equal(await apercu.evaluate((el) => el.contains(document.activeElement)), true, `Tab ${i}`);
      }
      await page.keyboard.press('Escape');
      await apercu.waitFor({ state: 'detached' });
      assert.equal(await certificat.evaluate((el) => el === document.activeElement), true);

      await allerAide(page);
      await capture(page, 'aide-telephone');
      await allerAPropos(page);
      await capture(page, 'apropos-telephone');
      assert.ok((await page.evaluate(() => document.documentElement.scrollWidth - window.innerWidth)) <= 0);
      // The dark theme: the publisher's box and the certificate sheet stay white.
      await basculerTheme(page);
      await capture(page, 'apropos-telephone-sombre');
      await allerFormation(page);
      await capture(page, 'formation-telephone-sombre');
      assert.deepEqual(erreurs, []);
    });
  });
});
