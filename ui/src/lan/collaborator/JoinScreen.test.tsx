import { act, cleanup, render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { HttpResponse } from '../protocol';
import type { LanClient } from './client';
import { JoinScreen } from './JoinScreen';

afterEach(cleanup);

type Responses = Partial<Record<'sel' | 'rejoindre' | 'connexion', HttpResponse | null>>;

function fake(responses: Responses) {
  const calls: { route: string; args: unknown[] }[] = [];
  const client: LanClient = {
    sel: async (...args) => (calls.push({ route: 'sel', args }), responses.sel ?? null),
    rejoindre: async (...args) => (calls.push({ route: 'rejoindre', args }), responses.rejoindre ?? null),
    connexion: async (...args) => (calls.push({ route: 'connexion', args }), responses.connexion ?? null),
    lireSnapshot: async () => ({ ok: false }),
    envoyer: async () => ({ ok: false }),
    deconnexion: async () => undefined,
  };
  return { client, appels: calls };
}

const hash = async (d: readonly { secret: string; sel: string }[]) => d.map((x) => `h(${x.secret}@${x.sel})`);

const JOIN_FIRST: HttpResponse = {
  status: 200,
  corps: {
    ok: true,
    identifiant: 'aline',
    nom_complet: 'Aline K.',
    sel_hex: 'sel0',
    a_mot_de_passe: true,
    premier_acces: true,
    role: 'operateur',
  },
};
const SIGN_IN_OK: HttpResponse = {
  status: 200,
  corps: { ok: true, token: 'jeton-1', compte: { id: 'c-aline', identifiant: 'aline' }, revision: 2 },
};

function renderJoinScreen(responses: Responses, props: Partial<Parameters<typeof JoinScreen>[0]> = {}) {
  const f = fake(responses);
  const onSignedIn = vi.fn();
  render(
    <JoinScreen organisationName="" invite="" onSignedIn={onSignedIn} client={f.client} derive={hash} {...props} />,
  );
  return { ...f, onConnecte: onSignedIn, user: userEvent.setup() };
}

describe('join screen, code tab', () => {
  it('presets the code from the address, digits only, and checks it before sending', async () => {
    const { user, appels: calls } = renderJoinScreen(
      {
        rejoindre: {
          status: 404,
          corps: { ok: false, erreur: "Code d'invitation introuvable sur l'appareil maître." },
        },
      },
      { invite: '65-43 21 99' },
    );
    expect(screen.getByRole('heading', { name: "Rejoindre l'équipe" })).toBeInTheDocument();
    expect(screen.getByText("KOVARI Trelix · Réseau Wi-Fi local de l'équipe")).toBeInTheDocument();
    const field = screen.getByLabelText("Code d'invitation à 6 chiffres *");
    expect(field).toHaveValue('654321');
    await user.clear(field);
    await user.type(field, '12ab3');
    expect(field).toHaveValue('123');
    await user.click(screen.getByRole('button', { name: "Valider le code d'invitation" }));
    expect(screen.getByRole('alert')).toHaveTextContent(
      "Saisissez le code d'invitation à 6 chiffres fourni par le Propriétaire.",
    );
    expect(calls).toEqual([]);
    await user.type(field, '4567');
    expect(field).toHaveValue('123456');
    await user.click(screen.getByRole('button', { name: "Valider le code d'invitation" }));
    expect(await screen.findByRole('alert')).toHaveTextContent("Code d'invitation introuvable sur l'appareil maître.");
    expect(calls[0]).toEqual({ route: 'rejoindre', args: ['123456', 'Navigateur collaborateur'] });
  });

  it('shows the initial message and a network failure', async () => {
    const { user } = renderJoinScreen(
      { rejoindre: null },
      { invite: '654321', initialMessage: 'Session révoquée par le Propriétaire.', organisationName: 'Atelier' },
    );
    expect(screen.getByRole('alert')).toHaveTextContent('Session révoquée par le Propriétaire.');
    expect(screen.getByText('KOVARI Trelix · Atelier')).toBeInTheDocument();
    await user.click(screen.getByRole('button', { name: "Valider le code d'invitation" }));
    expect(await screen.findByRole('alert')).toHaveTextContent(
      "Impossible de joindre l'appareil maître sur le réseau Wi-Fi local.",
    );
  });
});

describe('join screen, first access', () => {
  it('validates the code, asks for the personalisation, sends only hashes and stores the token', async () => {
    sessionStorage.clear();
    const {
      user,
      appels: calls,
      onConnecte: onSignedIn,
    } = renderJoinScreen({ rejoindre: JOIN_FIRST, connexion: SIGN_IN_OK }, { invite: '654321' });
    await user.click(screen.getByRole('button', { name: "Valider le code d'invitation" }));
    await screen.findByRole('heading', { name: 'Connexion collaborateur' });
    expect(
      screen.getByText(
        'Invitation validée pour Aline K. Connectez-vous et personnalisez immédiatement votre mot de passe et votre PIN.',
      ),
    ).toBeInTheDocument();
    expect(screen.getByLabelText('Identifiant collaborateur *')).toHaveAttribute('readonly');
    expect(screen.getByText('Premier accès — Personnalisation obligatoire')).toBeInTheDocument();
    await user.type(screen.getByLabelText('Mot de passe initial (remis par le Propriétaire) *'), 'initial1');
    await user.type(screen.getByLabelText('Code PIN initial à 6 chiffres *'), '11x1111');
    await user.type(screen.getByLabelText('Nouveau mot de passe personnel (6+ car.) *'), 'personnel9');
    await user.type(screen.getByLabelText('Confirmer le nouveau mot de passe *'), 'personnel9');
    await user.type(screen.getByLabelText('Nouveau PIN (6 chiffres) *'), '246810');
    await user.type(screen.getByLabelText('Confirmer le nouveau PIN *'), '246811');
    await user.click(screen.getByRole('button', { name: "Enregistrer mes accès et ouvrir l'application" }));
    expect(screen.getByRole('alert')).toHaveTextContent('La confirmation du nouveau PIN ne correspond pas.');
    await user.clear(screen.getByLabelText('Confirmer le nouveau PIN *'));
    await user.type(screen.getByLabelText('Confirmer le nouveau PIN *'), '246810');
    await user.click(screen.getByRole('button', { name: "Enregistrer mes accès et ouvrir l'application" }));
    await vi.waitFor(() => expect(onSignedIn).toHaveBeenCalled());
    const body = calls.find((a) => a.route === 'connexion')?.args[0] as Record<string, string>;
    expect(body).toMatchObject({
      identifiant: 'aline',
      pin_hash_hex: 'h(111111@sel0)',
      mot_de_passe_hash_hex: 'h(initial1@sel0)',
      code_invite: '654321',
      nouveau_pin_hash_hex: `h(246810@${body.nouveau_sel_hex})`,
      nouveau_mdp_hash_hex: `h(personnel9@${body.nouveau_sel_hex})`,
    });
    expect(body.nouveau_sel_hex).toMatch(/^[0-9a-f]{32}$/);
    expect(JSON.stringify(body)).not.toMatch(/initial1"|personnel9"|"111111"|"246810"/);
    expect(sessionStorage.getItem('kovari-wifi-secondary-token')).toBe('jeton-1');
  });

  it('keeps the button disabled with a waiting text while the hashes are derived', async () => {
    let finish: () => void = () => undefined;
    const gate = new Promise<void>((ok) => (finish = ok));
    let calls = 0;
    // The first hash comes at once, the second waits for the gate.
    const slow = async (d: readonly unknown[]) => {
      if (calls++ > 0) await gate;
      return d.map(() => 'h');
    };
    const { user } = renderJoinScreen(
      { sel: { status: 200, corps: { ok: true, sel_hex: 'sel0', a_mot_de_passe: true, premier_acces: false } } },
      { derive: slow },
    );
    await user.click(screen.getByRole('tab', { name: 'Connexion directe' }));
    await user.type(screen.getByLabelText('Identifiant collaborateur *'), 'aline');
    await user.type(screen.getByLabelText('Mot de passe personnel *'), 'personnel9');
    await user.type(screen.getByLabelText('Code PIN personnel à 6 chiffres *'), '246810');
    await user.click(screen.getByRole('button', { name: "Se connecter à l'équipe" }));
    const button = await screen.findByRole('button', { name: 'Authentification sécurisée...' });
    expect(button).toBeDisabled();
    expect(screen.getByText(/1\/2 empreintes prête/)).toBeInTheDocument();
    await act(async () => finish());
    expect(await screen.findByRole('button', { name: "Se connecter à l'équipe" })).toBeEnabled();
  });
});

describe('join screen, direct login', () => {
  it('"Connexion directe" forgets the checked code, the salt and both flags', async () => {
    const { user, appels: calls } = renderJoinScreen(
      {
        rejoindre: JOIN_FIRST,
        sel: { status: 200, corps: { ok: true, sel_hex: 'sel9', a_mot_de_passe: true, premier_acces: false } },
        connexion: SIGN_IN_OK,
      },
      { invite: '654321' },
    );
    await user.click(screen.getByRole('button', { name: "Valider le code d'invitation" }));
    await screen.findByText('Premier accès — Personnalisation obligatoire');
    await user.click(screen.getByRole('tab', { name: 'Connexion directe' }));
    expect(screen.queryByText('Premier accès — Personnalisation obligatoire')).toBeNull();
    expect(screen.getByLabelText('Mot de passe personnel *')).toBeInTheDocument();
    expect(screen.getByLabelText('Identifiant collaborateur *')).not.toHaveAttribute('readonly');
    await user.type(screen.getByLabelText('Mot de passe personnel *'), 'personnel9');
    await user.type(screen.getByLabelText('Code PIN personnel à 6 chiffres *'), '246810');
    await user.click(screen.getByRole('button', { name: "Se connecter à l'équipe" }));
    await vi.waitFor(() => expect(calls.some((a) => a.route === 'connexion')).toBe(true));
    // The salt was asked again, and the code is no longer sent.
    expect(calls.map((a) => a.route)).toEqual(['rejoindre', 'sel', 'connexion']);
    expect(calls[2].args[0]).toMatchObject({ pin_hash_hex: 'h(246810@sel9)', code_invite: '' });
    await user.click(screen.getByRole('tab', { name: "Code d'invitation (15 min)" }));
    expect(screen.getByLabelText("Code d'invitation à 6 chiffres *")).toHaveValue('');
  });

  it('typing the identifier forgets the salt; a first access found by the look-up asks for the block', async () => {
    const { user, appels: calls } = renderJoinScreen({
      sel: { status: 200, corps: { ok: true, sel_hex: 'sel0', a_mot_de_passe: true, premier_acces: true } },
    });
    await user.click(screen.getByRole('tab', { name: 'Connexion directe' }));
    await user.click(screen.getByRole('button', { name: "Se connecter à l'équipe" }));
    expect(screen.getByRole('alert')).toHaveTextContent('Saisissez votre identifiant collaborateur.');
    await user.type(screen.getByLabelText('Identifiant collaborateur *'), 'Aline');
    await user.click(screen.getByRole('button', { name: "Se connecter à l'équipe" }));
    expect(screen.getByRole('alert')).toHaveTextContent('Saisissez votre code PIN à 6 chiffres.');
    await user.type(screen.getByLabelText('Code PIN personnel à 6 chiffres *'), '111111');
    await user.click(screen.getByRole('button', { name: "Se connecter à l'équipe" }));
    expect(await screen.findByRole('alert')).toHaveTextContent(
      'Premier accès détecté : définissez votre nouveau mot de passe personnel et votre nouveau PIN à 6 chiffres ci-dessous.',
    );
    expect(screen.getByText('Premier accès — Personnalisation obligatoire')).toBeInTheDocument();
    expect(calls).toEqual([{ route: 'sel', args: ['aline'] }]);
    await user.type(screen.getByLabelText('Identifiant collaborateur *'), 'x');
    await user.click(screen.getByRole('button', { name: "Enregistrer mes accès et ouvrir l'application" }));
    await vi.waitFor(() => expect(calls).toHaveLength(2));
    expect(calls[1]).toEqual({ route: 'sel', args: ['alinex'] });
  });
});
