// The three counter documents of a repair ticket, laid out in fixed-width
// columns for a thermal printer: the deposit slip handed to the customer, the
// collection receipt, and the label taped to the appliance. Pure functions of a
// ticket record and the organisation profile; the printer bytes, the printable
// page and the PDF are all drawn from the same lines, so they agree.
import { computeFields, moduleById, type RecordValues } from '../../data/catalogue';
import { today } from '../../data/dates';
import { moneyText } from '../../data/money';
import type { OrganisationProfile } from '../../data/profile';

export type Alignment = 'left' | 'center' | 'right';

/**
 * One printed line. A text line never holds more characters than the columns
 * (half of them in double size), already wrapped and, for label/value pairs,
 * already spread over the width.
 */
export type ReceiptLine =
  | {
      type: 'texte';
      texte: string;
      align: Alignment;
      gras?: boolean;
      double?: boolean;
      /** A label and its value spread over one line: their two parts, for proportional fonts. */
      paire?: { gauche: string; droite: string };
    }
  | { type: 'regle' }
  | { type: 'espace' }
  | { type: 'qr'; donnees: string }
  | { type: 'codebarre'; donnees: string };

export type ReceiptKind = 'depot' | 'recu' | 'etiquette';

export interface ReceiptDocument {
  type: ReceiptKind;
  /** Shown as the preview's title and the PDF's title. */
  titre: string;
  numero: string;
  colonnes: number;
  lignes: ReceiptLine[];
}

export const RECEIPT_TITLES: Record<ReceiptKind, string> = {
  depot: 'Ticket de dépôt',
  recu: 'Reçu',
  etiquette: 'Étiquette',
};

const DEPOSIT_BALANCE = 'Retiré, Garanti & Soldé';

// --- wrapping -------------------------------------------------------------

/** Plain text for a printer line: no tabs, no typographic spaces or quotes. */
export function printableText(texte: string): string {
  return texte
    .normalize('NFC')
    .replace(/[\u00A0\u202F\u2009\t]/g, ' ')
    .replace(/[\u2018\u2019\u02BC]/g, "'")
    .replace(/[\u201C\u201D]/g, '"')
    .replace(/[\u2013\u2014]/g, '-')
    .replace(/\u2026/g, '...');
}

/**
 * Words wrapped into lines of at most `largeur` characters, breaking at spaces;
 * a word longer than a line is cut. Line breaks of the text are kept; empty
 * lines of the text stay empty lines.
 */
export function cut(texte: string, largeur: number): string[] {
  const largeurSure = Math.max(1, largeur);
  const lignes: string[] = [];
  for (const paragraphe of printableText(texte).split(/\r?\n/)) {
    const mots = paragraphe.split(' ').filter((m) => m !== '');
    if (mots.length === 0) {
      lignes.push('');
      continue;
    }
    let courante = '';
    for (let mot of mots) {
      while (mot.length > largeurSure) {
        if (courante) {
          lignes.push(courante);
          courante = '';
        }
        lignes.push(mot.slice(0, largeurSure));
        mot = mot.slice(largeurSure);
      }
      if (!mot) continue;
      if (!courante) courante = mot;
      else if (courante.length + 1 + mot.length <= largeurSure) courante += ` ${mot}`;
      else {
        lignes.push(courante);
        courante = mot;
      }
    }
    if (courante) lignes.push(courante);
  }
  return lignes;
}

/**
 * A label and its value on one line, the value at the right edge; when both do
 * not fit, the label's lines come first and the value's lines follow at the right.
 */
export function pair(libelle: string, valeur: string, largeur: number): string[] {
  const l = printableText(libelle).trim();
  const v = printableText(valeur).trim();
  if (l.length + 1 + v.length <= largeur) return [l + ' '.repeat(largeur - l.length - v.length) + v];
  return [...cut(l, largeur), ...cut(v, largeur).map((x) => x.padStart(largeur))];
}

// --- building blocks --------------------------------------------------------

class Lines {
  readonly lignes: ReceiptLine[] = [];
  constructor(readonly colonnes: number) {}

  texte(texte: string, align: Alignment = 'left', style: { gras?: boolean; double?: boolean } = {}): this {
    const largeur = style.double ? Math.floor(this.colonnes / 2) : this.colonnes;
    for (const t of cut(texte, largeur)) this.lignes.push({ type: 'texte', texte: t, align, ...style });
    return this;
  }

  /** Double size when the text fits in half the columns on one line, else bold. */
  grand(texte: string, align: Alignment = 'center'): this {
    const t = printableText(texte).trim();
    return t.length <= Math.floor(this.colonnes / 2)
      ? this.texte(t, align, { gras: true, double: true })
      : this.texte(t, align, { gras: true });
  }

  paire(libelle: string, valeur: string, gras = false): this {
    const lignes = pair(libelle, valeur, this.colonnes);
    const style = gras ? { gras } : {};
    if (lignes.length === 1) {
      const [gauche, droite] = [printableText(libelle).trim(), printableText(valeur).trim()];
      this.lignes.push({ type: 'texte', texte: lignes[0], align: 'left', ...style, paire: { gauche, droite } });
    } else for (const t of lignes) this.lignes.push({ type: 'texte', texte: t, align: 'left', ...style });
    return this;
  }

  /** A labelled free text: "Label :" then the text wrapped below it, or both on one line when they fit. */
  rubrique(libelle: string, valeur: string): this {
    const v = printableText(valeur).trim();
    if (!v) return this;
    const tete = `${libelle} : `;
    if (tete.length + v.length <= this.colonnes && !v.includes('\n')) return this.texte(tete + v);
    this.texte(`${libelle} :`, 'left', { gras: true });
    return this.texte(v);
  }

  regle(): this {
    this.lignes.push({ type: 'regle' });
    return this;
  }

  espace(): this {
    this.lignes.push({ type: 'espace' });
    return this;
  }

  code(type: 'qr' | 'codebarre', donnees: string): this {
    if (donnees) this.lignes.push({ type, donnees });
    return this;
  }
}

function textOfValue(value: unknown): string {
  return value === undefined || value === null ? '' : String(value).trim();
}

function header(b: Lines, profil: OrganisationProfile): void {
  b.grand(profil.nomOrganisme || 'Mon Entreprise');
  for (const n of profil.niveaux) if (n.trim()) b.texte(n, 'center');
  const ville = profil.villeSignature.trim();
  if (ville) b.texte(ville, 'center');
  b.regle();
}

/** The ticket record with its amounts computed by the catalogue's formulas. */
function computedRecord(record: RecordValues): RecordValues {
  const module1 = moduleById('module1');
  return module1 ? computeFields(module1, { ...record }) : record;
}

/** Warranty terms mentioned in the observations ("garantie 30 jours"), if any. */
export function warrantyOf(observations: string): string {
  const m = /garanti(?:e)?\s*:?\s*(\d+\s*(?:jours?|j|mois|ans?))/i.exec(observations);
  return m ? m[1].replace(/\s+/g, ' ').replace(/^(\d+) ?j$/i, '$1 jours') : '';
}

export interface ReceiptOptions {
  colonnes: number;
  conditions: string;
  /** Date printed on the receipt (JJ/MM/AAAA); today by default. */
  date?: string;
}

export function depositReceipt(
  record: RecordValues,
  profil: OrganisationProfile,
  options: ReceiptOptions,
): ReceiptDocument {
  const r = computedRecord(record);
  const numero = textOfValue(r.numero_ticket);
  const devise = profil.devise;
  const b = new Lines(options.colonnes);
  header(b, profil);
  b.texte('TICKET DE DÉPÔT', 'center', { gras: true });
  b.grand(numero || '—');
  b.espace();
  b.paire('Date de dépôt', textOfValue(r.date_depot));
  b.rubrique('Client', textOfValue(r.nom_client));
  b.rubrique('Appareil', textOfValue(r.appareil_modele));
  b.rubrique('Panne', textOfValue(r.panne_constatee));
  b.rubrique('N° série et accessoires', textOfValue(r.observations));
  b.regle();
  b.paire('Total', moneyText(r.montant_total, devise));
  b.paire('Avance reçue', moneyText(r.montant_verse, devise));
  b.paire('Solde au retrait', moneyText(r.reste_a_payer, devise), true);
  b.regle();
  b.paire('Retrait prévu le', textOfValue(r.date_retrait), true);
  if (options.conditions.trim()) {
    b.espace();
    b.texte('Conditions', 'left', { gras: true });
    b.texte(options.conditions.trim());
  }
  b.espace();
  b.code('qr', numero);
  b.code('codebarre', numero);
  b.texte('Conservez ce ticket, il vous sera demandé au retrait.', 'center');
  return { type: 'depot', titre: RECEIPT_TITLES.depot, numero, colonnes: options.colonnes, lignes: b.lignes };
}

export function pickupReceipt(
  record: RecordValues,
  profil: OrganisationProfile,
  options: ReceiptOptions,
): ReceiptDocument {
  const r = computedRecord(record);
  const numero = textOfValue(r.numero_ticket);
  const devise = profil.devise;
  const b = new Lines(options.colonnes);
  header(b, profil);
  b.texte('REÇU DE RETRAIT', 'center', { gras: true });
  b.texte(`Ticket ${numero || '—'}`, 'center', { gras: true });
  b.espace();
  b.paire('Date', options.date ?? today());
  b.paire('Déposé le', textOfValue(r.date_depot));
  b.rubrique('Client', textOfValue(r.nom_client));
  b.rubrique('Appareil', textOfValue(r.appareil_modele));
  b.regle();
  b.texte('Travaux effectués', 'left', { gras: true });
  const interventions = Number(r.quantite);
  const nombre = Number.isFinite(interventions) && interventions > 1 ? ` (${interventions} interventions)` : '';
  b.texte(`${textOfValue(r.panne_constatee) || 'Réparation'}${nombre}`);
  const observations = textOfValue(r.observations);
  if (observations) b.texte(observations);
  b.regle();
  b.paire('Total facture', moneyText(r.montant_total, devise), true);
  b.paire('Avance reçue', moneyText(r.montant_verse, devise));
  const solde = Number(r.reste_a_payer) || 0;
  if (textOfValue(r.statut) === DEPOSIT_BALANCE || solde <= 0)
    b.paire('Solde réglé au retrait', moneyText(solde, devise));
  else b.paire('Reste à payer', moneyText(solde, devise), true);
  b.paire('Mode de paiement', textOfValue(r.mode_paiement) || '—');
  const garantie = warrantyOf(observations);
  if (garantie) {
    b.regle();
    b.texte(`Garantie atelier : ${garantie} sur la panne réparée et les pièces posées, à compter du retrait.`);
  }
  b.espace();
  b.code('qr', numero);
  b.texte('Merci de votre confiance.', 'center');
  return { type: 'recu', titre: RECEIPT_TITLES.recu, numero, colonnes: options.colonnes, lignes: b.lignes };
}

export function deviceLabel(
  record: RecordValues,
  profil: OrganisationProfile,
  options: Pick<ReceiptOptions, 'colonnes'>,
): ReceiptDocument {
  const numero = textOfValue(record.numero_ticket);
  const b = new Lines(options.colonnes);
  b.grand(numero || '—');
  b.code('qr', numero);
  b.texte(textOfValue(record.nom_client) || '—', 'center', { gras: true });
  b.texte(`Déposé le ${textOfValue(record.date_depot)}`, 'center');
  const appareil = textOfValue(record.appareil_modele);
  if (appareil) b.texte(appareil, 'center');
  b.texte(profil.nomOrganisme, 'center');
  return { type: 'etiquette', titre: RECEIPT_TITLES.etiquette, numero, colonnes: options.colonnes, lignes: b.lignes };
}

export function receiptDocumentOf(
  type: ReceiptKind,
  record: RecordValues,
  profil: OrganisationProfile,
  options: ReceiptOptions,
): ReceiptDocument {
  if (type === 'depot') return depositReceipt(record, profil, options);
  if (type === 'recu') return pickupReceipt(record, profil, options);
  return deviceLabel(record, profil, options);
}

/** Printed width of a text line in columns (double size takes two per character). */
export function lineWidth(ligne: ReceiptLine): number {
  return ligne.type === 'texte' ? ligne.texte.length * (ligne.double ? 2 : 1) : 0;
}
