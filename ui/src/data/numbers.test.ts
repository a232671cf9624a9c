import { describe, expect, it } from 'vitest';
import { COUNTRIES, countryByCode, countryOptionLabel, countryProfileFields, phonePrefix } from './countries';
import { moneyText } from './money';
import { numberForDisplay, numberFromInput } from './numbers';

describe('money text', () => {
  it.each<[unknown, string | undefined, string]>([
    [1234567, undefined, '1 234 567 FCFA'],
    [-1500, undefined, '-1 500 FCFA'],
    [45000.5, undefined, '45 001 FCFA'],
    [-1500.5, undefined, '-1 500 FCFA'],
    [-0.4, undefined, '0 FCFA'],
    ['', undefined, '0 FCFA'],
    [undefined, undefined, '0 FCFA'],
    [NaN, undefined, '0 FCFA'],
    ['abc', undefined, '0 FCFA'],
    [Infinity, undefined, '0 FCFA'],
    ['2500', 'CDF', '2 500 CDF'],
    [999, 'FCFA', '999 FCFA'],
    [1000, 'FCFA', '1 000 FCFA'],
    [12345678901234568, 'FCFA', '12 345 678 901 234 568 FCFA'],
  ])('%j in %s reads %j', (value, currency, text) => {
    expect(currency === undefined ? moneyText(value) : moneyText(value, currency)).toBe(text);
  });
});

describe('number for display', () => {
  it.each<[unknown, 'entier' | 'montant' | 'texte', boolean, string]>([
    [25000, 'montant', false, '25 000'],
    [25000, 'montant', true, '25000'],
    ['25 000', 'montant', true, '25 000'],
    ['1\u00A0234\u202F567', 'montant', false, '1 234 567'],
    ['12,75', 'entier', false, '12'],
    [-1234.9, 'montant', false, '-1 234'],
    [-0.5, 'entier', false, '0'],
    ['', 'montant', false, ''],
    [undefined, 'entier', false, ''],
    [null, 'entier', true, ''],
    ['abc', 'montant', false, 'abc'],
    ['   ', 'montant', false, '   '],
    [25000, 'texte', false, '25000'],
  ])('%j (%s, focused %s) shows %j', (value, type, focused, text) => {
    expect(numberForDisplay(value, type, focused)).toBe(text);
  });
});

describe('number from input', () => {
  it.each<[string, boolean, number | '']>([
    ['25 000', false, 25000],
    ['25\u00A0000', false, 25000],
    ['12,5', false, 125],
    ['12,5', true, 12.5],
    ['12.5', false, 125],
    ['1-2', false, ''],
    ['-', false, ''],
    ['.', true, ''],
    ['-.', true, ''],
    ['', false, ''],
    ['abc', false, ''],
    ['-300', false, -300],
    ['1,2,3', true, 1.23],
    ['1.2.3', true, ''],
    ['007', false, 7],
  ])('%j (decimals %s) gives %j', (text, decimals, value) => {
    expect(numberFromInput(text, decimals)).toBe(value);
  });
});

describe('countries', () => {
  it('lists thirteen countries, Congo-Brazzaville as the default of unknown codes', () => {
    expect(COUNTRIES).toHaveLength(13);
    expect(COUNTRIES.map((c) => c.code)).toEqual([
      'CM',
      'CF',
      'CG',
      'GA',
      'TD',
      'BJ',
      'BF',
      'CI',
      'ML',
      'NE',
      'SN',
      'TG',
      'CD',
    ]);
    expect(countryByCode('SN').name).toBe('Sénégal');
    expect(countryByCode('FR')).toBe(COUNTRIES[2]);
    expect(countryByCode(undefined).code).toBe('CG');
  });

  it('describes a choice of country for the option list and the profile', () => {
    const rdc = countryByCode('CD');
    expect(countryOptionLabel(countryByCode('CG'))).toBe('République du Congo (+242 — FCFA)');
    expect(countryProfileFields(rdc)).toEqual({
      paysCode: 'CD',
      devise: 'CDF',
      mentionsDroite: 'République démocratique du Congo\nDevise : CDF (CDF)',
    });
    expect(countryProfileFields(countryByCode('CI')).mentionsDroite).toBe("Côte d'Ivoire\nDevise : FCFA (XOF)");
    expect(phonePrefix(rdc)).toBe('+243 ');
  });
});
