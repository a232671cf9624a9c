// What the team screen keeps while the window lives: the invitation list read
// at start, the invitation shown in the block, and the form
// fields that keep their values between creations.
import { useCallback, useState } from 'react';
import { COUNTRIES, countryByCode, phonePrefix } from '../data/countries';
import { DEFAULT_COLLABORATOR_ROLE } from '../data/roles';
import { DEFAULT_WIFI_NAME, DEFAULT_WHATSAPP_PREFIX, type Invitation } from './team';
import { readInvitations } from './teamStore';

export interface TeamState {
  invitations: Invitation[];
  /** The last invitation generated in this window, shown in the invitation block. */
  affichee: Invitation | null;
  role: string;
  telephone: string;
  wifi: string;
}

export interface Team {
  etat: TeamState;
  modifier: (changement: Partial<TeamState>) => void;
  /** Start-up: reads the invitation list and presets the WhatsApp number for the shop's country. */
  demarrer: (paysCode: string | undefined) => Promise<void>;
  /** The shop's country changed: a number field still holding only a dialling prefix follows it. */
  suivrePays: (paysCode: string | undefined) => void;
}

const INITIAL_STATE: TeamState = {
  invitations: [],
  affichee: null,
  role: DEFAULT_COLLABORATOR_ROLE,
  telephone: DEFAULT_WHATSAPP_PREFIX,
  wifi: DEFAULT_WIFI_NAME,
};

/** The dialling prefix of a country and a space ("+242 "). */
export function whatsAppPrefix(paysCode: string | undefined): string {
  return phonePrefix(countryByCode(paysCode));
}

const PREFIXES = new Set(COUNTRIES.map((c) => phonePrefix(c).trim()));

function prefixOnly(telephone: string): boolean {
  const t = telephone.trim();
  return t === '' || PREFIXES.has(t);
}

export function useTeam(): Team {
  const [etat, setEtat] = useState<TeamState>(INITIAL_STATE);
  const modifier = useCallback((changement: Partial<TeamState>) => setEtat((s) => ({ ...s, ...changement })), []);
  const demarrer = useCallback(async (paysCode: string | undefined) => {
    const invitations = await readInvitations();
    setEtat((s) => ({ ...s, invitations, telephone: whatsAppPrefix(paysCode) }));
  }, []);
  const suivrePays = useCallback((paysCode: string | undefined) => {
    setEtat((s) => (prefixOnly(s.telephone) ? { ...s, telephone: whatsAppPrefix(paysCode) } : s));
  }, []);
  return { etat, modifier, demarrer, suivrePays };
}
