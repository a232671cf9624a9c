// Layout of the working shell measured in Debian's Chromium at 360 × 740 and
// 1280 × 800, in both themes and printed: padding, touch targets, the menus'
// scrolling, the side bar's names, the country choice, printing from the dark
// theme. Screenshots of each state go to artifacts/ to be looked at.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { sharedBrowser } from './support.mjs';
import { avecPage, capture, ouvrirJournal, ouvrirParametres, premierDemarrage, TAILLES } from './shell-support.mjs';

const env = sharedBrowser();

const NOIR_IMPRESSION = 'rgb(17, 19, 24)';

/** Visible controls a finger presses, smaller than 44 × 44 px, as "label (w×h)". */
function ciblesTropPetites(page) {
  return page.evaluate(() => {
    const visibles = [...document.querySelectorAll('button, a[href], label.kovari-interrupteur')].filter((el) => {
      const r = el.getBoundingClientRect();
      const s = getComputedStyle(el);
      return r.width > 0 && r.height > 0 && s.visibility !== 'hidden';
    });
    return visibles
      .map((el) => ({ el, r: el.getBoundingClientRect() }))
      .filter(({ r }) => r.width < 43.5 || r.height < 43.5)
      .map(
        ({ el, r }) =>
          `${(el.getAttribute('aria-label') || el.textContent || el.className).trim().slice(0, 40)} (${Math.round(r.width)}×${Math.round(r.height)})`,
      );
  });
}

/** The menu's scroll state and whether its hint shows. */
function etatMenu(page, nom) {
  return page.evaluate((n) => {
    const menu = document.querySelector(`nav[aria-label="${n}"]`);
    const defile = menu.querySelector('.kovari-menu-defilement') ?? menu;
    const indice = menu.querySelector('.kovari-menu-indice');
    const visible =
      indice !== null && getComputedStyle(indice).display !== 'none' && getComputedStyle(indice).opacity !== '0';
    return {
      deborde: defile.scrollHeight > defile.clientHeight + 1,
      defilable: ['auto', 'scroll'].includes(getComputedStyle(defile).overflowY),
      indice: visible,
      bas: menu.getBoundingClientRect().bottom,
    };
  }, nom);
}

async function defilerMenuEnBas(page, nom) {
  await page.evaluate((n) => {
    const menu = document.querySelector(`nav[aria-label="${n}"]`);
    const defile = menu.querySelector('.kovari-menu-defilement') ?? menu;
    defile.scrollTop = defile.scrollHeight;
    defile.dispatchEvent(new Event('scroll'));
  }, nom);
  await page.waitForTimeout(100);
}

/** Cards, titles and notices of the current screen printed: colour and background of each that is not as on paper. */
function encreImpression(page) {
  return page.evaluate((noir) => {
    const fonds = new Set(['rgba(0, 0, 0, 0)', 'rgb(255, 255, 255)']);
    const selecteurs =
      '.kovari-contenu :is(.kovari-carte, .kovari-carte-chiffre, h1, h2, h3, .kovari-carte-chiffre-libelle, .kovari-carte-chiffre-valeur, .kovari-avis, .kovari-info)';
    const faux = [...document.querySelectorAll(selecteurs)]
      .filter((el) => el.getBoundingClientRect().height > 0)
      .map((el) => ({ el, s: getComputedStyle(el) }))
      .filter(({ s }) => s.color !== noir || !fonds.has(s.backgroundColor))
      .map(({ el, s }) => `${el.className || el.tagName}: ${s.color} on ${s.backgroundColor}`);
    const page = getComputedStyle(document.body).backgroundColor;
    if (page !== 'rgb(255, 255, 255)') faux.push(`body: ${page}`);
    return faux;
  }, NOIR_IMPRESSION);
}

/** Frame parts still shown when printed. */
function cadreImprime(page) {
  return page.evaluate(() =>
    [
      '.kovari-entete',
      '.kovari-barre-laterale',
      '.kovari-barre-inferieure',
      '.kovari-barre-contextuelle',
      '.kovari-menu',
      '.kovari-voile-menu',
      '.kovari-banniere',
    ]
      .flatMap((s) => [...document.querySelectorAll(s)])
      .filter((el) => el.getBoundingClientRect().height > 0)
      .map((el) => el.className),
  );
}

async function theme(page, valeur) {
  await page.evaluate((v) => document.documentElement.setAttribute('data-theme', v), valeur);
}

describe('layout at phone and desktop sizes', () => {
  for (const [nomTaille, taille] of Object.entries(TAILLES)) {
    const telephone = taille.width < 640;

    test(`frame, menus, settings and print at ${taille.width} × ${taille.height}`, async () => {
      await avecPage(env.browser, taille, async ({ page, erreurs }) => {
        await premierDemarrage(page, env.server.url);

        // "(5 modules)" stays on one line wherever the button wraps.
        const cinq = page
          .getByRole('button', { name: 'Charger des exemples (5 modules)' })
          .locator('.kovari-insecable');
        assert.equal(await cinq.evaluate((el) => el.getClientRects().length), 1);
        await page.getByRole('button', { name: 'Charger des exemples (5 modules)' }).click();
        await page.waitForFunction(
          () => document.querySelector('[data-testid="total-enregistrements"]')?.textContent === '15',
        );

        // Main area padding: 12 px on a phone, 16 px from 1024 px.
        const padding = await page.locator('.kovari-contenu').evaluate((el) => getComputedStyle(el).paddingLeft);
        assert.equal(padding, telephone ? '12px' : '16px');

        for (const nomTheme of ['clair', 'sombre']) {
          await theme(page, nomTheme);
          await capture(page, `layout-accueil-${nomTheme}-${nomTaille}`);
          if (telephone) assert.deepEqual(await ciblesTropPetites(page), [], 'dashboard');
        }
        await theme(page, 'clair');

        if (telephone) {
          // Both menus scroll at this height, with a hint while more is below.
          for (const [bouton, nom] of [
            ['Menu principal', 'Menu principal'],
            ['Plus', 'Menu Plus'],
          ]) {
            await page.getByRole('button', { name: bouton, exact: true }).click();
            const avant = await etatMenu(page, nom);
            assert.ok(avant.deborde && avant.defilable, `${nom}: ${JSON.stringify(avant)}`);
            assert.ok(avant.indice, `${nom}: no hint while more entries are below`);
            assert.ok(avant.bas <= taille.height, `${nom} ends below the window`);
            await capture(page, `layout-${nom === 'Menu Plus' ? 'menu-plus' : 'menu-modules'}-${nomTaille}`);
            assert.deepEqual(await ciblesTropPetites(page), [], nom);
            await defilerMenuEnBas(page, nom);
            assert.equal((await etatMenu(page, nom)).indice, false, `${nom}: the hint stays at the end`);
            await capture(page, `layout-${nom === 'Menu Plus' ? 'menu-plus' : 'menu-modules'}-fin-${nomTaille}`);
            await page.getByRole('button', { name: bouton, exact: true }).click();
          }
        } else {
          // The 248 px side bar: each full module name on at most two lines, never cut.
          const libelles = await page
            .locator('.kovari-barre-laterale .kovari-laterale-libelle.kovari-large-1024')
            .evaluateAll((els) =>
              els.map((el) => {
                const s = getComputedStyle(el);
                const ligne = parseFloat(s.lineHeight);
                return {
                  texte: el.textContent,
                  lignes: Math.round(el.getBoundingClientRect().height / ligne),
                  coupe: el.scrollHeight > el.clientHeight + 1 || el.scrollWidth > el.clientWidth + 1,
                };
              }),
            );
          const fautifs = libelles.filter((l) => l.coupe || l.lignes > 2);
          assert.deepEqual(fautifs, []);
          assert.ok(
            libelles.some((l) => l.lignes === 2),
            'long names use their second line',
          );
          const largeur = await page
            .locator('.kovari-barre-laterale')
            .evaluate((el) => el.getBoundingClientRect().width);
          assert.equal(Math.round(largeur), 248);
        }

        // Print from the dark theme: white page, #111318 ink on every card and title, no frame.
        await theme(page, 'sombre');
        if (telephone) await page.getByRole('button', { name: 'Plus', exact: true }).click();
        else await page.getByRole('button', { name: 'Masquer menu' }).click();
        await page.emulateMedia({ media: 'print' });
        assert.deepEqual(await encreImpression(page), [], 'dashboard printed');
        assert.deepEqual(await cadreImprime(page), [], 'frame printed');
        await capture(page, `layout-impression-accueil-${nomTaille}`, { fullPage: true });
        await page.emulateMedia({ media: 'screen' });
        if (telephone) await page.getByRole('button', { name: 'Plus', exact: true }).click();
        else await page.getByRole('button', { name: 'Afficher menu' }).click();

        // Settings.
        await ouvrirParametres(page);
        for (const nomTheme of ['clair', 'sombre']) {
          await theme(page, nomTheme);
          await capture(page, `layout-parametres-${nomTheme}-${nomTaille}`, { fullPage: !telephone });
          if (telephone) assert.deepEqual(await ciblesTropPetites(page), [], `settings (${nomTheme})`);
        }
        // The country choice shows the currency, whatever the width.
        await page.getByLabel('Pays & devise').selectOption('CD');
        const devise = page.locator('#parametres-identite .kovari-pays-devise');
        assert.equal(await devise.textContent(), 'Devise : CDF (CDF)');
        assert.equal(await devise.isVisible(), telephone, 'currency line under the choice');
        if (!telephone) {
          const texte = await page.getByLabel('Pays & devise').evaluate((el) => {
            const r = el.getBoundingClientRect();
            const probe = document.createElement('span');
            probe.style.cssText = `position:absolute;visibility:hidden;white-space:nowrap;font:${getComputedStyle(el).font}`;
            probe.textContent = el.selectedOptions[0].textContent;
            document.body.append(probe);
            const w = probe.getBoundingClientRect().width;
            probe.remove();
            return { choix: r.width, texte: w };
          });
          assert.ok(texte.texte + 24 <= texte.choix, `the whole option shows: ${JSON.stringify(texte)}`);
        }
        await capture(page, `layout-parametres-pays-${nomTaille}`);

        // The notice at the top is brought into view when an action far below changes it.
        await page.getByRole('button', { name: 'Générer des exemples' }).scrollIntoViewIfNeeded();
        await page.getByRole('button', { name: 'Générer des exemples' }).click();
        const avis = page.locator('.kovari-avis');
        await avis.getByText('0 exemples créés.').waitFor();
        await page.waitForFunction(
          () => {
            const a = document.querySelector('.kovari-avis')?.getBoundingClientRect();
            const haut = Math.max(
              ...[...document.querySelectorAll('.kovari-entete, .kovari-barre-contextuelle')].map(
                (e) => e.getBoundingClientRect().bottom,
              ),
            );
            return a && a.top >= haut - 1 && a.bottom <= window.innerHeight + 1;
          },
          null,
          { timeout: 5000 },
        );
        await capture(page, `layout-parametres-avis-${nomTaille}`);

        // Printing the settings from the dark theme.
        await page.emulateMedia({ media: 'print' });
        assert.deepEqual(await encreImpression(page), [], 'settings printed');
        assert.deepEqual(await cadreImprime(page), [], 'frame printed on settings');
        await capture(page, `layout-impression-parametres-${nomTaille}`, { fullPage: true });
        await page.emulateMedia({ media: 'screen' });

        // Journal, both themes and printed.
        await ouvrirJournal(page);
        await page.getByRole('button', { name: "Vérifier l'intégrité SHA-256" }).click();
        await page.getByText(/^Chaîne SHA-256 intacte/).waitFor();
        for (const nomTheme of ['clair', 'sombre']) {
          await theme(page, nomTheme);
          await capture(page, `layout-journal-${nomTheme}-${nomTaille}`);
          if (telephone) assert.deepEqual(await ciblesTropPetites(page), [], `journal (${nomTheme})`);
        }
        await page.emulateMedia({ media: 'print' });
        assert.deepEqual(await encreImpression(page), [], 'journal printed');
        await capture(page, `layout-impression-journal-${nomTaille}`, { fullPage: true });
        await page.emulateMedia({ media: 'screen' });

        // Training banner and its button.
        if (telephone) {
          await page.getByRole('button', { name: 'Menu principal' }).click();
          await page
            .getByRole('navigation', { name: 'Menu principal' })
            .getByRole('button', { name: 'Formation' })
            .click();
        } else {
          await page
            .getByRole('navigation', { name: 'Navigation principale' })
            .getByRole('button', { name: 'Formation' })
            .click();
        }
        await page.locator('.kovari-contenu .kovari-rangee-boutons .kovari-bouton').first().click();
        await page.getByText('Mode formation — Données fictives isolées').waitFor();
        for (const nomTheme of ['clair', 'sombre']) {
          await theme(page, nomTheme);
          await capture(page, `layout-formation-${nomTheme}-${nomTaille}`);
          if (telephone) assert.deepEqual(await ciblesTropPetites(page), [], `training banner (${nomTheme})`);
        }
        assert.deepEqual(erreurs, []);
      });
    });
  }

  test('the set-up wizard shows the currency of the country chosen on a phone', async () => {
    await avecPage(env.browser, TAILLES.telephone, async ({ page, erreurs }) => {
      await page.goto(env.server.url);
      await page.getByLabel('Pays et devise (CFA / RDC hors ligne) *').selectOption('CD');
      const devise = page.locator('.kovari-pays-devise');
      assert.equal(await devise.textContent(), 'Devise : CDF (CDF)');
      assert.equal(await devise.isVisible(), true);
      assert.deepEqual(await ciblesTropPetites(page), []);
      await capture(page, 'layout-assistant-pays-telephone');
      assert.deepEqual(erreurs, []);
    });
  });
});
