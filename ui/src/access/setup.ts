// Owner set-up: checks the wizard's answers, builds the first organisation
// profile and the owner's account, and stores them with their journal entry.
import { randomUuid } from '../data/crypto';
import { db, PARAM_STRUCTURE } from '../data/db';
import { countryByCode, countryProfileFields } from '../data/countries';
import type { OrganisationProfile } from '../data/profile';
import { type Account, hashSecret, newSalt } from './credentials';
import { appendJournal, JOURNAL_ACTIONS } from '../data/journal';
import { isPinComplete } from './lock';
import { writeSessionMarker } from './session';
import { type WizardDraft, clearDraft } from './setupDraft';

export const MSG_IDENTIFIER_REQUIRED = "L'identifiant Propriétaire est obligatoire.";
export const MSG_PIN_SIX_DIGITS = 'Le code PIN doit comporter exactement 6 chiffres.';

/** The refusal message of the wizard's answers, or null when they are acceptable. */
export function checkWizard(identifiant: string, pin: string): string | null {
  if (identifiant.trim() === '') return MSG_IDENTIFIER_REQUIRED;
  if (!isPinComplete(pin)) return MSG_PIN_SIX_DIGITS;
  return null;
}

/** The first profile from the wizard's answers. */
export function initialProfile(b: WizardDraft): OrganisationProfile {
  const pays = countryByCode(b.paysCode);
  return {
    nomOrganisme: b.nomOrganisme.trim() || 'Mon Entreprise',
    niveaux: [],
    paysCode: pays.code,
    devise: pays.currencyLabel,
    mentionsDroite: countryProfileFields(pays).mentionsDroite,
    villeSignature: b.villeSignature.trim() || 'Brazzaville',
    signataireTitre: '',
    signataireNom: b.signataireNom.trim(),
    signataireFonction: b.signataireFonction.trim() || 'Le Responsable',
    afficherLogo: false,
    apposerSignature: false,
    apposerCachet: false,
  };
}

/** The owner's account; the PIN is only ever kept as its secret hash. */
export async function ownerAccount(
  identifiantSaisi: string,
  pin: string,
  profil: OrganisationProfile,
  maintenant: Date = new Date(),
): Promise<Account> {
  const identifiant = identifiantSaisi.trim();
  const sel = newSalt();
  return {
    id: randomUuid(),
    identifiant,
    nom_affiche: identifiant,
    nom_complet: profil.signataireNom !== '' ? profil.signataireNom : identifiant,
    role: 'proprietaire',
    sel_hex: sel,
    pin_hash_hex: await hashSecret(pin, sel),
    actif: true,
    cree_le: maintenant.toISOString(),
  };
}

export type SetupResult = { ok: true; compte: Account; profil: OrganisationProfile } | { ok: false; message: string };

/**
 * Submits the wizard: refuses bad answers without writing anything; otherwise
 * stores the account, then the profile, and journals "INITIALISATION", all in
 * one transaction (a failure leaves none of them, so a retry cannot make a
 * second owner); then writes the session marker and removes the draft.
 */
export async function installOwner(brouillon: WizardDraft, pin: string): Promise<SetupResult> {
  const refus = checkWizard(brouillon.identifiant, pin);
  if (refus) return { ok: false, message: refus };
  const profil = initialProfile(brouillon);
  // The PIN is derived before the transaction: awaiting anything but the store inside it would end it.
  const compte = await ownerAccount(brouillon.identifiant, pin, profil);
  await db.transaction('rw', [db.comptes, db.parametres, db.journal], async () => {
    await db.comptes.put(compte);
    await db.parametres.put({ cle: PARAM_STRUCTURE, valeur: profil });
    await appendJournal(compte.identifiant, JOURNAL_ACTIONS.INITIALISATION, 'appareil_maitre', profil.nomOrganisme);
  });
  writeSessionMarker(compte.id);
  clearDraft();
  return { ok: true, compte, profil };
}
