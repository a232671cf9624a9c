// The three counter documents of a repair ticket, laid out in fixed-width
// columns for a thermal printer: the deposit slip handed to the customer, the
// collection receipt, and the label taped to the appliance. Pure functions of a
// ticket record and the organisation profile; the printer bytes, the printable
// page and the PDF are all drawn from the same lines, so they agree.
import { computeFields, moduleById, type RecordValues } from '../../data/catalogue';
import { today } from '../../data/dates';
import { moneyText } from '../../data/money';
import type { ProfilOrganisme } from '../../data/profile';

export type Alignement = 'left' | 'center' | 'right';

/**
 * One printed line. A text line never holds more characters than the columns
 * (half of them in double size), already wrapped and, for label/value pairs,
 * already spread over the width.
 */
export type TicketLigne =
  | {
      type: 'texte';
      texte: string;
      align: Alignement;
      gras?: boolean;
      double?: boolean;
      /** A label and its value spread over one line: their two parts, for proportional fonts. */
      paire?: { gauche: string; droite: string };
    }
  | { type: 'regle' }
  | { type: 'espace' }
  | { type: 'qr'; donnees: string }
  | { type: 'codebarre'; donnees: string };

export type TypeTicket = 'depot' | 'recu' | 'etiquette';

export interface TicketDocument {
  type: TypeTicket;
  /** Shown as the preview's title and the PDF's title. */
  titre: string;
  numero: string;
  colonnes: number;
  lignes: TicketLigne[];
}

export const TITRES_TICKET: Record<TypeTicket, string> = {
  depot: 'Ticket de dépôt',
  recu: 'Reçu',
  etiquette: 'Étiquette',
};

const DEPOT_SOLDE = 'Retiré, Garanti & Soldé';

// --- wrapping -------------------------------------------------------------

/** Plain text for a printer line: no tabs, no typographic spaces or quotes. */
export function texteImprimable(texte: string): string {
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
export function couper(texte: string, largeur: number): string[] {
  const largeurSure = Math.max(1, largeur);
  const lignes: string[] = [];
  for (const paragraphe of texteImprimable(texte).split(/\r?\n/)) {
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
export function paire(libelle: string, valeur: string, largeur: number): string[] {
  const l = texteImprimable(libelle).trim();
  const v = texteImprimable(valeur).trim();
  if (l.length + 1 + v.length <= largeur) return [l + ' '.repeat(largeur - l.length - v.length) + v];
  return [...couper(l, largeur), ...couper(v, largeur).map((x) => x.padStart(largeur))];
}

// --- building blocks --------------------------------------------------------

class Lignes {
  readonly lignes: TicketLigne[] = [];
  constructor(readonly colonnes: number) {}

  texte(texte: string, align: Alignement = 'left', style: { gras?: boolean; double?: boolean } = {}): this {
    const largeur = style.double ? Math.floor(this.colonnes / 2) : this.colonnes;
    for (const t of couper(texte, largeur)) this.lignes.push({ type: 'texte', texte: t, align, ...style });
    return this;
  }

  /** Double size when the text fits in half the columns on one line, else bold. */
  grand(texte: string, align: Alignement = 'center'): this {
    const t = texteImprimable(texte).trim();
    return t.length <= Math.floor(this.colonnes / 2)
      ? this.texte(t, align, { gras: true, double: true })
      : this.texte(t, align, { gras: true });
  }

  paire(libelle: string, valeur: string, gras = false): this {
    const lignes = paire(libelle, valeur, this.colonnes);
    const style = gras ? { gras } : {};
    if (lignes.length === 1) {
      const [gauche, droite] = [texteImprimable(libelle).trim(), texteImprimable(valeur).trim()];
      this.lignes.push({ type: 'texte', texte: lignes[0], align: 'left', ...style, paire: { gauche, droite } });
    } else for (const t of lignes) this.lignes.push({ type: 'texte', texte: t, align: 'left', ...style });
    return this;
  }

  /** A labelled free text: "Label :" then the text wrapped below it, or both on one line when they fit. */
  rubrique(libelle: string, valeur: string): this {
    const v = texteImprimable(valeur).trim();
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

function texteDe(value: unknown): string {
  return value === undefined || value === null ? '' : String(value).trim();
}

function entete(b: Lignes, profil: ProfilOrganisme): void {
  b.grand(profil.nomOrganisme || 'Mon Entreprise');
  for (const n of profil.niveaux) if (n.trim()) b.texte(n, 'center');
  const ville = profil.villeSignature.trim();
  if (ville) b.texte(ville, 'center');
  b.regle();
}

/** The ticket record with its amounts computed by the catalogue's formulas. */
function ficheCalculee(record: RecordValues): RecordValues {
  const module1 = moduleById('module1');
  return module1 ? computeFields(module1, { ...record }) : record;
}

/** Warranty terms mentioned in the observations ("garantie 30 jours"), if any. */
export function garantieDe(observations: string): string {
  const m = /garanti(?:e)?\s*:?\s*(\d+\s*(?:jours?|j|mois|ans?))/i.exec(observations);
  return m ? m[1].replace(/\s+/g, ' ').replace(/^(\d+) ?j$/i, '$1 jours') : '';
}

export interface OptionsTicket {
  colonnes: number;
  conditions: string;
  /** Date printed on the receipt (JJ/MM/AAAA); today by default. */
  date?: string;
}

export function ticketDepot(record: RecordValues, profil: ProfilOrganisme, options: OptionsTicket): TicketDocument {
  const r = ficheCalculee(record);
  const numero = texteDe(r.numero_ticket);
  const devise = profil.devise;
  const b = new Lignes(options.colonnes);
  entete(b, profil);
  b.texte('TICKET DE DÉPÔT', 'center', { gras: true });
  b.grand(numero || '—');
  b.espace();
  b.paire('Date de dépôt', texteDe(r.date_depot));
  b.rubrique('Client', texteDe(r.nom_client));
  b.rubrique('Appareil', texteDe(r.appareil_modele));
  b.rubrique('Panne', texteDe(r.panne_constatee));
  b.rubrique('N° série et accessoires', texteDe(r.observations));
  b.regle();
  b.paire('Total', moneyText(r.montant_total, devise));
  b.paire('Avance reçue', moneyText(r.montant_verse, devise));
  b.paire('Solde au retrait', moneyText(r.reste_a_payer, devise), true);
  b.regle();
  b.paire('Retrait prévu le', texteDe(r.date_retrait), true);
  if (options.conditions.trim()) {
    b.espace();
    b.texte('Conditions', 'left', { gras: true });
    b.texte(options.conditions.trim());
  }
  b.espace();
  b.code('qr', numero);
  b.code('codebarre', numero);
  b.texte('Conservez ce ticket, il vous sera demandé au retrait.', 'center');
  return { type: 'depot', titre: TITRES_TICKET.depot, numero, colonnes: options.colonnes, lignes: b.lignes };
}

export function recuRetrait(record: RecordValues, profil: ProfilOrganisme, options: OptionsTicket): TicketDocument {
  const r = ficheCalculee(record);
  const numero = texteDe(r.numero_ticket);
  const devise = profil.devise;
  const b = new Lignes(options.colonnes);
  entete(b, profil);
  b.texte('REÇU DE RETRAIT', 'center', { gras: true });
  b.texte(`Ticket ${numero || '—'}`, 'center', { gras: true });
  b.espace();
  b.paire('Date', options.date ?? today());
  b.paire('Déposé le', texteDe(r.date_depot));
  b.rubrique('Client', texteDe(r.nom_client));
  b.rubrique('Appareil', texteDe(r.appareil_modele));
  b.regle();
  b.texte('Travaux effectués', 'left', { gras: true });
  const interventions = Number(r.quantite);
  const nombre = Number.isFinite(interventions) && interventions > 1 ? ` (${interventions} interventions)` : '';
  b.texte(`${texteDe(r.panne_constatee) || 'Réparation'}${nombre}`);
  const observations = texteDe(r.observations);
  if (observations) b.texte(observations);
  b.regle();
  b.paire('Total facture', moneyText(r.montant_total, devise), true);
  b.paire('Avance reçue', moneyText(r.montant_verse, devise));
  const solde = Number(r.reste_a_payer) || 0;
  if (texteDe(r.statut) === DEPOT_SOLDE || solde <= 0) b.paire('Solde réglé au retrait', moneyText(solde, devise));
  else b.paire('Reste à payer', moneyText(solde, devise), true);
  b.paire('Mode de paiement', texteDe(r.mode_paiement) || '—');
  const garantie = garantieDe(observations);
  if (garantie) {
    b.regle();
    b.texte(`Garantie atelier : ${garantie} sur la panne réparée et les pièces posées, à compter du retrait.`);
  }
  b.espace();
  b.code('qr', numero);
  b.texte('Merci de votre confiance.', 'center');
  return { type: 'recu', titre: TITRES_TICKET.recu, numero, colonnes: options.colonnes, lignes: b.lignes };
}

export function etiquetteAppareil(
  record: RecordValues,
  profil: ProfilOrganisme,
  options: Pick<OptionsTicket, 'colonnes'>,
): TicketDocument {
  const numero = texteDe(record.numero_ticket);
  const b = new Lignes(options.colonnes);
  b.grand(numero || '—');
  b.code('qr', numero);
  b.texte(texteDe(record.nom_client) || '—', 'center', { gras: true });
  b.texte(`Déposé le ${texteDe(record.date_depot)}`, 'center');
  const appareil = texteDe(record.appareil_modele);
  if (appareil) b.texte(appareil, 'center');
  b.texte(profil.nomOrganisme, 'center');
  return { type: 'etiquette', titre: TITRES_TICKET.etiquette, numero, colonnes: options.colonnes, lignes: b.lignes };
}

export function ticketDocument(
  type: TypeTicket,
  record: RecordValues,
  profil: ProfilOrganisme,
  options: OptionsTicket,
): TicketDocument {
  if (type === 'depot') return ticketDepot(record, profil, options);
  if (type === 'recu') return recuRetrait(record, profil, options);
  return etiquetteAppareil(record, profil, options);
}

/** Printed width of a text line in columns (double size takes two per character). */
export function largeurLigne(ligne: TicketLigne): number {
  return ligne.type === 'texte' ? ligne.texte.length * (ligne.double ? 2 : 1) : 0;
}
