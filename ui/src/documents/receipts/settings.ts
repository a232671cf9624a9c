// Settings of the counter printer: paper, columns, code page, how codes are
// printed, the conditions printed on deposit slips, and the printer of the
// owner's PC. They ride in the organisation profile (member `ticketThermique`),
// so backups and the LAN snapshot carry them to every device of the shop.
import type { ProfilOrganisme } from '../../data/profile';

export type LargeurPapier = 58 | 80;
/** Code pages that carry French accents, then a plain-ASCII fallback. */
export type PageCode = 'cp858' | 'cp850' | 'cp1252' | 'iso8859-15' | 'ascii';

export const PAGES_CODE: readonly { valeur: PageCode; libelle: string }[] = [
  { valeur: 'cp858', libelle: 'CP858 (Europe occidentale, avec €)' },
  { valeur: 'cp850', libelle: 'CP850 (Europe occidentale)' },
  { valeur: 'cp1252', libelle: 'Windows-1252' },
  { valeur: 'iso8859-15', libelle: 'ISO 8859-15' },
  { valeur: 'ascii', libelle: 'ASCII sans accents (toute imprimante)' },
];

export interface ReglagesTicket {
  largeurPapier: LargeurPapier;
  /** 80 mm only: the narrower font B, 42 columns instead of 48. */
  policeB: boolean;
  pageCode: PageCode;
  /** Print the QR code and the barcode as images, for printers without those commands. */
  codesEnImage: boolean;
  /** Printed on every deposit slip. */
  conditions: string;
  /** Name of the printer chosen on the owner's PC; empty: none chosen yet. */
  imprimante: string;
}

export const CONDITIONS_PAR_DEFAUT =
  "Présentez ce ticket pour retirer votre appareil. Tout appareil non retiré dans les 90 jours suivant l'avis de fin de réparation devient la propriété de l'atelier. Le diagnostic est dû si le devis est refusé. La garantie ne couvre que la panne réparée et les pièces posées.";

export function reglagesParDefaut(): ReglagesTicket {
  return { largeurPapier: 80, policeB: false, pageCode: 'cp858', codesEnImage: false, conditions: CONDITIONS_PAR_DEFAUT, imprimante: '' };
}

const PAGES = new Set<string>(PAGES_CODE.map((p) => p.valeur));

/** The settings of a profile merged member by member over the defaults. */
export function reglagesTicket(profil: Pick<ProfilOrganisme, never> & object): ReglagesTicket {
  const r = reglagesParDefaut();
  const stored = (profil as Record<string, unknown>).ticketThermique;
  if (!stored || typeof stored !== 'object' || Array.isArray(stored)) return r;
  const s = stored as Record<string, unknown>;
  if (s.largeurPapier === 58 || s.largeurPapier === 80) r.largeurPapier = s.largeurPapier;
  if (typeof s.policeB === 'boolean') r.policeB = s.policeB;
  if (typeof s.pageCode === 'string' && PAGES.has(s.pageCode)) r.pageCode = s.pageCode as PageCode;
  if (typeof s.codesEnImage === 'boolean') r.codesEnImage = s.codesEnImage;
  if (typeof s.conditions === 'string') r.conditions = s.conditions;
  if (typeof s.imprimante === 'string') r.imprimante = s.imprimante;
  return r;
}

export function avecReglagesTicket(profil: ProfilOrganisme, reglages: ReglagesTicket): ProfilOrganisme {
  return { ...profil, ticketThermique: { ...reglages } } as ProfilOrganisme;
}

/** Characters per line: 32 on 58 mm paper, 48 on 80 mm, 42 on 80 mm in font B. */
export function colonnesPour(r: Pick<ReglagesTicket, 'largeurPapier' | 'policeB'>): number {
  if (r.largeurPapier === 58) return 32;
  return r.policeB ? 42 : 48;
}
