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
export function printableText(text: string): string {
  return text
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
export function cut(text: string, width: number): string[] {
  const safeWidth = Math.max(1, width);
  const rows: string[] = [];
  for (const paragraph of printableText(text).split(/\r?\n/)) {
    const words = paragraph.split(' ').filter((m) => m !== '');
    if (words.length === 0) {
      rows.push('');
      continue;
    }
    let current = '';
    for (let word of words) {
      while (word.length > safeWidth) {
        if (current) {
          rows.push(current);
          current = '';
        }
        rows.push(word.slice(0, safeWidth));
        word = word.slice(safeWidth);
      }
      if (!word) continue;
      if (!current) current = word;
      else if (current.length + 1 + word.length <= safeWidth) current += ` ${word}`;
      else {
        rows.push(current);
        current = word;
      }
    }
    if (current) rows.push(current);
  }
  return rows;
}

/**
 * A label and its value on one line, the value at the right edge; when both do
 * not fit, the label's lines come first and the value's lines follow at the right.
 */
export function pair(label: string, value: string, width: number): string[] {
  const l = printableText(label).trim();
  const v = printableText(value).trim();
  if (l.length + 1 + v.length <= width) return [l + ' '.repeat(width - l.length - v.length) + v];
  return [...cut(l, width), ...cut(v, width).map((x) => x.padStart(width))];
}

// --- building blocks --------------------------------------------------------

class Lines {
  readonly lignes: ReceiptLine[] = [];
  constructor(readonly columns: number) {}

  text(texte: string, align: Alignment = 'left', style: { gras?: boolean; double?: boolean } = {}): this {
    const width = style.double ? Math.floor(this.columns / 2) : this.columns;
    for (const t of cut(texte, width)) this.lignes.push({ type: 'texte', texte: t, align, ...style });
    return this;
  }

  /** Double size when the text fits in half the columns on one line, else bold. */
  grand(text: string, align: Alignment = 'center'): this {
    const t = printableText(text).trim();
    return t.length <= Math.floor(this.columns / 2)
      ? this.text(t, align, { gras: true, double: true })
      : this.text(t, align, { gras: true });
  }

  paire(label: string, value: string, bold = false): this {
    const rows = pair(label, value, this.columns);
    const style = bold ? { gras: bold } : {};
    if (rows.length === 1) {
      const [left, right] = [printableText(label).trim(), printableText(value).trim()];
      this.lignes.push({
        type: 'texte',
        texte: rows[0],
        align: 'left',
        ...style,
        paire: { gauche: left, droite: right },
      });
    } else for (const t of rows) this.lignes.push({ type: 'texte', texte: t, align: 'left', ...style });
    return this;
  }

  /** A labelled free text: "Label :" then the text wrapped below it, or both on one line when they fit. */
  rubrique(label: string, value: string): this {
    const v = printableText(value).trim();
    if (!v) return this;
    const head = `${label} : `;
    if (head.length + v.length <= this.columns && !v.includes('\n')) return this.text(head + v);
    this.text(`${label} :`, 'left', { gras: true });
    return this.text(v);
  }

  regle(): this {
    this.lignes.push({ type: 'regle' });
    return this;
  }

  espace(): this {
    this.lignes.push({ type: 'espace' });
    return this;
  }

  code(type: 'qr' | 'codebarre', data: string): this {
    if (data) this.lignes.push({ type, donnees: data });
    return this;
  }
}

function textOfValue(value: unknown): string {
  return value === undefined || value === null ? '' : String(value).trim();
}

function header(b: Lines, profile: OrganisationProfile): void {
  b.grand(profile.nomOrganisme || 'Mon Entreprise');
  for (const n of profile.niveaux) if (n.trim()) b.text(n, 'center');
  const city = profile.villeSignature.trim();
  if (city) b.text(city, 'center');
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
  profile: OrganisationProfile,
  options: ReceiptOptions,
): ReceiptDocument {
  const r = computedRecord(record);
  const numero = textOfValue(r.numero_ticket);
  const currency = profile.devise;
  const b = new Lines(options.colonnes);
  header(b, profile);
  b.text('TICKET DE DÉPÔT', 'center', { gras: true });
  b.grand(numero || '—');
  b.espace();
  b.paire('Date de dépôt', textOfValue(r.date_depot));
  b.rubrique('Client', textOfValue(r.nom_client));
  b.rubrique('Appareil', textOfValue(r.appareil_modele));
  b.rubrique('Panne', textOfValue(r.panne_constatee));
  b.rubrique('N° série et accessoires', textOfValue(r.observations));
  b.regle();
  b.paire('Total', moneyText(r.montant_total, currency));
  b.paire('Avance reçue', moneyText(r.montant_verse, currency));
  b.paire('Solde au retrait', moneyText(r.reste_a_payer, currency), true);
  b.regle();
  b.paire('Retrait prévu le', textOfValue(r.date_retrait), true);
  if (options.conditions.trim()) {
    b.espace();
    b.text('Conditions', 'left', { gras: true });
    b.text(options.conditions.trim());
  }
  b.espace();
  b.code('qr', numero);
  b.code('codebarre', numero);
  b.text('Conservez ce ticket, il vous sera demandé au retrait.', 'center');
  return { type: 'depot', titre: RECEIPT_TITLES.depot, numero, colonnes: options.colonnes, lignes: b.lignes };
}

export function pickupReceipt(
  record: RecordValues,
  profile: OrganisationProfile,
  options: ReceiptOptions,
): ReceiptDocument {
  const r = computedRecord(record);
  const numero = textOfValue(r.numero_ticket);
  const currency = profile.devise;
  const b = new Lines(options.colonnes);
  header(b, profile);
  b.text('REÇU DE RETRAIT', 'center', { gras: true });
  b.text(`Ticket ${numero || '—'}`, 'center', { gras: true });
  b.espace();
  b.paire('Date', options.date ?? today());
  b.paire('Déposé le', textOfValue(r.date_depot));
  b.rubrique('Client', textOfValue(r.nom_client));
  b.rubrique('Appareil', textOfValue(r.appareil_modele));
  b.regle();
  b.text('Travaux effectués', 'left', { gras: true });
  const interventions = Number(r.quantite);
  const count = Number.isFinite(interventions) && interventions > 1 ? ` (${interventions} interventions)` : '';
  b.text(`${textOfValue(r.panne_constatee) || 'Réparation'}${count}`);
  const observations = textOfValue(r.observations);
  if (observations) b.text(observations);
  b.regle();
  b.paire('Total facture', moneyText(r.montant_total, currency), true);
  b.paire('Avance reçue', moneyText(r.montant_verse, currency));
  const balance = Number(r.reste_a_payer) || 0;
  if (textOfValue(r.statut) === DEPOSIT_BALANCE || balance <= 0)
    b.paire('Solde réglé au retrait', moneyText(balance, currency));
  else b.paire('Reste à payer', moneyText(balance, currency), true);
  b.paire('Mode de paiement', textOfValue(r.mode_paiement) || '—');
  const warranty = warrantyOf(observations);
  if (warranty) {
    b.regle();
    b.text(`Garantie atelier : ${warranty} sur la panne réparée et les pièces posées, à compter du retrait.`);
  }
  b.espace();
  b.code('qr', numero);
  b.text('Merci de votre confiance.', 'center');
  return { type: 'recu', titre: RECEIPT_TITLES.recu, numero, colonnes: options.colonnes, lignes: b.lignes };
}

export function deviceLabel(
  record: RecordValues,
  profile: OrganisationProfile,
  options: Pick<ReceiptOptions, 'colonnes'>,
): ReceiptDocument {
  const numero = textOfValue(record.numero_ticket);
  const b = new Lines(options.colonnes);
  b.grand(numero || '—');
  b.code('qr', numero);
  b.text(textOfValue(record.nom_client) || '—', 'center', { gras: true });
  b.text(`Déposé le ${textOfValue(record.date_depot)}`, 'center');
  const device = textOfValue(record.appareil_modele);
  if (device) b.text(device, 'center');
  b.text(profile.nomOrganisme, 'center');
  return { type: 'etiquette', titre: RECEIPT_TITLES.etiquette, numero, colonnes: options.colonnes, lignes: b.lignes };
}

export function receiptDocumentOf(
  type: ReceiptKind,
  record: RecordValues,
  profile: OrganisationProfile,
  options: ReceiptOptions,
): ReceiptDocument {
  if (type === 'depot') return depositReceipt(record, profile, options);
  if (type === 'recu') return pickupReceipt(record, profile, options);
  return deviceLabel(record, profile, options);
}

/** Printed width of a text line in columns (double size takes two per character). */
export function lineWidth(line: ReceiptLine): number {
  return line.type === 'texte' ? line.texte.length * (line.double ? 2 : 1) : 0;
}
