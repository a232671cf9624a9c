import { act, cleanup, render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { Account } from './credentials';
import { LockScreen } from './LockScreen';

function compte(id: string, identifiant: string, pin: string, actif = true): Account {
  return {
    id,
    identifiant,
    nom_affiche: identifiant,
    nom_complet: `Nom ${identifiant}`,
    role: 'operateur',
    sel_hex: `sel${id}`,
    pin_hash_hex: `sel${id}:${pin}`,
    actif,
    cree_le: '2026-01-01T00:00:00.000Z',
  };
}
const hash = async (secret: string, sel: string) => `${sel}:${secret}`;
afterEach(() => cleanup());

describe('lock screen', () => {
  it('shows the dots and status texts as digits are typed, digits only', async () => {
    render(
      <LockScreen comptes={[compte('a', 'patron', '123456')]} raison="" onDeverrouille={() => {}} hacher={hash} />,
    );
    expect(screen.getByText('Session verrouillée — Déverrouillage local par PIN')).toBeInTheDocument();
    expect(screen.getByText('Saisissez vos 6 chiffres')).toBeInTheDocument();
    const pin = screen.getByLabelText('Code PIN (6 chiffres) *');
    expect(pin).toHaveAttribute('type', 'password');
    expect(pin).toHaveAttribute('inputmode', 'numeric');
    expect(pin).toHaveAttribute('placeholder', '••••••');
    await userEvent.type(pin, '1a2');
    expect(pin).toHaveValue('12');
    expect(screen.getByText('2 / 6 chiffres saisis')).toBeInTheDocument();
    expect(document.querySelectorAll('.kovari-pin-point.kovari-plein')).toHaveLength(2);
    await userEvent.type(pin, '34567');
    expect(pin).toHaveValue('123456');
    expect(screen.getByText('PIN complet — prêt à déverrouiller')).toBeInTheDocument();
  });

  it.each([
    ['unknown identifier', 'inconnu', '123456', 'Identifiant introuvable sur cet appareil.', '123456'],
    ['revoked account', 'ancien', '111111', 'Ce compte a été révoqué par le Propriétaire.', '111111'],
    ['short PIN', 'patron', '123', 'Saisissez votre code PIN personnel à 6 chiffres.', '123'],
    ['wrong PIN empties the field', 'patron', '654321', 'Code PIN incorrect. Veuillez réessayer.', ''],
  ])('%s', async (_name, identifiant, pinSaisi, message, pinApres) => {
    const onDeverrouille = vi.fn();
    render(
      <LockScreen
        comptes={[compte('a', 'patron', '123456'), compte('b', 'ancien', '111111', false)]}
        raison="Session verrouillée manuellement."
        onDeverrouille={onDeverrouille}
        hacher={hash}
      />,
    );
    const champ = screen.getByLabelText('Compte *');
    await userEvent.clear(champ);
    await userEvent.type(champ, identifiant);
    await userEvent.type(screen.getByLabelText('Code PIN (6 chiffres) *'), pinSaisi);
    await userEvent.click(screen.getByRole('button', { name: "Déverrouiller l'application" }));
    expect(await screen.findByRole('alert')).toHaveTextContent(message);
    expect(screen.getByLabelText('Code PIN (6 chiffres) *')).toHaveValue(pinApres);
    expect(screen.getByLabelText('Compte *')).toHaveValue(identifiant);
    expect(onDeverrouille).not.toHaveBeenCalled();
    // Editing a field clears the message.
    await userEvent.type(screen.getByLabelText('Code PIN (6 chiffres) *'), '1');
    expect(screen.queryByRole('alert')).toBeNull();
  });

  it('disables the button and says so while the hash is computed, then unlocks', async () => {
    let terminer: (v: string) => void = () => {};
    const lent = (secret: string, sel: string) =>
      new Promise<string>((resolve) => {
        terminer = () => resolve(`${sel}:${secret}`);
      });
    const onDeverrouille = vi.fn();
    const comptes = [compte('b', 'awa', '000000'), compte('a', 'patron', '123456')];
    render(<LockScreen comptes={comptes} raison="" onDeverrouille={onDeverrouille} hacher={lent} />);
    // Two active accounts: a list in id order, starting on the first.
    expect(screen.getByLabelText('Compte *')).toHaveValue('patron');
    await userEvent.selectOptions(screen.getByLabelText('Compte *'), 'awa');
    await userEvent.type(screen.getByLabelText('Code PIN (6 chiffres) *'), '000000');
    await userEvent.click(screen.getByRole('button', { name: "Déverrouiller l'application" }));
    const bouton = await screen.findByRole('button', { name: 'Vérification...' });
    expect(bouton).toBeDisabled();
    expect(screen.getByText('Vérification sécurisée…')).toBeInTheDocument();
    await act(async () => terminer(''));
    expect(onDeverrouille).toHaveBeenCalledWith(comptes[0]);
  });

  // Accounts as [id, identifiant, actif]; the list changes while the screen is shown.
  it.each([
    [
      'a revoked account is reactivated',
      [
        ['a', 'awa', false],
        ['b', 'patron', true],
      ],
      null,
      'patron',
      [
        ['a', 'awa', true],
        ['b', 'patron', true],
      ],
      'awa',
    ],
    [
      'the first account is revoked',
      [
        ['a', 'awa', true],
        ['b', 'patron', true],
      ],
      null,
      'awa',
      [
        ['a', 'awa', false],
        ['b', 'patron', true],
      ],
      'patron',
    ],
    [
      'an account is added after a choice',
      [
        ['a', 'awa', true],
        ['b', 'patron', true],
      ],
      'patron',
      'patron',
      [
        ['a', 'awa', true],
        ['b', 'patron', true],
        ['c', 'zoe', true],
      ],
      'patron',
    ],
    [
      'the chosen account is revoked',
      [
        ['a', 'awa', true],
        ['b', 'patron', true],
        ['c', 'zoe', true],
      ],
      'patron',
      'patron',
      [
        ['a', 'awa', true],
        ['b', 'patron', false],
        ['c', 'zoe', true],
      ],
      'awa',
    ],
    ['a first account arrives after the screen opened', [], null, '', [['b', 'patron', true]], 'patron'],
  ] as const)(
    'the account field follows the account list: %s',
    async (_name, avant, choix, attenduAvant, apres, attenduApres) => {
      const liste = (l: readonly (readonly [string, string, boolean])[]) =>
        l.map(([id, identifiant, actif]) => compte(id, identifiant, '123456', actif));
      const { rerender } = render(
        <LockScreen comptes={liste(avant)} raison="" onDeverrouille={() => {}} hacher={hash} />,
      );
      if (choix) await userEvent.selectOptions(screen.getByLabelText('Compte *'), choix);
      expect(screen.getByLabelText('Compte *')).toHaveValue(attenduAvant);
      rerender(<LockScreen comptes={liste(apres)} raison="" onDeverrouille={() => {}} hacher={hash} />);
      expect(screen.getByLabelText('Compte *')).toHaveValue(attenduApres);
    },
  );

  it('keeps what was typed in the free field when the list changes around it', async () => {
    const { rerender } = render(
      <LockScreen comptes={[compte('b', 'patron', '123456')]} raison="" onDeverrouille={() => {}} hacher={hash} />,
    );
    await userEvent.clear(screen.getByLabelText('Compte *'));
    await userEvent.type(screen.getByLabelText('Compte *'), 'Patron');
    rerender(
      <LockScreen
        comptes={[compte('b', 'patron', '123456'), compte('c', 'zoe', '1', false)]}
        raison=""
        onDeverrouille={() => {}}
        hacher={hash}
      />,
    );
    expect(screen.getByLabelText('Compte *')).toHaveValue('Patron');
  });
});
