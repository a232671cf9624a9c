import { beforeEach, describe, expect, it } from 'vitest';
import { clearAllTables, db } from '../data/db';
import { readSessionMarker } from './session';
import { checkWizard, installOwner, initialProfile } from './setup';
import { INITIAL_DRAFT, DRAFT_KEY, writeDraft } from './setupDraft';

describe('first profile from the wizard', () => {
  it.each([
    [
      'untouched step 2',
      {},
      {
        nomOrganisme: 'Mon Entreprise',
        villeSignature: 'Brazzaville',
        signataireFonction: 'Le Directeur',
        signataireNom: '',
      },
    ],
    [
      'emptied function and city',
      { signataireFonction: '  ', villeSignature: '' },
      { villeSignature: 'Brazzaville', signataireFonction: 'Le Responsable' },
    ],
    [
      'trimmed answers',
      { nomOrganisme: ' Froid Plus ', signataireNom: ' Awa ' },
      { nomOrganisme: 'Froid Plus', signataireNom: 'Awa' },
    ],
    [
      'DR Congo',
      { paysCode: 'CD' },
      { paysCode: 'CD', devise: 'CDF', mentionsDroite: 'République démocratique du Congo\nDevise : CDF (CDF)' },
    ],
    [
      'unknown country code',
      { paysCode: 'FR' },
      { paysCode: 'CG', devise: 'FCFA', mentionsDroite: 'République du Congo\nDevise : FCFA (XAF)' },
    ],
  ])('%s', (_name, patch, attendu) => {
    expect(initialProfile({ ...INITIAL_DRAFT, ...patch })).toMatchObject(attendu);
  });

  it.each([
    ['', '123456', "L'identifiant Propriétaire est obligatoire."],
    ['x', '', 'Le code PIN doit comporter exactement 6 chiffres.'],
    ['x', '1234567', 'Le code PIN doit comporter exactement 6 chiffres.'],
    ['x', '000000', null],
  ])('identifier %j, PIN %j → %s', (id, pin, message) => {
    expect(checkWizard(id, pin)).toBe(message);
  });
});

describe('storing the owner', () => {
  beforeEach(async () => {
    await clearAllTables();
    localStorage.clear();
    sessionStorage.clear();
  });

  const contenu = async () => ({
    comptes: (await db.comptes.toArray()).map((c) => [c.identifiant, c.role]),
    parametres: (await db.parametres.toArray()).map((p) => p.cle),
    journal: (await db.journal.toArray()).map((e) => [e.utilisateur, e.action, e.cible, e.details]),
  });

  it('stores nothing when the journal entry cannot be written, and a retry gives exactly one owner', async () => {
    const brouillon = { ...INITIAL_DRAFT, identifiant: 'Patron', nomOrganisme: 'Froid Plus' };
    writeDraft(brouillon);
    const refus = () => {
      throw new Error('journal plein');
    };
    db.journal.hook('creating', refus);
    try {
      await expect(installOwner(brouillon, '123456')).rejects.toThrow('journal plein');
    } finally {
      db.journal.hook('creating').unsubscribe(refus);
    }
    expect(await contenu()).toEqual({ comptes: [], parametres: [], journal: [] });
    // The wizard stays where it was: no session, the draft kept.
    expect(readSessionMarker()).toBeNull();
    expect(localStorage.getItem(DRAFT_KEY)).not.toBeNull();

    const r = await installOwner(brouillon, '123456');
    expect(r.ok).toBe(true);
    expect(await contenu()).toEqual({
      comptes: [['Patron', 'proprietaire']],
      parametres: ['structure'],
      journal: [['Patron', 'INITIALISATION', 'appareil_maitre', 'Froid Plus']],
    });
    expect(readSessionMarker()).toBe(r.ok ? r.compte.id : '');
    expect(localStorage.getItem(DRAFT_KEY)).toBeNull();
  });
});
