// The owner set-up wizard's draft, kept in the key-value store so a half-filled
// wizard comes back after a restart. The PIN is never part of it.
import { type KeyValueStore, localStore, readJson, writeJson } from '../data/storage';

export const DRAFT_KEY = 'kovari-assistant-draft-v1';

export interface WizardDraft {
  etape: 1 | 2;
  identifiant: string;
  nomOrganisme: string;
  paysCode: string;
  villeSignature: string;
  signataireNom: string;
  signataireFonction: string;
}

export const INITIAL_DRAFT: Readonly<WizardDraft> = Object.freeze({
  etape: 1,
  identifiant: 'proprietaire',
  nomOrganisme: '',
  paysCode: 'CG',
  villeSignature: 'Brazzaville',
  signataireNom: '',
  signataireFonction: 'Le Directeur',
});

const TEXT_FIELDS = [
  'identifiant',
  'nomOrganisme',
  'paysCode',
  'villeSignature',
  'signataireNom',
  'signataireFonction',
] as const;

/** The stored draft over the initial values; each field is taken only when it has the right type. */
export function readDraft(store: KeyValueStore = localStore): WizardDraft {
  const draft: WizardDraft = { ...INITIAL_DRAFT };
  const stored = readJson(store, DRAFT_KEY);
  if (!stored || typeof stored !== 'object' || Array.isArray(stored)) return draft;
  const rec = stored as Record<string, unknown>;
  if (rec.etape === 1 || rec.etape === 2) draft.etape = rec.etape;
  for (const key of TEXT_FIELDS) {
    const value = rec[key];
    if (typeof value === 'string') draft[key] = value;
  }
  return draft;
}

export function writeDraft(draft: WizardDraft, store: KeyValueStore = localStore): void {
  const { etape, identifiant, nomOrganisme, paysCode, villeSignature, signataireNom, signataireFonction } = draft;
  // Only the named fields are written, so nothing else (a PIN) can slip in.
  writeJson(store, DRAFT_KEY, {
    etape,
    identifiant,
    nomOrganisme,
    paysCode,
    villeSignature,
    signataireNom,
    signataireFonction,
  });
}

export function clearDraft(store: KeyValueStore = localStore): void {
  store.removeItem(DRAFT_KEY);
}
