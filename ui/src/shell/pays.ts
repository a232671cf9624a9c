// The country table as the shell's forms show it.
import { COUNTRIES, type Country, countryByCode, countryOptionLabel, countryProfileFields } from '../data/countries';

export type Pays = Country;

export const LISTE_PAYS: readonly Pays[] = COUNTRIES;

/** The row of a code; an unknown code gives "République du Congo". */
export const paysParCode = (code: unknown): Pays => countryByCode(code);

/** "République du Congo (+242 — FCFA)". */
export const libellePays = countryOptionLabel;

/** "République du Congo", a line break, "Devise : FCFA (XAF)". */
export const mentionsPourPays = (p: Pays): string => countryProfileFields(p).mentionsDroite;
