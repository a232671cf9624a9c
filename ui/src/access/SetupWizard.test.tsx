import { cleanup, render, screen, waitFor } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { clearAllTables, db } from '../data/db';
import { hashSecret } from './credentials';
import { verifyJournal } from '../data/journal';
import { SetupWizard } from './SetupWizard';

beforeEach(async () => {
  await clearAllTables();
  localStorage.clear();
  sessionStorage.clear();
});
afterEach(() => cleanup());

describe('owner set-up wizard', () => {
  it('starts from the initial values and offers the thirteen countries', () => {
    render(<SetupWizard onTermine={() => {}} />);
    expect(screen.getByLabelText('Identifiant du Propriétaire *')).toHaveValue('proprietaire');
    expect(screen.getByLabelText('Code PIN personnel (6 chiffres) *')).toHaveValue('');
    const pays = screen.getByLabelText<HTMLSelectElement>('Pays et devise (CFA / RDC hors ligne) *');
    expect(pays).toHaveValue('CG');
    expect(pays.options).toHaveLength(13);
    expect(pays.selectedOptions[0].textContent).toBe('République du Congo (+242 — FCFA)');
  });

  it('restores the draft (step and fields, never the PIN) and ignores a corrupt one', () => {
    localStorage.setItem(
      'kovari-assistant-draft-v1',
      JSON.stringify({
        etape: 2,
        identifiant: 'Awa',
        nomOrganisme: 'Froid Service',
        paysCode: 'SN',
        villeSignature: 42,
        signataireNom: 'Awa Diop',
        signataireFonction: 'Gérante',
        pin: '123456',
      }),
    );
    render(<SetupWizard onTermine={() => {}} />);
    expect(screen.getByLabelText('Nom de votre structure')).toHaveValue('Froid Service');
    expect(screen.getByLabelText('Ville de signature')).toHaveValue('Brazzaville');
    expect(screen.getByLabelText('Fonction du signataire')).toHaveValue('Gérante');
    cleanup();
    localStorage.setItem('kovari-assistant-draft-v1', '{pas du json');
    render(<SetupWizard onTermine={() => {}} />);
    expect(screen.getByLabelText('Identifiant du Propriétaire *')).toHaveValue('proprietaire');
  });

  it('rewrites the draft at each change and never stores the PIN', async () => {
    render(<SetupWizard onTermine={() => {}} />);
    await userEvent.type(screen.getByLabelText('Code PIN personnel (6 chiffres) *'), '987654');
    await userEvent.selectOptions(screen.getByLabelText('Pays et devise (CFA / RDC hors ligne) *'), 'CD');
    await userEvent.click(screen.getByRole('button', { name: /Configurer ma structure/ }));
    await userEvent.type(screen.getByLabelText('Nom de votre structure'), 'Atelier');
    const draft = JSON.parse(localStorage.getItem('kovari-assistant-draft-v1')!);
    expect(draft).toEqual({
      etape: 2,
      identifiant: 'proprietaire',
      nomOrganisme: 'Atelier',
      paysCode: 'CD',
      villeSignature: 'Brazzaville',
      signataireNom: '',
      signataireFonction: 'Le Directeur',
    });
    expect(localStorage.getItem('kovari-assistant-draft-v1')).not.toContain('987654');
  });

  it.each([
    ['an empty identifier', '   ', '123456', "L'identifiant Propriétaire est obligatoire."],
    ['a five-digit PIN', 'patron', '12345', 'Le code PIN doit comporter exactement 6 chiffres.'],
  ])('refuses %s and writes nothing', async (_name, identifiant, pin, message) => {
    const onTermine = vi.fn();
    render(<SetupWizard onTermine={onTermine} />);
    const champ = screen.getByLabelText('Identifiant du Propriétaire *');
    await userEvent.clear(champ);
    await userEvent.type(champ, identifiant);
    await userEvent.type(screen.getByLabelText('Code PIN personnel (6 chiffres) *'), pin);
    await userEvent.click(screen.getByRole('button', { name: 'Créer le compte et démarrer' }));
    expect(await screen.findByRole('alert')).toHaveTextContent(message);
    expect(await db.comptes.count()).toBe(0);
    expect(await db.journal.count()).toBe(0);
    expect(onTermine).not.toHaveBeenCalled();
  });

  it('creates the owner from step 1 with step 2 untouched, hashed PIN, profile, journal and marker', async () => {
    const onTermine = vi.fn();
    render(<SetupWizard onTermine={onTermine} />);
    const champ = screen.getByLabelText('Identifiant du Propriétaire *');
    await userEvent.clear(champ);
    await userEvent.type(champ, '  Patron ');
    await userEvent.type(screen.getByLabelText('Code PIN personnel (6 chiffres) *'), '000000');
    await userEvent.selectOptions(screen.getByLabelText('Pays et devise (CFA / RDC hors ligne) *'), 'SN');
    await userEvent.click(screen.getByRole('button', { name: 'Créer le compte et démarrer' }));
    await waitFor(() => expect(onTermine).toHaveBeenCalled(), { timeout: 5000 });

    const [compte] = await db.comptes.toArray();
    expect(compte).toMatchObject({
      identifiant: 'Patron',
      nom_affiche: 'Patron',
      nom_complet: 'Patron',
      role: 'proprietaire',
      actif: true,
    });
    expect(compte.sel_hex).toMatch(/^[0-9a-f]{32}$/);
    expect(compte.pin_hash_hex).toBe(await hashSecret('000000', compte.sel_hex));
    expect(compte).not.toHaveProperty('mot_de_passe_hash_hex');
    expect(JSON.stringify(compte)).not.toContain('000000"');

    const profil = (await db.parametres.get('structure'))?.valeur;
    expect(profil).toEqual({
      nomOrganisme: 'Mon Entreprise',
      niveaux: [],
      paysCode: 'SN',
      devise: 'FCFA',
      mentionsDroite: 'Sénégal\nDevise : FCFA (XOF)',
      villeSignature: 'Brazzaville',
      signataireTitre: '',
      signataireNom: '',
      signataireFonction: 'Le Directeur',
      afficherLogo: false,
      apposerSignature: false,
      apposerCachet: false,
    });
    const [entree] = await db.journal.toArray();
    expect([entree.utilisateur, entree.action, entree.cible, entree.details]).toEqual([
      'Patron',
      'INITIALISATION',
      'appareil_maitre',
      'Mon Entreprise',
    ]);
    expect(entree.hash_precedent).toBe('0'.repeat(64));
    expect(await verifyJournal()).toEqual({ intact: true, total: 1 });
    expect(sessionStorage.getItem('kovari-session-uid')).toBe(compte.id);
    expect(localStorage.getItem('kovari-assistant-draft-v1')).toBeNull();
    expect(onTermine).toHaveBeenCalledWith(compte, profil);
  });
});
