import { describe, expect, it } from 'vitest';
import { controlerAssistant, profilInitial } from './setup';
import { BROUILLON_INITIAL } from './setupDraft';

describe('first profile from the wizard', () => {
  it.each([
    ['untouched step 2', {}, { nomOrganisme: 'Mon Entreprise', villeSignature: 'Brazzaville', signataireFonction: 'Le Directeur', signataireNom: '' }],
    ['emptied function and city', { signataireFonction: '  ', villeSignature: '' }, { villeSignature: 'Brazzaville', signataireFonction: 'Le Responsable' }],
    ['trimmed answers', { nomOrganisme: ' Froid Plus ', signataireNom: ' Awa ' }, { nomOrganisme: 'Froid Plus', signataireNom: 'Awa' }],
    ['DR Congo', { paysCode: 'CD' }, { paysCode: 'CD', devise: 'CDF', mentionsDroite: 'République démocratique du Congo\nDevise : CDF (CDF)' }],
    ['unknown country code', { paysCode: 'FR' }, { paysCode: 'CG', devise: 'FCFA', mentionsDroite: 'République du Congo\nDevise : FCFA (XAF)' }],
  ])('%s', (_name, patch, attendu) => {
    expect(profilInitial({ ...BROUILLON_INITIAL, ...patch })).toMatchObject(attendu);
  });

  it.each([
    ['', '123456', "L'identifiant Propriétaire est obligatoire."],
    ['x', '', 'Le code PIN doit comporter exactement 6 chiffres.'],
    ['x', '1234567', 'Le code PIN doit comporter exactement 6 chiffres.'],
    ['x', '000000', null],
  ])('identifier %j, PIN %j → %s', (id, pin, message) => {
    expect(controlerAssistant(id, pin)).toBe(message);
  });
});
