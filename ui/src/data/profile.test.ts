import { describe, expect, it } from 'vitest';
import { appliquerPays, fusionnerProfil, profilParDefaut } from './profile';

describe('organisation profile', () => {
  it('takes the defaults for missing or mistyped fields', () => {
    const p = fusionnerProfil({
      nomOrganisme: 'Atelier',
      niveaux: 'x',
      apposerCachet: 'oui',
      villeSignature: 12,
      logoDataUrl: 'data:image/png;base64,AA',
    });
    expect(p).toEqual({ ...profilParDefaut(), nomOrganisme: 'Atelier', logoDataUrl: 'data:image/png;base64,AA' });
    expect(fusionnerProfil(null)).toEqual(profilParDefaut());
    expect(fusionnerProfil([1, 2])).toEqual(profilParDefaut());
  });

  it('gives an older profile without niveaux or signataireTitre an empty list and text', () => {
    const p = fusionnerProfil({ nomOrganisme: 'Vieux', paysCode: 'GA', devise: 'FCFA' });
    expect(p.niveaux).toEqual([]);
    expect(p.signataireTitre).toBe('');
  });

  it.each([
    ['CD', 'CDF', 'République démocratique du Congo\nDevise : CDF (CDF)'],
    ['SN', 'FCFA', 'Sénégal\nDevise : FCFA (XOF)'],
    ['CM', 'FCFA', 'Cameroun\nDevise : FCFA (XAF)'],
  ])('choosing %s sets the currency %s and replaces edited mentions', (code, devise, mentions) => {
    const p = appliquerPays({ ...profilParDefaut(), mentionsDroite: 'texte modifié' }, code);
    expect([p.paysCode, p.devise, p.mentionsDroite]).toEqual([code, devise, mentions]);
  });
});
