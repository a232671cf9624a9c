// Settings of the counter printer: paper, columns, code page, how codes are
// printed, the conditions printed on deposit slips, and the printer of the
// owner's PC. They ride in the organisation profile (member `ticketThermique`),
// so backups and the LAN snapshot carry them to every device of the shop.
import type { OrganisationProfile } from './profile';

export type PaperWidth = 58 | 80;
/** Code pages that carry French accents, then a plain-ASCII fallback. */
export type CodePage = 'cp858' | 'cp850' | 'windows1252' | 'iso8859-15' | 'ascii';

export const CODE_PAGES: readonly { valeur: CodePage; libelle: string }[] = [
  { valeur: 'cp858', libelle: 'CP858 (Europe occidentale, avec €)' },
  { valeur: 'cp850', libelle: 'CP850 (Europe occidentale)' },
  { valeur: 'windows1252', libelle: 'Windows-1252' },
  { valeur: 'iso8859-15', libelle: 'ISO 8859-15' },
  { valeur: 'ascii', libelle: 'ASCII sans accents (toute imprimante)' },
];

export interface TicketSettings {
  largeurPapier: PaperWidth;
  /**
   * 80 mm paper only: 48 columns (printers of 576 dots a line) or 42 (printers
   * of 512 dots a line, where 48 characters of the normal font do not fit).
   */
  colonnes80: 48 | 42;
  pageCode: CodePage;
  /** Print the QR code and the barcode as images, for printers without those commands. */
  codesEnImage: boolean;
  /** Printed on every deposit slip. */
  conditions: string;
  /** Name of the printer chosen on the owner's PC; empty: none chosen yet. */
  imprimante: string;
}

export const DEFAULT_CONDITIONS =
  "Présentez ce ticket pour retirer votre appareil. Tout appareil non retiré dans les 90 jours suivant l'avis de fin de réparation devient la propriété de l'atelier. Le diagnostic est dû si le devis est refusé. La garantie ne couvre que la panne réparée et les pièces posées.";

export function defaultTicketSettings(): TicketSettings {
  return {
    largeurPapier: 80,
    colonnes80: 48,
    pageCode: 'cp858',
    codesEnImage: false,
    conditions: DEFAULT_CONDITIONS,
    imprimante: '',
  };
}

const CODE_PAGE_VALUES = new Set<string>(CODE_PAGES.map((p) => p.valeur));

/** The settings of a profile merged member by member over the defaults. */
export function ticketSettings(profil: Pick<OrganisationProfile, never> & object): TicketSettings {
  const r = defaultTicketSettings();
  const stored = (profil as Record<string, unknown>).ticketThermique;
  if (!stored || typeof stored !== 'object' || Array.isArray(stored)) return r;
  const s = stored as Record<string, unknown>;
  if (s.largeurPapier === 58 || s.largeurPapier === 80) r.largeurPapier = s.largeurPapier;
  if (s.colonnes80 === 48 || s.colonnes80 === 42) r.colonnes80 = s.colonnes80;
  if (typeof s.pageCode === 'string' && CODE_PAGE_VALUES.has(s.pageCode)) r.pageCode = s.pageCode as CodePage;
  if (typeof s.codesEnImage === 'boolean') r.codesEnImage = s.codesEnImage;
  if (typeof s.conditions === 'string') r.conditions = s.conditions;
  if (typeof s.imprimante === 'string') r.imprimante = s.imprimante;
  return r;
}

export function withTicketSettings(profil: OrganisationProfile, settings: TicketSettings): OrganisationProfile {
  return { ...profil, ticketThermique: { ...settings } } as OrganisationProfile;
}

/** Characters per line of the normal font (12 dots wide): 32 on 58 mm paper, 48 or 42 on 80 mm. */
export function columnsFor(r: Pick<TicketSettings, 'largeurPapier' | 'colonnes80'>): number {
  return r.largeurPapier === 58 ? 32 : r.colonnes80;
}
