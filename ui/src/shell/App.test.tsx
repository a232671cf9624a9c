import { act, cleanup, render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { type Account, hashSecret } from '../access/credentials';
import { appendJournal, readLatestJournal } from '../data/journal';
import { MODULES } from '../data/catalogue';
import { clearAllTables, db } from '../data/db';
import App from './App';

function account(id: string, login: string, role: string, active = true): Account {
  return {
    id,
    identifiant: login,
    nom_affiche: login,
    nom_complet: `Nom ${login}`,
    role,
    sel_hex: '00'.repeat(16),
    pin_hash_hex: 'ab'.repeat(32),
    actif: active,
    cree_le: '2026-01-01T00:00:00.000Z',
  };
}

beforeEach(async () => {
  await clearAllTables();
  sessionStorage.clear();
  localStorage.clear();
  document.documentElement.setAttribute('data-theme', 'clair');
});
afterEach(() => cleanup());

describe('start faces', () => {
  it('an empty store shows the owner set-up, never the dashboard', async () => {
    render(<App />);
    expect(screen.getByText('Chargement de KOVARI Trelix...')).toBeInTheDocument();
    await screen.findByText("Initialisation de l'appareil maître");
    expect(screen.queryByText(/Tableau de bord/)).toBeNull();
  });

  it.each([
    ['no session marker', null],
    ['a marker of an unknown account', 'zzz'],
    ['a marker of a revoked account', 'c-3'],
  ])('%s shows the lock with the start reason', async (_name, marker) => {
    await db.comptes.bulkPut([account('b-2', 'patron', 'proprietaire'), account('c-3', 'moussa', 'operateur', false)]);
    if (marker) sessionStorage.setItem('kovari-session-uid', marker);
    render(<App />);
    await screen.findByText('Saisissez votre code PIN à 6 chiffres pour accéder à vos données locales.');
    // One active account: a free text field, starting on it.
    expect(screen.getByLabelText('Compte *')).toHaveValue('patron');
  });

  it('a valid marker opens the working shell on the dashboard, with the role governing the frame', async () => {
    await db.comptes.bulkPut([account('a-1', 'awa', 'gestionnaire'), account('b-2', 'patron', 'proprietaire')]);
    sessionStorage.setItem('kovari-session-uid', 'a-1');
    render(<App />);
    await screen.findByRole('heading', { name: 'Tableau de bord — Mon Entreprise' });
    const side = screen.getByRole('navigation', { name: 'Navigation principale' });
    expect(within(side).getByRole('button', { name: 'Audit' })).toBeInTheDocument();
    expect(within(side).queryByRole('button', { name: 'Équipe' })).toBeNull();
    expect(screen.queryByRole('button', { name: 'Paramètres' })).toBeNull();
    expect(screen.getByRole('button', { name: 'Verrouiller la session' })).toHaveAttribute(
      'title',
      'Verrouiller (awa)',
    );
  });

  it('manual lock removes the marker and shows the lock with its reason and the account list', async () => {
    await db.comptes.bulkPut([account('a-1', 'awa', 'gestionnaire'), account('b-2', 'patron', 'proprietaire')]);
    sessionStorage.setItem('kovari-session-uid', 'b-2');
    render(<App />);
    await screen.findByRole('heading', { name: /^Tableau de bord/ });
    await userEvent.click(screen.getByRole('button', { name: 'Verrouiller la session' }));
    await screen.findByText('Session verrouillée manuellement.');
    expect(sessionStorage.getItem('kovari-session-uid')).toBeNull();
    // Two active accounts: a list, each as "nom_complet (identifiant)".
    const list = screen.getByLabelText('Compte *');
    expect(
      within(list)
        .getAllByRole('option')
        .map((o) => o.textContent),
    ).toEqual(['Nom awa (awa)', 'Nom patron (patron)']);
  });
});

describe('broken storage', () => {
  it('starts with the defaults when every storage call throws or holds garbage', async () => {
    localStorage.setItem('kovari-theme', '{{{');
    localStorage.setItem('kovari-form-affichage', 'pas du json');
    const spies = (['getItem', 'setItem', 'removeItem'] as const).map((m) =>
      vi.spyOn(Storage.prototype, m).mockImplementation(() => {
        throw new DOMException('refusé', 'SecurityError');
      }),
    );
    try {
      await db.comptes.put(account('b-2', 'patron', 'proprietaire'));
      render(<App />);
      await screen.findByText('Saisissez votre code PIN à 6 chiffres pour accéder à vos données locales.');
      expect(document.documentElement.getAttribute('data-theme')).toBe('clair');
      expect(document.documentElement.style.getPropertyValue('--kovari-field-height')).toBe('44px');
    } finally {
      spies.forEach((s) => s.mockRestore());
    }
  });
});

describe('navigation requests', () => {
  it('a reader sees no examples button and cannot reach settings, team or journal', async () => {
    await db.comptes.put(account('l-1', 'lea', 'lecteur'));
    sessionStorage.setItem('kovari-session-uid', 'l-1');
    render(<App />);
    await screen.findByRole('heading', { name: /^Tableau de bord/ });
    expect(screen.getByText(/Session :/).textContent).toContain('(Lecteur)');
    expect(screen.queryByRole('button', { name: 'Charger des exemples (5 modules)' })).toBeNull();
    const side = screen.getByRole('navigation', { name: 'Navigation principale' });
    expect(within(side).queryByRole('button', { name: 'Audit' })).toBeNull();
    await userEvent.click(screen.getByRole('button', { name: 'Menu principal' }));
    const menu = screen.getByRole('navigation', { name: 'Menu principal' });
    expect(within(menu).queryByRole('button', { name: 'Paramètres' })).toBeNull();
    expect(within(menu).queryByRole('button', { name: 'Équipe & Wi-Fi' })).toBeNull();
    expect(within(menu).queryByRole('button', { name: 'Journal SHA-256' })).toBeNull();
    expect(within(menu).getByRole('button', { name: 'Formation' })).toBeInTheDocument();
  });

  it('loads the examples for the owner, recounts, and journals them under the account', async () => {
    await db.comptes.put(account('b-2', 'patron', 'proprietaire'));
    sessionStorage.setItem('kovari-session-uid', 'b-2');
    render(<App />);
    await userEvent.click(await screen.findByRole('button', { name: 'Charger des exemples (5 modules)' }));
    await waitFor(() => expect(screen.getByTestId('total-enregistrements')).toHaveTextContent('15'));
    expect(screen.queryByRole('button', { name: 'Charger des exemples (5 modules)' })).toBeNull();
    const [entry] = await readLatestJournal(1);
    expect([entry.utilisateur, entry.action, entry.details]).toEqual(['patron', 'GENERATION_EXEMPLES', 'nb=15']);
  });

  it('training records are not counted', async () => {
    await db.comptes.put(account('b-2', 'patron', 'proprietaire'));
    await db.fiches_reparations.bulkPut([
      {
        id: 'r1',
        op_uuid: 'o1',
        version_enregistrement: 1,
        cree_le: '',
        modifie_le: '',
        est_exemple: false,
        est_formation: true,
      },
      {
        id: 'r2',
        op_uuid: 'o2',
        version_enregistrement: 1,
        cree_le: '',
        modifie_le: '',
        est_exemple: false,
        est_formation: false,
      },
    ]);
    sessionStorage.setItem('kovari-session-uid', 'b-2');
    render(<App />);
    await waitFor(() => expect(screen.getByTestId('total-enregistrements')).toHaveTextContent('1'));
    // one record: the examples button is not offered
    expect(screen.queryByRole('button', { name: 'Charger des exemples (5 modules)' })).toBeNull();
  });

  it('the journal screen lists the newest entries first and verifies the chain', async () => {
    await db.comptes.put(account('b-2', 'patron', 'proprietaire'));
    sessionStorage.setItem('kovari-session-uid', 'b-2');
    render(<App />);
    await userEvent.click(await screen.findByRole('button', { name: 'Charger des exemples (5 modules)' }));
    await waitFor(() => expect(screen.getByTestId('total-enregistrements')).toHaveTextContent('15'));
    await userEvent.click(
      within(screen.getByRole('navigation', { name: 'Navigation principale' })).getByRole('button', { name: 'Audit' }),
    );
    await screen.findByRole('heading', { name: "Journal d'audit chaîné (SHA-256)" });
    await waitFor(() => expect(screen.getAllByRole('row')).toHaveLength(2));
    const cells = within(screen.getAllByRole('row')[1]).getAllByRole('cell');
    expect(cells[0].textContent).toMatch(/^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d$/);
    expect(cells.slice(1, 4).map((c) => c.textContent)).toEqual(['patron', 'GENERATION_EXEMPLES', 'tous_modules']);
    expect(cells[4].textContent).toMatch(/^[0-9a-f]{12}$/);
    await userEvent.click(screen.getByRole('button', { name: "Vérifier l'intégrité SHA-256" }));
    await screen.findByText('Chaîne SHA-256 intacte (1 entrées).');

    // A changed entry is reported at its position; the list is not reloaded by the check.
    const [e] = await db.journal.toArray();
    await db.journal.put({ ...e, details: 'nb=99' });
    await userEvent.click(screen.getByRole('button', { name: "Vérifier l'intégrité SHA-256" }));
    await screen.findByText("Anomalie détectée à l'index 0.");
  });

  it('the back chain lets the workspace close its own layer first, then pops to the previous screen', async () => {
    await db.comptes.put(account('b-2', 'patron', 'proprietaire'));
    sessionStorage.setItem('kovari-session-uid', 'b-2');
    render(<App />);
    await screen.findByRole('heading', { name: /^Tableau de bord/ });
    const side = screen.getByRole('navigation', { name: 'Navigation principale' });
    await userEvent.click(
      within(side).getByRole('button', { name: 'Caisse boutique, achats pièces, loyer et bénéfice' }),
    );
    await userEvent.click(within(side).getByRole('button', { name: 'Aide' }));
    await screen.findByRole('heading', { name: /^Aide interactive hors ligne — / });

    const back = () => act(() => void window.dispatchEvent(new Event('kovari-back')));
    const closeLayer = (e: Event) => e.preventDefault();
    window.addEventListener('kovari-back-module', closeLayer);
    back();
    expect(screen.getByRole('heading', { name: /^Aide interactive hors ligne — / })).toBeInTheDocument();
    window.removeEventListener('kovari-back-module', closeLayer);

    back();
    await screen.findByRole('heading', { name: 'Caisse boutique, achats pièces, loyer et bénéfice' });
    back();
    await screen.findByRole('heading', { name: /^Tableau de bord/ });
    back();
    expect(screen.getByRole('heading', { name: /^Tableau de bord/ })).toBeInTheDocument();
  });
});

describe('journal screen', () => {
  const openJournal = async () => {
    await userEvent.click(
      within(screen.getByRole('navigation', { name: 'Navigation principale' })).getByRole('button', { name: 'Audit' }),
    );
    await screen.findByRole('heading', { name: "Journal d'audit chaîné (SHA-256)" });
  };
  const actions = () =>
    screen
      .getAllByRole('row')
      .slice(1)
      .map((r) => within(r).getAllByRole('cell')[2].textContent);

  it('reads the rows again each time it is entered, coming back included', async () => {
    await db.comptes.put(account('b-2', 'patron', 'proprietaire'));
    sessionStorage.setItem('kovari-session-uid', 'b-2');
    await appendJournal('patron', 'INITIALISATION', 'appareil_maitre', 'Atelier');
    render(<App />);
    await screen.findByRole('heading', { name: /^Tableau de bord/ });
    await openJournal();
    await waitFor(() => expect(actions()).toEqual(['INITIALISATION']));

    await userEvent.click(
      within(screen.getByRole('navigation', { name: 'Navigation principale' })).getByRole('button', { name: 'Aide' }),
    );
    await screen.findByRole('heading', { name: /^Aide interactive hors ligne — / });
    await appendJournal('patron', 'MAJ_PARAMETRES', 'structure', 'Atelier');
    act(() => void window.dispatchEvent(new Event('kovari-back')));
    await screen.findByRole('heading', { name: "Journal d'audit chaîné (SHA-256)" });
    await waitFor(() => expect(actions()).toEqual(['MAJ_PARAMETRES', 'INITIALISATION']));
  });

  it('shows a notice, not an empty table, when the journal cannot be read', async () => {
    await db.comptes.put(account('b-2', 'patron', 'proprietaire'));
    sessionStorage.setItem('kovari-session-uid', 'b-2');
    await appendJournal('patron', 'INITIALISATION', 'appareil_maitre', 'Atelier');
    render(<App />);
    await screen.findByRole('heading', { name: /^Tableau de bord/ });
    const reading = vi.spyOn(db.journal, 'orderBy').mockImplementation(() => {
      throw new DOMException('base verrouillée', 'UnknownError');
    });
    try {
      await openJournal();
      expect(await screen.findByRole('alert')).toHaveTextContent('base verrouillée');
      expect(screen.queryByRole('table')).toBeNull();
    } finally {
      reading.mockRestore();
    }
  });
});

describe('training mode', () => {
  it('stays on through a lock and an unlock; only the banner button turns it off', { timeout: 60_000 }, async () => {
    const pattern = {
      ...account('b-2', 'patron', 'proprietaire'),
      pin_hash_hex: await hashSecret('123456', '00'.repeat(16)),
    };
    await db.comptes.put(pattern);
    sessionStorage.setItem('kovari-session-uid', 'b-2');
    render(<App />);
    await screen.findByRole('heading', { name: /^Tableau de bord/ });
    await userEvent.click(
      within(screen.getByRole('navigation', { name: 'Navigation principale' })).getByRole('button', {
        name: 'Formation',
      }),
    );
    const card = await screen.findByRole('article', { name: MODULES[0].nom });
    await userEvent.click(within(card).getByRole('button', { name: "S'entraîner en mode formation" }));
    expect(await screen.findByText('Mode formation — Données fictives isolées')).toBeInTheDocument();

    await userEvent.click(screen.getByRole('button', { name: 'Verrouiller la session' }));
    await userEvent.type(await screen.findByLabelText('Code PIN (6 chiffres) *'), '123456');
    await userEvent.click(screen.getByRole('button', { name: "Déverrouiller l'application" }));
    await screen.findByRole('heading', { name: /^Tableau de bord/ }, { timeout: 20_000 });
    expect(screen.getByText('Mode formation — Données fictives isolées')).toBeInTheDocument();

    await userEvent.click(screen.getByRole('button', { name: 'Revenir au mode opérationnel' }));
    expect(screen.queryByText('Mode formation — Données fictives isolées')).toBeNull();
  });
});
