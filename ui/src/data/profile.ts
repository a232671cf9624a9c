// The organisation profile: the shop's identity on documents and on the home
// screen, stored as the `parametres` row "structure" and always merged over its
// defaults when read.
import { appendJournal, JOURNAL_ACTIONS } from './journal';
import { db, PARAM_STRUCTURE } from './db';
import { countryByCode, countryProfileFields } from './countries';

export interface ProfilOrganisme {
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

export function profilParDefaut(): ProfilOrganisme {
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

const TEXTES = [
  'nomOrganisme',
  'paysCode',
  'devise',
  'mentionsDroite',
  'villeSignature',
  'signataireTitre',
  'signataireNom',
  'signataireFonction',
] as const;
const BOOLEENS = ['afficherLogo', 'apposerSignature', 'apposerCachet'] as const;
const IMAGES = ['logoDataUrl', 'signatureDataUrl', 'cachetDataUrl'] as const;

/**
 * A stored (or received) profile merged field by field over the defaults:
 * a missing field, or one of the wrong type, takes its default.
 */
export function fusionnerProfil(stored: unknown): ProfilOrganisme {
  const profil = profilParDefaut();
  if (!stored || typeof stored !== 'object' || Array.isArray(stored)) return profil;
  const rec = stored as Record<string, unknown>;
  for (const key of TEXTES) if (typeof rec[key] === 'string') profil[key] = rec[key];
  for (const key of BOOLEENS) if (typeof rec[key] === 'boolean') profil[key] = rec[key];
  for (const key of IMAGES) if (typeof rec[key] === 'string' && rec[key] !== '') profil[key] = rec[key];
  if (Array.isArray(rec.niveaux)) profil.niveaux = rec.niveaux.filter((n): n is string => typeof n === 'string');
  // Keep members other parts may carry.
  for (const [key, value] of Object.entries(rec)) {
    if (!(key in profil) && !(IMAGES as readonly string[]).includes(key))
      (profil as unknown as Record<string, unknown>)[key] = value;
  }
  return profil;
}

/** Choosing a country sets its code, its displayed currency and rewrites the mentions. */
export function appliquerPays(profil: ProfilOrganisme, code: string): ProfilOrganisme {
  return { ...profil, ...countryProfileFields(countryByCode(code)) };
}

export async function lireProfil(): Promise<ProfilOrganisme> {
  const row = await db.parametres.get(PARAM_STRUCTURE);
  return fusionnerProfil(row?.valeur);
}

export const AVIS_PROFIL_ENREGISTRE = 'Identité et préférences documentaires enregistrées.';

/** Writes the profile and journals "MAJ_PARAMETRES" under the acting user. */
export async function ecrireProfil(profil: ProfilOrganisme, utilisateur: string | null | undefined): Promise<void> {
  await db.parametres.put({ cle: PARAM_STRUCTURE, valeur: profil });
  await appendJournal(utilisateur || 'proprietaire', JOURNAL_ACTIONS.MAJ_PARAMETRES, 'structure', profil.nomOrganisme);
}
