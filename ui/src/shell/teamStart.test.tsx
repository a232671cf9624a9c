import { cleanup, render, screen, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { db, META_INVITATIONS } from '../data/db';
import { OWNER as owner, startSignedInOwner } from '../test/signedInOwner';
import App from './App';

const stored = {
  code: '731904',
  collaborateur_id: 'c-3',
  identifiant: 'moussa',
  nom_complet: 'Moussa K.',
  telephone_whatsapp: '',
  lien_local: 'http://192.168.1.10:47820/rejoindre-equipe?invite=731904',
  cree_le: new Date(Date.now() - 60_000).toISOString(),
  expire_le: new Date(Date.now() + 14 * 60_000).toISOString(),
  expire_le_ms: Date.now() + 14 * 60_000,
  statut: 'active',
};

async function openTeam() {
  render(<App />);
  await screen.findByRole('heading', { name: /^Tableau de bord/ });
  const side = screen.getByRole('navigation', { name: 'Navigation principale' });
  await userEvent.click(within(side).getByRole('button', { name: 'Équipe' }));
  await screen.findByRole('heading', { name: 'Créer un collaborateur & générer son invitation (15 min)' });
}

beforeEach(() =>
  startSignedInOwner({
    others: [
      {
        ...owner,
        id: 'c-3',
        identifiant: 'moussa',
        nom_complet: 'Moussa K.',
        role: 'lecteur',
        premier_acces: false,
        actif: false,
      },
    ],
  }),
);
afterEach(() => cleanup());

describe('team screen in the shell', () => {
  it("presets the WhatsApp number for the shop's country and reads the stored invitations at start", async () => {
    await db.parametres.put({ cle: 'structure', valeur: { nomOrganisme: 'Atelier', paysCode: 'SN' } });
    await db.meta.put({ cle: META_INVITATIONS, valeur: [stored] });
    await openTeam();
    expect(screen.getByLabelText('N° WhatsApp')).toHaveValue('+221 ');
    expect(screen.getByLabelText('Nom Wi-Fi')).toHaveValue('Wi-Fi Équipe');
    // The stored invitation is known: checking its code by hand finds it.
    await userEvent.type(screen.getByPlaceholderText('Code à 6 chiffres'), '731904');
    await userEvent.click(screen.getByRole('button', { name: "Valider l'invitation" }));
    await screen.findByText(
      'Invitation 731904 vérifiée et validée pour Moussa K. (moussa). Ce collaborateur peut se connecter.',
      {},
      { timeout: 5000 },
    );
  });

  it('lists every account in id order with its badges', async () => {
    await openTeam();
    const rows = screen.getAllByRole('row').slice(1);
    expect(rows.map((r) => within(r).getAllByRole('cell')[0].textContent)).toEqual(['patron', 'moussa']);
    expect(within(rows[1]).getByText('Personnalisé')).toBeInTheDocument();
    expect(within(rows[1]).getByText('Révoqué')).toBeInTheDocument();
    expect(within(rows[1]).getByText('Lecteur')).toBeInTheDocument();
    expect(within(rows[1]).getByRole('button', { name: 'Réactiver' })).toBeInTheDocument();
  });
});
