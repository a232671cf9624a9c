/**
 * The countries a shop can be in, with their dialling code and currency.
 * `devise` is the ISO 4217 code; `deviseAffichee` is the label written after amounts.
 */

export interface Country {
  name: string;
  code: string;
  dialCode: string;
  currencyCode: string;
  currencyLabel: string;
}

const row = (name: string, code: string, dialCode: string, currencyCode: string, currencyLabel: string): Country =>
  Object.freeze({ name, code, dialCode, currencyCode, currencyLabel });

/** The thirteen countries, in the order the country lists show them. */
export const COUNTRIES: readonly Country[] = Object.freeze([
  row('Cameroun', 'CM', '+237', 'XAF', 'FCFA'),
  row('République centrafricaine', 'CF', '+236', 'XAF', 'FCFA'),
  row('République du Congo', 'CG', '+242', 'XAF', 'FCFA'),
  row('Gabon', 'GA', '+241', 'XAF', 'FCFA'),
  row('Tchad', 'TD', '+235', 'XAF', 'FCFA'),
  row('Bénin', 'BJ', '+229', 'XOF', 'FCFA'),
  row('Burkina Faso', 'BF', '+226', 'XOF', 'FCFA'),
  row("Côte d'Ivoire", 'CI', '+225', 'XOF', 'FCFA'),
  row('Mali', 'ML', '+223', 'XOF', 'FCFA'),
  row('Niger', 'NE', '+227', 'XOF', 'FCFA'),
  row('Sénégal', 'SN', '+221', 'XOF', 'FCFA'),
  row('Togo', 'TG', '+228', 'XOF', 'FCFA'),
  row('République démocratique du Congo', 'CD', '+243', 'CDF', 'CDF'),
]);

/** Code of the country of a new organisation profile, and of any unknown code. */
export const DEFAULT_COUNTRY_CODE = 'CG';

/** The country with this ISO code; an unknown code gives "République du Congo". */
export function countryByCode(code: unknown): Country {
  return COUNTRIES.find((c) => c.code === code) ?? (COUNTRIES.find((c) => c.code === DEFAULT_COUNTRY_CODE) as Country);
}

/** Text of a country option: "République du Congo (+242 — FCFA)". */
export function countryOptionLabel(c: Country): string {
  return `${c.name} (${c.dialCode} — ${c.currencyLabel})`;
}

/** What choosing a country changes in the organisation profile. */
export interface CountryProfileFields {
  paysCode: string;
  devise: string;
  mentionsDroite: string;
}

/** Profile fields set by choosing a country (the document header names the country and its currency). */
export function countryProfileFields(c: Country): CountryProfileFields {
  return {
    paysCode: c.code,
    devise: c.currencyLabel,
    mentionsDroite: `${c.name}\nDevise : ${c.currencyLabel} (${c.currencyCode})`,
  };
}

/** Prefill of telephone inputs: the dialling code and a space ("+242 "). */
export function phonePrefix(c: Country): string {
  return `${c.dialCode} `;
}
