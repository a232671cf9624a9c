import { cleanup, render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { db } from '../data/db';
import { startSignedInOwner } from '../test/signedInOwner';
import App from './App';

async function openSettings() {
  render(<App />);
  await screen.findByRole('heading', { name: /^Tableau de bord/ });
  await userEvent.click(within(screen.getByRole('banner')).getByRole('button', { name: 'Paramètres' }));
  await screen.findByRole('heading', { name: 'Identité de votre entreprise et documents A4' });
}

const journal = async () =>
  (await db.journal.orderBy('horodatage').toArray()).map((e) => [e.utilisateur, e.action, e.cible, e.details]);

beforeEach(() => startSignedInOwner({ structure: { nomOrganisme: 'Atelier', paysCode: 'CG' } }));
afterEach(() => cleanup());

const PNG_1PX_BASE64 =
  'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNkYPhfDwAChwGA60e6kgAAAABJRU5ErkJggg==';

describe('settings screen', () => {
  it('edits the identity, rewrites currency and mentions with the country, saves and journals', async () => {
    await openSettings();
    expect(screen.getByLabelText('Entreprise *')).toHaveValue('Atelier');
    await userEvent.type(screen.getByLabelText('Mentions en-tête A4'), ' modifiées');
    await userEvent.selectOptions(screen.getByLabelText('Pays & devise'), 'CD');
    expect(screen.getByLabelText('Mentions en-tête A4')).toHaveValue(
      'République démocratique du Congo\nDevise : CDF (CDF)',
    );
    await userEvent.clear(screen.getByLabelText('Entreprise *'));
    await userEvent.click(screen.getByRole('button', { name: "Enregistrer l'identité" }));
    await screen.findByText('Identité et préférences documentaires enregistrées.');
    const stored = (await db.parametres.get('structure'))?.valeur as Record<string, unknown>;
    // No field is validated: an empty name is saved empty.
    expect(stored).toMatchObject({
      nomOrganisme: '',
      paysCode: 'CD',
      devise: 'CDF',
      signataireFonction: 'Le Responsable',
    });
    expect(await journal()).toEqual([['patron', 'MAJ_PARAMETRES', 'structure', '']]);
    await userEvent.click(screen.getByRole('button', { name: 'Fermer' }));
    expect(screen.queryByText('Identité et préférences documentaires enregistrées.')).toBeNull();
  });

  it('refuses an image that documents could not read and keeps the profile as it was', async () => {
    await openSettings();
    const broken = new File([new Uint8Array([137, 80, 78, 71])], 'sig.png', { type: 'image/png' });
    await userEvent.upload(screen.getByLabelText('Importer ma signature'), broken);
    await screen.findByText('Impossible de charger ce fichier image.', undefined, { timeout: 5000 });
    const stored = (await db.parametres.get('structure'))?.valeur as Record<string, unknown> | undefined;
    expect(stored?.signatureDataUrl).toBeUndefined();
    expect(stored?.apposerSignature ?? false).toBe(false);
  });

  it('imports an image as a data URL with its switch on, and "Retour au manuscrit" keeps the images', async () => {
    await openSettings();
    // A whole 1 × 1 PNG: the import checks that documents can read the image.
    const png = new File([Uint8Array.from(atob(PNG_1PX_BASE64), (c) => c.charCodeAt(0))], 'sig.png', {
      type: 'image/png',
    });
    await userEvent.upload(screen.getByLabelText('Importer ma signature'), png);
    await screen.findByText('Visuel importé et activé pour vos documents A4.');
    let stored = (await db.parametres.get('structure'))?.valeur as Record<string, unknown>;
    expect(stored.signatureDataUrl).toMatch(/^data:image\/png;base64,/);
    expect(stored.apposerSignature).toBe(true);
    expect(screen.getByRole('checkbox', { name: 'Apposer ma signature' })).toBeChecked();
    expect(screen.getByLabelText('Importer ma signature')).toHaveValue('');

    await userEvent.click(screen.getByRole('checkbox', { name: 'Afficher mon logo sur les PDF' }));
    await waitFor(async () =>
      expect(((await db.parametres.get('structure'))?.valeur as Record<string, unknown>).afficherLogo).toBe(true),
    );

    await userEvent.click(screen.getByRole('button', { name: 'Retour au manuscrit' }));
    await screen.findByText(
      'Retour au manuscrit activé : vos documents laissent un espace libre pour signature manuelle.',
    );
    stored = (await db.parametres.get('structure'))?.valeur as Record<string, unknown>;
    expect([stored.apposerSignature, stored.apposerCachet, stored.afficherLogo]).toEqual([false, false, true]);
    expect(stored.signatureDataUrl).toMatch(/^data:image\/png/);
    expect((await journal()).map((e) => e[1])).toEqual(['MAJ_PARAMETRES', 'MAJ_PARAMETRES', 'MAJ_PARAMETRES']);
  });

  it('applies and remembers the sliders, and resets to the layout defaults', async () => {
    await openSettings();
    const height = screen.getByLabelText('Hauteur (44 px)');
    // Range inputs take their value through a change event.
    const { fireEvent } = await import('@testing-library/react');
    fireEvent.change(height, { target: { value: '52' } });
    await screen.findByLabelText('Hauteur (52 px)');
    expect(document.documentElement.style.getPropertyValue('--kovari-field-height')).toBe('52px');
    const rec = JSON.parse(localStorage.getItem('kovari-form-affichage-b-2')!);
    expect(rec).toEqual({
      hauteurChampPx: 52,
      espacementLibellePx: 8,
      personnaliseParUtilisateur: false,
      versionSchema: 2,
    });
    expect(screen.getByLabelText('Exemple de libellé')).toHaveValue(
      'Saisie confortable 16 px — hauteur et espacement appliqués',
    );
    await userEvent.click(screen.getByRole('button', { name: 'Rétablir les valeurs par défaut' }));
    await screen.findByLabelText('Hauteur (44 px)');
    expect(document.documentElement.style.getPropertyValue('--kovari-label-gap')).toBe('8px');
  });

  it('generates and erases the examples with their counts', async () => {
    await openSettings();
    await userEvent.click(screen.getByRole('button', { name: 'Générer des exemples' }));
    await screen.findByText('15 exemples créés.');
    await userEvent.click(screen.getByRole('button', { name: 'Générer des exemples' }));
    await screen.findByText('0 exemples créés.');
    await userEvent.click(screen.getByRole('button', { name: 'Effacer les exemples' }));
    await screen.findByText('15 exemples supprimés (vos fiches réelles sont préservées).');
    expect((await journal()).map((e) => `${e[1]} ${e[3]}`)).toEqual([
      'GENERATION_EXEMPLES nb=15',
      'GENERATION_EXEMPLES nb=0',
      'EFFACEMENT_EXEMPLES nb=15',
    ]);
  });

  it('counts an unknown country code as the Republic of the Congo, and saves it so', async () => {
    await db.parametres.put({ cle: 'structure', valeur: { nomOrganisme: 'Atelier', paysCode: 'ZZ' } });
    await openSettings();
    const country = screen.getByLabelText<HTMLSelectElement>('Pays & devise');
    expect(country).toHaveValue('CG');
    expect(country.selectedOptions[0].textContent).toBe('République du Congo (+242 — FCFA)');
    await userEvent.click(screen.getByRole('button', { name: "Enregistrer l'identité" }));
    await screen.findByText('Identité et préférences documentaires enregistrées.');
    expect(((await db.parametres.get('structure'))?.valeur as Record<string, unknown>).paysCode).toBe('CG');
  });
});
