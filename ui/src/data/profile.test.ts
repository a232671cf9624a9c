import { describe, expect, it } from 'vitest';
import { applyCountry, mergeProfile, defaultProfile } from './profile';

describe('organisation profile', () => {
  it('takes the defaults for missing or mistyped fields', () => {
    const p = mergeProfile({
      nomOrganisme: 'Atelier',
      niveaux: 'x',
      apposerCachet: 'oui',
      villeSignature: 12,
      logoDataUrl: 'data:image/png;base64,AA',
    });
    expect(p).toEqual({ ...defaultProfile(), nomOrganisme: 'Atelier', logoDataUrl: 'data:image/png;base64,AA' });
    expect(mergeProfile(null)).toEqual(defaultProfile());
    expect(mergeProfile([1, 2])).toEqual(defaultProfile());
  });

  it('gives an older profile without niveaux or signataireTitre an empty list and text', () => {
    const p = mergeProfile({ nomOrganisme: 'Vieux', paysCode: 'GA', devise: 'FCFA' });
    expect(p.niveaux).toEqual([]);
    expect(p.signataireTitre).toBe('');
  });

  it.each([
    ['CD', 'CDF', 'République démocratique du Congo\nDevise : CDF (CDF)'],
    ['SN', 'FCFA', 'Sénégal\nDevise : FCFA (XOF)'],
    ['CM', 'FCFA', 'Cameroun\nDevise : FCFA (XAF)'],
  ])('choosing %s sets the currency %s and replaces edited mentions', (code, currency, mentions) => {
    const p = applyCountry({ ...defaultProfile(), mentionsDroite: 'texte modifié' }, code);
    expect([p.paysCode, p.devise, p.mentionsDroite]).toEqual([code, currency, mentions]);
  });
});
