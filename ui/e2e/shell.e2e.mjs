// The application as a whole in Debian's Chromium, at phone and desktop sizes:
// first start, dashboard, examples, lock and unlock, navigation, themes.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { sharedBrowser } from './support.mjs';
import {
  allerAccueil,
  avecPage,
  basculerTheme,
  capture,
  choisirDansMenuPlus,
  ouvrirJournal,
  ouvrirParametres,
  premierDemarrage,
  saisirPin,
  TAILLES,
  verrouiller,
} from './shell-support.mjs';

const env = sharedBrowser();

const total = (page) => page.getByTestId('total-enregistrements').textContent();

for (const taille of Object.values(TAILLES)) {
  describe(`first start at ${taille.width} × ${taille.height}`, () => {
    test('set-up from step 1, dashboard, examples, lock, wrong PIN, unlock', async () => {
      await avecPage(env.browser, taille, async ({ context, page, erreurs }) => {
        await page.goto(env.server.url);
        // Nothing but the set-up on an empty store.
        await page.getByText("Initialisation de l'appareil maître").waitFor();
        assert.equal(await page.getByText('Tableau de bord').count(), 0);

        // The draft keeps what is typed, never the PIN.
        await page.getByLabel('Identifiant du Propriétaire *').fill('Patron');
        await page.getByLabel('Code PIN personnel (6 chiffres) *').fill('12a3456789');
        assert.equal(await page.getByLabel('Code PIN personnel (6 chiffres) *').inputValue(), '123456');
        const brouillon = JSON.parse(await page.evaluate(() => localStorage.getItem('kovari-assistant-draft-v1')));
        assert.equal(brouillon.identifiant, 'Patron');
        assert.equal(brouillon.etape, 1);
        assert.ok(!JSON.stringify(brouillon).includes('123456'));

        await page.getByRole('button', { name: 'Créer le compte et démarrer' }).click();
        await page.getByRole('heading', { name: 'Tableau de bord — Mon Entreprise' }).waitFor();
        assert.equal(await page.evaluate(() => localStorage.getItem('kovari-assistant-draft-v1')), null);
        const uid = await page.evaluate(() => sessionStorage.getItem('kovari-session-uid'));
        assert.match(uid, /^[0-9a-f-]{36}$/);

        // Session line or chips, depending on the width.
        const phone = taille.width < 640;
        const visibleText = await page.locator('.kovari-tableau-de-bord').innerText();
        assert.ok(
          visibleText.includes(
            phone ? 'Patron (Propriétaire)' : 'République du Congo · FCFA · Session : Patron (Propriétaire)',
          ),
          visibleText,
        );

        assert.equal(await total(page), '0');
        await page.getByRole('button', { name: 'Charger des exemples (5 modules)' }).click();
        await page.waitForFunction(
          () => document.querySelector('[data-testid="total-enregistrements"]')?.textContent === '15',
        );
        assert.equal(await page.getByRole('button', { name: 'Charger des exemples (5 modules)' }).count(), 0);
        const badges = await page.locator('.kovari-acces-module .kovari-badge').allTextContents();
        assert.deepEqual(badges, ['3', '3', '3', '3', '3']);

        // Step 2 left untouched: its initial values are in the profile.
        await ouvrirParametres(page);
        assert.equal(await page.getByLabel('Entreprise *').inputValue(), 'Mon Entreprise');
        assert.equal(await page.getByLabel('Ville signature').inputValue(), 'Brazzaville');
        assert.equal(await page.getByLabel('Fonction').inputValue(), 'Le Directeur');
        assert.equal(
          await page.getByLabel('Mentions en-tête A4').inputValue(),
          'République du Congo\nDevise : FCFA (XAF)',
        );
        await allerAccueil(page);

        await verrouiller(page);
        await page.getByText('Session verrouillée manuellement.').waitFor();
        assert.equal(await page.evaluate(() => sessionStorage.getItem('kovari-session-uid')), null);
        assert.equal(await page.getByText('Saisissez vos 6 chiffres').count(), 1);
        await page.getByLabel('Code PIN (6 chiffres) *').fill('65');
        await page.getByText('2 / 6 chiffres saisis').waitFor();
        assert.equal(await page.locator('.kovari-pin-point.kovari-plein').count(), 2);

        await saisirPin(page, '654321');
        await page.getByRole('alert').filter({ hasText: 'Code PIN incorrect. Veuillez réessayer.' }).waitFor();
        assert.equal(await page.getByLabel('Code PIN (6 chiffres) *').inputValue(), '');
        assert.equal(await page.getByLabel('Compte *').inputValue(), 'Patron');

        // Any letter case finds the account.
        await page.getByLabel('Compte *').fill('PATRON');
        await saisirPin(page, '123456');
        await page.getByRole('heading', { name: 'Tableau de bord — Mon Entreprise' }).waitFor();
        assert.equal(await total(page), '15');

        // A reload in the same window keeps the unlock; a new window asks for the PIN.
        await page.reload();
        await page.getByRole('heading', { name: 'Tableau de bord — Mon Entreprise' }).waitFor();
        const autre = await context.newPage();
        await autre.goto(env.server.url);
        await autre.getByText('Saisissez votre code PIN à 6 chiffres pour accéder à vos données locales.').waitFor();
        await autre.close();

        // The journal shows the set-up, the examples and the settings' absence of saves.
        await ouvrirJournal(page);
        const actionsJournal = await page.locator('.kovari-table tbody td.kovari-action').allTextContents();
        assert.deepEqual(actionsJournal, ['GENERATION_EXEMPLES', 'INITIALISATION']);
        await page.getByRole('button', { name: "Vérifier l'intégrité SHA-256" }).click();
        await page.getByText('Chaîne SHA-256 intacte (2 entrées).').waitFor();

        assert.deepEqual(erreurs, []);
      });
    });
  });
}

describe('navigation', () => {
  test('phone: context bar back, bottom bar, "Plus" menu and lock from the menu', async () => {
    await avecPage(env.browser, TAILLES.telephone, async ({ page, erreurs }) => {
      await premierDemarrage(page, env.server.url);
      // No side bar, no theme or settings button at phone width.
      assert.equal(await page.getByRole('navigation', { name: 'Navigation principale' }).isVisible(), false);
      assert.equal(await page.getByRole('button', { name: 'Changer de thème' }).isVisible(), false);

      const barre = page.getByRole('navigation', { name: 'Barre inférieure' });
      await barre.getByRole('button', { name: 'Barèmes & Marges' }).click();
      await page.getByRole('heading', { name: 'Barèmes tarifs diagnostic, réparations et marges atelier' }).waitFor();

      await choisirDansMenuPlus(page, 'Paramètres');
      // Secondary screens: context bar, no bottom bar.
      const contexte = page.locator('.kovari-barre-contextuelle');
      assert.equal(await contexte.locator('.kovari-barre-contextuelle-titre').textContent(), 'Paramètres');
      assert.equal(await barre.count(), 0);
      await contexte.getByRole('button', { name: 'Retour' }).click();
      await page.getByRole('heading', { name: 'Barèmes tarifs diagnostic, réparations et marges atelier' }).waitFor();
      await page
        .getByRole('banner')
        .getByRole('button', { name: 'Retour' })
        .count()
        .then((n) => assert.equal(n, 0));

      // Back from the module with an empty stack behind it goes home; at home nothing happens.
      await page.evaluate(() => window.dispatchEvent(new Event('kovari-back')));
      await page.getByRole('heading', { name: /^Tableau de bord — / }).waitFor();
      await page.evaluate(() => window.dispatchEvent(new Event('kovari-back')));
      await page.getByRole('heading', { name: /^Tableau de bord — / }).waitFor();

      // An open menu is closed by the back request first.
      await page.getByRole('button', { name: 'Plus' }).click();
      await page.getByRole('navigation', { name: 'Menu Plus' }).waitFor();
      await page.evaluate(() => window.dispatchEvent(new Event('kovari-back')));
      await page.getByRole('navigation', { name: 'Menu Plus' }).waitFor({ state: 'detached' });

      // Escape is no back request.
      await ouvrirParametres(page);
      await page.keyboard.press('Escape');
      assert.equal(await page.locator('.kovari-barre-contextuelle-titre').textContent(), 'Paramètres');

      await page
        .getByRole('button', { name: 'Plus' })
        .count()
        .then((n) => assert.equal(n, 0));
      await page.locator('.kovari-barre-contextuelle').getByRole('button', { name: 'Accueil' }).click();
      await page.getByRole('button', { name: 'Plus' }).click();
      await page.getByRole('navigation', { name: 'Menu Plus' }).getByRole('button', { name: 'Verrouiller' }).click();
      await page.getByText('Session verrouillée manuellement.').waitFor();
      assert.deepEqual(erreurs, []);
    });
  });

  test('tablet: header back button walks the stack; desktop folds the side bar', async () => {
    await avecPage(env.browser, { width: 800, height: 800 }, async ({ page, erreurs }) => {
      await premierDemarrage(page, env.server.url);
      const laterale = page.getByRole('navigation', { name: 'Navigation principale' });
      assert.equal(await page.getByRole('banner').getByRole('button', { name: 'Retour' }).count(), 0);
      await laterale.getByRole('button', { name: 'Stocks pièces détachées, composants, gaz et condensateurs' }).click();
      await laterale.getByRole('button', { name: 'Aide' }).click();
      await laterale.getByRole('button', { name: 'Audit' }).click();
      await page.getByRole('heading', { name: "Journal d'audit chaîné (SHA-256)" }).waitFor();
      const retour = page.getByRole('banner').getByRole('button', { name: 'Retour' });
      await retour.click();
      await page.getByRole('heading', { name: 'Aide interactive' }).waitFor();
      await retour.click();
      await page.getByRole('heading', { name: 'Stocks pièces détachées, composants, gaz et condensateurs' }).waitFor();
      await retour.click();
      await page.getByRole('heading', { name: /^Tableau de bord — / }).waitFor();
      assert.equal(await retour.count(), 0);

      // The modules menu: sections in order, current entry marked.
      await page.getByRole('button', { name: 'Menu principal' }).click();
      const menu = page.getByRole('navigation', { name: 'Menu principal' });
      assert.deepEqual(await menu.locator('.kovari-menu-titre').allTextContents(), [
        'Navigation',
        'Modules métier',
        'Administration & Outils',
        'Session & Affichage',
      ]);
      assert.equal(await menu.getByRole('button', { name: 'Tableau de bord' }).getAttribute('aria-current'), 'page');
      await menu.getByRole('button', { name: 'Mode sombre' }).click();
      assert.equal(await page.getAttribute('html', 'data-theme'), 'sombre');
      assert.equal(await menu.count(), 0);

      await page.setViewportSize(TAILLES.bureau);
      await page.getByRole('button', { name: 'Masquer menu' }).click();
      assert.equal(await laterale.isVisible(), false);
      await page.getByRole('button', { name: 'Afficher menu' }).click();
      assert.equal(await laterale.isVisible(), true);
      assert.equal(await page.getByRole('button', { name: 'Menu principal' }).isVisible(), false);
      assert.deepEqual(erreurs, []);
    });
  });
});

describe('automatic lock', () => {
  const cacher = (page, etat) =>
    page.evaluate((v) => {
      Object.defineProperty(document, 'visibilityState', { configurable: true, get: () => v });
      Object.defineProperty(document, 'hidden', { configurable: true, get: () => v === 'hidden' });
      document.dispatchEvent(new Event('visibilitychange'));
    }, etat);

  test('15 minutes without a press, or 15 minutes hidden, lock the owner device', async () => {
    await avecPage(env.browser, TAILLES.bureau, async ({ page, erreurs }) => {
      await page.clock.install();
      await premierDemarrage(page, env.server.url);
      const accueil = page.getByRole('heading', { name: /^Tableau de bord — / });

      // Moving the mouse is no activity; 15 minutes after the last key press the watch locks.
      await page.keyboard.press('Shift');
      await page.clock.fastForward('14:00');
      assert.equal(await accueil.count(), 1);
      await page.mouse.move(400, 400);
      await page.mouse.move(500, 300);
      await page.clock.fastForward('01:20');
      await page.getByText("Verrouillage automatique après 15 minutes d'inactivité.").waitFor();
      assert.equal(await page.evaluate(() => sessionStorage.getItem('kovari-session-uid')), null);
      await saisirPin(page, '123456');
      await accueil.waitFor();

      // Hidden for 14 minutes just after a key press: still unlocked on return.
      await page.keyboard.press('Shift');
      await cacher(page, 'hidden');
      await page.clock.fastForward('14:00');
      await cacher(page, 'visible');
      assert.equal(await accueil.count(), 1);

      // A click restarts the clock; hidden 15 minutes: locked on return.
      await page.mouse.click(640, 700);
      await cacher(page, 'hidden');
      await page.clock.fastForward('15:00');
      await cacher(page, 'visible');
      await page.getByText(/^Verrouillage automatique après 15 minutes (en arrière-plan|d'inactivité)\.$/).waitFor();
      assert.deepEqual(erreurs, []);
    });
  });
});

describe('screenshots of both themes', () => {
  for (const [nomTaille, taille] of Object.entries(TAILLES)) {
    test(`set-up, lock, dashboard, settings and journal at ${taille.width} px`, async () => {
      await avecPage(env.browser, taille, async ({ page, erreurs }) => {
        const pleinePage = { fullPage: taille.width >= 640 };
        await page.goto(env.server.url);
        await page.getByRole('button', { name: 'Créer le compte et démarrer' }).waitFor();
        await capture(page, `setup-clair-${nomTaille}`);
        await page.getByRole('button', { name: 'Configurer ma structure' }).click();
        await page.getByLabel('Nom de votre structure').fill('Atelier Électro Bacongo');
        await page.getByLabel('Nom complet du signataire').fill('Jean-Pierre Mabiala');
        await capture(page, `setup-etape2-clair-${nomTaille}`);
        await page.evaluate(() => localStorage.setItem('kovari-theme', 'sombre'));
        await page.reload();
        // The draft brings back step 2 and its fields.
        assert.equal(await page.getByLabel('Nom de votre structure').inputValue(), 'Atelier Électro Bacongo');
        await capture(page, `setup-etape2-sombre-${nomTaille}`);
        await page.getByRole('button', { name: 'Précédent' }).click();
        await capture(page, `setup-sombre-${nomTaille}`);
        await page.evaluate(() => localStorage.setItem('kovari-theme', 'clair'));
        await page.reload();

        await page.getByLabel('Code PIN personnel (6 chiffres) *').fill('123456');
        await page.getByRole('button', { name: 'Créer le compte et démarrer' }).click();
        await page.getByRole('heading', { name: 'Tableau de bord — Atelier Électro Bacongo' }).waitFor();
        await capture(page, `dashboard-vide-clair-${nomTaille}`);
        await page.getByRole('button', { name: 'Charger des exemples (5 modules)' }).click();
        await page.waitForFunction(
          () => document.querySelector('[data-testid="total-enregistrements"]')?.textContent === '15',
        );
        await capture(page, `dashboard-clair-${nomTaille}`);
        await ouvrirParametres(page);
        await capture(page, `settings-clair-${nomTaille}`, pleinePage);
        await ouvrirJournal(page);
        await page.getByRole('button', { name: "Vérifier l'intégrité SHA-256" }).click();
        await page.getByText('Chaîne SHA-256 intacte (2 entrées).').waitFor();
        await capture(page, `journal-clair-${nomTaille}`);

        await basculerTheme(page);
        assert.equal(await page.getAttribute('html', 'data-theme'), 'sombre');
        await capture(page, `journal-sombre-${nomTaille}`);
        await ouvrirParametres(page);
        await capture(page, `settings-sombre-${nomTaille}`, pleinePage);
        await allerAccueil(page);
        await capture(page, `dashboard-sombre-${nomTaille}`);
        if (taille.width < 640) {
          await page.getByRole('button', { name: 'Plus' }).click();
          await capture(page, `menu-plus-sombre-${nomTaille}`);
          await page.getByRole('button', { name: 'Plus' }).click();
        } else {
          await page.setViewportSize({ width: 800, height: 800 });
          await page.getByRole('button', { name: 'Menu principal' }).click();
          await capture(page, `menu-modules-sombre-tablette`);
          await page.getByRole('button', { name: 'Menu principal' }).click();
          await page.setViewportSize(taille);
        }

        await verrouiller(page);
        await saisirPin(page, '111111');
        await capture(page, `lock-sombre-${nomTaille}`);
        await page.evaluate(() => localStorage.setItem('kovari-theme', 'clair'));
        await page.reload();
        await page.getByText('Saisissez votre code PIN à 6 chiffres pour accéder à vos données locales.').waitFor();
        await page.getByLabel('Code PIN (6 chiffres) *').fill('1234');
        await capture(page, `lock-clair-${nomTaille}`);
        // The account finds its own dark theme again when it unlocks.
        await saisirPin(page, '123456');
        await page.getByRole('heading', { name: /^Tableau de bord — / }).waitFor();
        assert.equal(await page.getAttribute('html', 'data-theme'), 'sombre');
        assert.deepEqual(erreurs, []);
      });
    });
  }
});
