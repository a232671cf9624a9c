// The organisation profile: the shop's identity on documents and on the home
// screen, stored as the `parametres` row "structure" and always merged over its
// defaults when read.
import { appendJournal, JOURNAL_ACTIONS } from './journal';
import { db, PARAM_STRUCTURE } from './db';
import { countryByCode, countryProfileFields } from './countries';

export interface OrganisationProfile {
  nomOrganisme: string;
  niveaux: string[];
  paysCode: string;
  devise: string;
  mentionsDroite: string;
  villeSignature: string;
  signataireTitre: string;
  signataireNom: string;
  signataireFonction: string;
  afficherLogo: boolean;
  logoDataUrl?: string;
  apposerSignature: boolean;
  signatureDataUrl?: string;
  apposerCachet: boolean;
  cachetDataUrl?: string;
}

export function defaultProfile(): OrganisationProfile {
  return {
    nomOrganisme: 'Mon Entreprise',
    niveaux: [],
    paysCode: 'CG',
    devise: 'FCFA',
    mentionsDroite: 'République du Congo\nDevise : FCFA (XAF)',
    villeSignature: 'Brazzaville',
    signataireTitre: '',
    signataireNom: '',
    signataireFonction: 'Le Responsable',
    afficherLogo: false,
    apposerSignature: false,
    apposerCachet: false,
  };
}

const TEXT_KEYS = [
  'nomOrganisme',
  'paysCode',
  'devise',
  'mentionsDroite',
  'villeSignature',
  'signataireTitre',
  'signataireNom',
  'signataireFonction',
] as const;
const BOOLEAN_KEYS = ['afficherLogo', 'apposerSignature', 'apposerCachet'] as const;
const IMAGE_KEYS = ['logoDataUrl', 'signatureDataUrl', 'cachetDataUrl'] as const;

/**
 * A stored (or received) profile merged field by field over the defaults:
 * a missing field, or one of the wrong type, takes its default.
 */
export function mergeProfile(stored: unknown): OrganisationProfile {
  const profile = defaultProfile();
  if (!stored || typeof stored !== 'object' || Array.isArray(stored)) return profile;
  const rec = stored as Record<string, unknown>;
  for (const key of TEXT_KEYS) if (typeof rec[key] === 'string') profile[key] = rec[key];
  for (const key of BOOLEAN_KEYS) if (typeof rec[key] === 'boolean') profile[key] = rec[key];
  for (const key of IMAGE_KEYS) if (typeof rec[key] === 'string' && rec[key] !== '') profile[key] = rec[key];
  if (Array.isArray(rec.niveaux)) profile.niveaux = rec.niveaux.filter((n): n is string => typeof n === 'string');
  // Keep members other parts may carry.
  for (const [key, value] of Object.entries(rec)) {
    if (!(key in profile) && !(IMAGE_KEYS as readonly string[]).includes(key))
      (profile as unknown as Record<string, unknown>)[key] = value;
  }
  return profile;
}

/** Choosing a country sets its code, its displayed currency and rewrites the mentions. */
export function applyCountry(profile: OrganisationProfile, code: string): OrganisationProfile {
  return { ...profile, ...countryProfileFields(countryByCode(code)) };
}

export async function readProfile(): Promise<OrganisationProfile> {
  const row = await db.parametres.get(PARAM_STRUCTURE);
  return mergeProfile(row?.valeur);
}

export const PROFILE_SAVED_NOTICE = 'Identité et préférences documentaires enregistrées.';

/** Writes the profile and journals "MAJ_PARAMETRES" under the acting user. */
export async function writeProfile(profile: OrganisationProfile, user: string | null | undefined): Promise<void> {
  await db.parametres.put({ cle: PARAM_STRUCTURE, valeur: profile });
  await appendJournal(user || 'proprietaire', JOURNAL_ACTIONS.MAJ_PARAMETRES, 'structure', profile.nomOrganisme);
}
