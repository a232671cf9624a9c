// What the team screen keeps while the window lives: the invitation list read
// at start, the invitation shown in the block, and the form
// fields that keep their values between creations.
import { useCallback, useState } from 'react';
import { COUNTRIES, countryByCode, phonePrefix } from '../data/countries';
import { ROLE_COLLABORATEUR_PAR_DEFAUT } from '../data/roles';
import { NOM_WIFI_PAR_DEFAUT, PREFIXE_WHATSAPP_PAR_DEFAUT, type Invitation } from './team';
import { lireInvitations } from './teamStore';

export interface EtatEquipe {
  invitations: Invitation[];
  /** The last invitation generated in this window, shown in the invitation block. */
  affichee: Invitation | null;
  role: string;
  telephone: string;
  wifi: string;
}

export interface Equipe {
  etat: EtatEquipe;
  modifier: (changement: Partial<EtatEquipe>) => void;
  /** Start-up: reads the invitation list and presets the WhatsApp number for the shop's country. */
  demarrer: (paysCode: string | undefined) => Promise<void>;
  /** The shop's country changed: a number field still holding only a dialling prefix follows it. */
  suivrePays: (paysCode: string | undefined) => void;
}

const ETAT_INITIAL: EtatEquipe = {
  invitations: [],
  affichee: null,
  role: ROLE_COLLABORATEUR_PAR_DEFAUT,
  telephone: PREFIXE_WHATSAPP_PAR_DEFAUT,
  wifi: NOM_WIFI_PAR_DEFAUT,
};

/** The dialling prefix of a country and a space ("+242 "). */
export function prefixeWhatsApp(paysCode: string | undefined): string {
  return phonePrefix(countryByCode(paysCode));
}

const PREFIXES = new Set(COUNTRIES.map((c) => phonePrefix(c).trim()));

function prefixeSeul(telephone: string): boolean {
  const t = telephone.trim();
  return t === '' || PREFIXES.has(t);
}

export function useEquipe(): Equipe {
  const [etat, setEtat] = useState<EtatEquipe>(ETAT_INITIAL);
  const modifier = useCallback((changement: Partial<EtatEquipe>) => setEtat((s) => ({ ...s, ...changement })), []);
  const demarrer = useCallback(async (paysCode: string | undefined) => {
    const invitations = await lireInvitations();
    setEtat((s) => ({ ...s, invitations, telephone: prefixeWhatsApp(paysCode) }));
  }, []);
  const suivrePays = useCallback((paysCode: string | undefined) => {
    setEtat((s) => (prefixeSeul(s.telephone) ? { ...s, telephone: prefixeWhatsApp(paysCode) } : s));
  }, []);
  return { etat, modifier, demarrer, suivrePays };
}
