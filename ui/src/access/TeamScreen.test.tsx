import { cleanup, render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { useCallback, useEffect, useState } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { clearAllTables, db, META_INVITATIONS, type Account } from '../data/db';
import { OWNER } from './owner.test-util';
import { TeamScreen } from './TeamScreen';
import type { Invitation } from './team';
import { readAccounts } from './teamStore';
import { useTeam } from './useTeam';

function Harness({ urlBaseServeur, paysCode = 'CG' }: { urlBaseServeur?: string; paysCode?: string }) {
  const equipe = useTeam();
  const [comptes, setComptes] = useState<Account[]>([]);
  const [avis, setAvis] = useState('');
  const recharger = useCallback(async () => setComptes(await readAccounts()), []);
  const { demarrer } = equipe;
  useEffect(() => {
    void demarrer(paysCode).then(recharger);
  }, [demarrer, recharger, paysCode]);
  return (
    <TeamScreen
      compte={OWNER}
      comptes={comptes}
      rechargerComptes={recharger}
      equipe={equipe}
      avis={avis}
      setAvis={setAvis}
      urlBaseServeur={urlBaseServeur}
    />
  );
}

const journal = async () =>
  (await db.journal.orderBy('horodatage').toArray()).map((e) => [e.utilisateur, e.action, e.cible, e.details]);
const notice = () => screen.getByRole('status');
/** Waits for the screen's notice to read `text` (the store and the hashing take their time). */
const avis = (text: string | RegExp) => waitFor(() => expect(notice()).toHaveTextContent(text), { timeout: 8000 });

async function fill(user: ReturnType<typeof userEvent.setup>, nom: string, identifiant: string, pin = '004217') {
  await user.type(screen.getByLabelText('Nom complet *'), nom);
  await user.type(screen.getByLabelText('Identifiant *'), identifiant);
  await user.type(screen.getByLabelText('Mot de passe *'), 'atelier1');
  await user.type(screen.getByLabelText('PIN (6 chiffres) *'), pin);
}

async function create(user: ReturnType<typeof userEvent.setup>, nom: string, identifiant: string) {
  await fill(user, nom, identifiant);
  await user.click(screen.getByRole('button', { name: 'Créer collaborateur & invitation 15 min' }));
  await screen.findByText(/^Collaborateur créé/, {}, { timeout: 10_000 });
  return ((await db.meta.get(META_INVITATIONS))!.valeur as Invitation[])[0];
}

const row = (identifiant: string) => screen.getByRole('cell', { name: identifiant }).closest('tr')!;

beforeEach(async () => {
  await clearAllTables();
  await db.comptes.put(OWNER);
});
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

describe('team screen', () => {
  it('creates a collaborator and shows the invitation with its link, message and QR code', async () => {
    const user = userEvent.setup();
    render(<Harness paysCode="CM" />);
    await waitFor(() => expect(screen.getByLabelText('N° WhatsApp')).toHaveValue('+237 '));
    expect(within(row('Patron')).getByText('Maître')).toBeInTheDocument();
    expect(within(row('Patron')).getByText('—')).toBeInTheDocument();
    expect(within(row('Patron')).queryByRole('button')).toBeNull();
    expect(screen.getByLabelText('Rôle')).toHaveValue('operateur');
    expect(within(screen.getByLabelText('Rôle')).queryByRole('option', { name: /Propriétaire/ })).toBeNull();

    await user.type(screen.getByLabelText('N° WhatsApp'), '6 99 00 11 22');
    await user.clear(screen.getByLabelText('Nom Wi-Fi'));
    await user.type(screen.getByLabelText('Nom Wi-Fi'), 'Atelier 5G');
    const inv = await create(user, 'Awa Diallo', 'Awa');

    await avis(`Collaborateur créé (premier accès protégé). Invitation ${inv.code} valable 15 minutes prête.`);
    const block = screen.getByLabelText('Invitation');
    expect(within(block).getByText(inv.code)).toBeInTheDocument();
    const link = `http://localhost:3000/rejoindre-equipe?invite=${inv.code}`;
    expect(inv.lien_local).toBe(link);
    expect(within(block).getByText(link, { selector: 'code' })).toBeInTheDocument();
    const message = block.querySelector('pre')!.textContent;
    expect(message.split('\n')).toHaveLength(18);
    expect(message).toContain('Connectez votre appareil à Atelier 5G.');
    expect(message).toContain('demandez-en une nouvelle à Jean Mbemba.');
    const qr = within(block).getByAltText(`QR Code invitation ${inv.code}`);
    expect(qr.getAttribute('src')).toMatch(/^data:image\/svg\+xml;charset=utf-8,/);
    expect(qr).toHaveAttribute('width', '176');
    expect(within(block).getByText('Scanner pour rejoindre')).toBeInTheDocument();

    // Name, identifier, password and PIN are emptied; role, number and Wi-Fi keep their values.
    expect(screen.getByLabelText('Nom complet *')).toHaveValue('');
    expect(screen.getByLabelText('Identifiant *')).toHaveValue('');
    expect(screen.getByLabelText('Mot de passe *')).toHaveValue('');
    expect(screen.getByLabelText('PIN (6 chiffres) *')).toHaveValue('');
    expect(screen.getByLabelText('N° WhatsApp')).toHaveValue('+237 6 99 00 11 22');
    expect(screen.getByLabelText('Nom Wi-Fi')).toHaveValue('Atelier 5G');

    const awa = row('awa');
    expect(within(awa).getByText('Awa Diallo')).toBeInTheDocument();
    expect(within(awa).getByText('Opérateur')).toBeInTheDocument();
    expect(within(awa).getByText('À personnaliser')).toBeInTheDocument();
    expect(within(awa).getByText('Actif')).toBeInTheDocument();

    // Copy actions report only what was really copied.
    await user.click(within(block).getByRole('button', { name: 'Copier le lien' }));
    await avis("Lien d'invitation exact copié dans le presse-papiers.");
    expect(await navigator.clipboard.readText()).toBe(link);
    await user.click(within(block).getByRole('button', { name: "Copier l'invitation" }));
    await avis("Message d'invitation copié dans le presse-papiers.");
    expect(await navigator.clipboard.readText()).toBe(message);

    const open = vi.spyOn(window, 'open').mockReturnValue(null);
    await user.click(within(block).getByRole('button', { name: 'Envoyer sur WhatsApp' }));
    await waitFor(() => expect(open).toHaveBeenCalledTimes(1));
    expect(open.mock.calls[0][0]).toBe(`https://wa.me/237699001122?text=${encodeURIComponent(message)}`);
  }, 30_000);

  it('refuses a bad form or a taken identifier with the exact message and writes nothing', async () => {
    const user = userEvent.setup();
    render(<Harness />);
    await screen.findByText('Maître');
    await fill(user, 'Awa Diallo', 'awa', '12345');
    await user.click(screen.getByRole('button', { name: 'Créer collaborateur & invitation 15 min' }));
    await avis(
      "Saisissez le nom complet, l'identifiant, un mot de passe initial (6 caractères min.) et un PIN initial à 6 chiffres.",
    );
    await user.clear(screen.getByLabelText('Identifiant *'));
    await user.type(screen.getByLabelText('Identifiant *'), 'PATRON');
    await user.type(screen.getByLabelText('PIN (6 chiffres) *'), '6x');
    expect(screen.getByLabelText('PIN (6 chiffres) *')).toHaveValue('123456');
    await user.click(screen.getByRole('button', { name: 'Créer collaborateur & invitation 15 min' }));
    await avis('Cet identifiant existe déjà sur cet appareil.');
    expect(await db.comptes.count()).toBe(1);
    expect(await journal()).toEqual([]);
  });

  it('revokes, reactivates, re-invites and checks a code by hand', async () => {
    const user = userEvent.setup();
    render(<Harness urlBaseServeur="http://192.168.1.10:47820" />);
    await screen.findByText('Maître');
    const first = await create(user, 'Awa Diallo', 'awa');
    // The block follows the running server's address.
    expect(
      screen.getByText(`http://192.168.1.10:47820/rejoindre-equipe?invite=${first.code}`, { selector: 'code' }),
    ).toBeInTheDocument();

    await user.click(within(row('awa')).getByRole('button', { name: 'Révoquer' }));
    await avis('Accès de awa révoqué immédiatement.');
    expect(within(row('awa')).getByText('Révoqué')).toBeInTheDocument();
    expect(within(row('awa')).queryByRole('button', { name: 'Inviter (15 min)' })).toBeNull();
    await user.click(within(row('awa')).getByRole('button', { name: 'Réactiver' }));
    await avis('Compte awa réactivé.');
    expect(within(row('awa')).getByText('Actif')).toBeInTheDocument();

    await user.click(within(row('awa')).getByRole('button', { name: 'Inviter (15 min)' }));
    await avis(/^Nouvelle invitation 15 minutes générée pour Awa Diallo : code \d{6}\.Fermer$/);
    const second = ((await db.meta.get(META_INVITATIONS))!.valeur as Invitation[])[0];
    expect(second.code).not.toBe(first.code);
    expect(screen.getByAltText(`QR Code invitation ${second.code}`)).toBeInTheDocument();

    const field = screen.getByPlaceholderText('Code à 6 chiffres');
    await user.type(field, '12a');
    await user.click(screen.getByRole('button', { name: "Valider l'invitation" }));
    await avis("Saisissez le code d'invitation à 6 chiffres.");
    await user.clear(field);
    await user.type(field, first.code);
    await user.click(screen.getByRole('button', { name: "Valider l'invitation" }));
    await avis(
      `Invitation ${first.code} vérifiée et validée pour Awa Diallo (awa). Ce collaborateur peut se connecter.`,
    );
    expect(field).toHaveValue('');
    await user.type(field, first.code);
    await user.click(screen.getByRole('button', { name: "Valider l'invitation" }));
    await avis('Cette invitation a déjà été utilisée.');

    expect(await journal()).toEqual([
      ['Patron', 'AJOUT_COLLABORATEUR', 'awa', 'operateur'],
      ['Patron', 'REVOCATION_COLLAB', 'awa', 'operateur'],
      ['Patron', 'REACTIVATION_COLLAB', 'awa', 'operateur'],
      ['awa', 'INVITATION_VALIDEE', first.code, '15min_ok'],
    ]);
    await user.click(screen.getByRole('button', { name: 'Fermer' }));
    expect(screen.queryByRole('status')).toBeNull();
  }, 30_000);
});
