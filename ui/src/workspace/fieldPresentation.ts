/**
 * How each field of a module is presented in the record form: short label,
 * placeholder, hint, tooltip, an estimated label width and whether the field
 * may share a row in a narrow window. Everything is derived from the field's
 * key, label and type, so that no module needs a form of its own.
 */
import type { FieldDefinition } from '../data/catalogue';
import { DEFAULT_CURRENCY_LABEL } from '../data/money';

export interface FieldPresentation {
  readonly key: string;
  /** The label as shown above the input (with " (FCFA)" for a money field). */
  readonly shortLabel: string;
  /** The short label before the currency is appended. */
  readonly shortLabelWithoutCurrency: string;
  /** The catalogue's label, trimmed. */
  readonly fullLabel: string;
  readonly placeholder: string;
  readonly hint: string;
  /** "{full label} — {hint}". */
  readonly tooltip: string;
  /** Estimated width of the label (with " *" when required), in em. */
  readonly widthEm: number;
  /** May share a row with another half-column field in a narrow window. */
  readonly halfColumn: boolean;
  /** Amount in the display currency. */
  readonly isAmount: boolean;
}

const CURRENCY_WORD = /(?<![A-Za-z0-9_])(?:FCFA|XAF|XOF|CDF|F CFA)(?![A-Za-z0-9_])/;
const PARENTHESISED_CURRENCY = /\s*\((?:FCFA|XAF|XOF|CDF|USD|EUR|F CFA)\)\s*/gi;
const PARENTHESISED_MENTIONING_CURRENCY = /\([^()]*(?:FCFA|XAF|XOF|CDF)[^()]*\)/gi;

/** Letters that the label rules accept with or without their accents. */
const ACCENT_CLASSES: Record<string, string> = {
  a: 'aàâä',
  c: 'cç',
  e: 'eéèêë',
  i: 'iîï',
  o: 'oôö',
  u: 'uùûü',
};
const BASE_LETTER: Record<string, string> = {};
for (const [base, all] of Object.entries(ACCENT_CLASSES)) for (const ch of all) BASE_LETTER[ch] = base;

/** A regular-expression source matching the text with accents ignored (case is ignored by the flags). */
function accentInsensitive(text: string): string {
  let out = '';
  for (const ch of text) {
    const base = BASE_LETTER[ch.toLowerCase()];
    if (base) out += `[${ACCENT_CLASSES[base]}]`;
    else if (ch === "'") out += "['’]";
    else out += ch.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
  }
  return out;
}

/** A word starts only after a character that is not an ASCII letter, digit or underscore. */
const WORD_START = '(?<![A-Za-z0-9_])';

function rule(alternatives: string[], replacement: string, wholeWord = false): [RegExp, string] {
  const body = alternatives.map(accentInsensitive).join('|');
  const end = wholeWord ? '(?![A-Za-z0-9_À-ÿ])' : '';
  return [new RegExp(`${WORD_START}(?:${body})${end}`, 'giu'), replacement];
}

const REMOVED_WORDS = [
  'calculé',
  'calculée',
  'concerné',
  'concernée',
  'concernés',
  'concernées',
  'officiel',
  'officielle',
  'constaté',
  'constatée',
  'constatés',
  'constatées',
  'enregistré',
  'enregistrée',
  'enregistrés',
  'enregistrées',
];

/** The label rewrite list, applied in order, each to every occurrence. */
const REWRITES: [RegExp, string][] = [
  [PARENTHESISED_MENTIONING_CURRENCY, ''],
  [/\([^()]*\)/g, ''],
  rule(["Numéro d'", 'Numéro de la ', 'Numéro du ', 'Numéro de ', 'Numéro '], 'N° '),
  rule(["Date d'expiration de l'", "Date d'expiration de la ", "Date d'expiration du ", "Date d'expiration "], 'Fin '),
  rule(['Date de mise en '], 'Date '),
  rule(['Date prévue de '], 'Date '),
  rule(['Montant total '], 'Total '),
  rule(['Montant restant à '], 'Reste à '),
  rule(['Montant du ', 'Montant de la ', 'Montant des '], ''),
  rule(['Quantité totale '], 'Qté '),
  rule(['Nombre total de ', 'Nombre de '], 'Nb '),
  rule(['Référence du ', 'Référence de la ', "Référence d'", 'Référence '], 'Réf. '),
  rule(['récapitulative ', 'réelle du ', 'actuellement '], ''),
  rule(['déductibles admises'], 'déductibles'),
  rule(REMOVED_WORDS, '', true),
  [/ {2,}/g, ' '],
];

const FINAL_STOP_WORDS = new Set(['de', 'du', 'des', 'la', 'le', 'les', "d'", "l'", 'et', 'ou', 'en', 'à', 'pour']);

function upperFirst(text: string): string {
  return text.length ? text[0].toUpperCase() + text.slice(1) : text;
}

/** The short label of a field, before any currency is appended. */
export function shortenLabel(baseLabel: string): string {
  let text = baseLabel;
  for (const [pattern, replacement] of REWRITES) text = text.replace(pattern, replacement);
  text = text.trim();
  if (text.length > 24) {
    const cut = text.search(/[,;:]/);
    if (cut >= 0) text = text.slice(0, cut);
  }
  text = upperFirst(text.trim());
  if (text.length > 22) {
    let kept = '';
    for (const word of text.split(/\s+/)) {
      const next = kept ? `${kept} ${word}` : word;
      if (next.length > 22 && kept.length >= 6) break;
      kept = next;
    }
    if (kept.length >= 5) {
      const words = kept.split(' ');
      if (words.length > 1 && FINAL_STOP_WORDS.has(words[words.length - 1].toLowerCase().replace('’', "'"))) {
        words.pop();
      }
      text = words.join(' ');
    }
  }
  return text.trim() || baseLabel;
}

const FORM_MONEY_KEY_PARTS = ['montant', 'solde', 'total', 'part_', 'reste', 'arriere', 'avance', 'cout', 'prix'];
const FORM_NOT_MONEY_KEY_PARTS = ['moyenne', 'pct', 'pourcent'];

/** Width of one character of a label, in em. */
function charWidth(ch: string): number {
  if ('MW@#%'.includes(ch)) return 0.92;
  if (/[A-ZÀÂÄÇÉÈÊËÎÏÔÖÙÛÜ]/.test(ch)) return 0.68;
  if (ch === 'm' || ch === 'w') return 0.78;
  if ("ilI1!.,;:'’|()[] ".includes(ch)) return 0.32;
  if ('frtj-/'.includes(ch)) return 0.42;
  return 0.56;
}

/** Estimated width of a text in em, rounded to two decimals. */
export function estimateWidthEm(text: string): number {
  let total = 0;
  for (const ch of text) total += charWidth(ch);
  return Math.round(total * 100) / 100;
}

export interface PresentationOptions {
  /** Currency label of the shop ("FCFA" or "CDF"). */
  currency?: string;
  /** Dialling code of the shop's country ("+242"), for telephone placeholders. */
  dialCode?: string;
}

/** True for the keys of telephone inputs. */
export function isPhoneKey(key: string): boolean {
  const k = key.toLowerCase();
  return k.includes('telephone') || k.includes('tel') || k.includes('whatsapp');
}

/** The presentation of one field for the display currency. */
export function presentField(field: FieldDefinition, options: PresentationOptions = {}): FieldPresentation {
  const currency = options.currency || DEFAULT_CURRENCY_LABEL;
  const full = (field.libelle ?? '').trim() || field.cle;
  const paren = /\(([^()]*)\)/.exec(full)?.[1]?.trim() ?? '';
  const currencyMark = CURRENCY_WORD.test(full);
  const base = full.replace(PARENTHESISED_CURRENCY, ' ').trim();
  const beforeCurrency = shortenLabel(base);

  const key = field.cle.toLowerCase();
  const isAmount =
    field.type === 'montant' ||
    (field.type === 'calcule' &&
      (currencyMark || FORM_MONEY_KEY_PARTS.some((p) => key.includes(p))) &&
      !FORM_NOT_MONEY_KEY_PARTS.some((p) => key.includes(p)));

  let short = beforeCurrency
    .replace(new RegExp(`\\(${currency.replace(/[.*+?^${}()|[\]\\]/g, '\\$&')}\\)`, 'g'), '')
    .replace(PARENTHESISED_CURRENCY, ' ')
    .replace(PARENTHESISED_MENTIONING_CURRENCY, '')
    .replace(/ {2,}/g, ' ')
    .trim();
  if (isAmount) short = `${short} (${currency})`;

  const widthEm = estimateWidthEm(field.obligatoire ? `${short} *` : short);
  const halfType =
    ['date', 'montant', 'entier', 'calcule', 'statut'].includes(field.type) ||
    (field.type === 'select' && (field.options ?? []).every((o) => o.length <= 20)) ||
    (field.type === 'texte' && field.court);
  const halfColumn = widthEm <= 8.6 && field.type !== 'textarea' && halfType;

  const lowered = beforeCurrency.toLowerCase();
  let placeholder: string;
  if (field.type === 'montant') placeholder = 'Ex. 25 000';
  else if (field.type === 'entier') placeholder = 'Ex. 1';
  else if (isPhoneKey(field.cle)) placeholder = `Ex. ${options.dialCode || '+242'} 06 123 45 67`;
  else if (field.type === 'textarea') placeholder = 'Précisions ou notes (facultatif)';
  else placeholder = `Saisir ${lowered}`;

  let hint: string;
  if (paren && !['fcfa', 'xaf', 'xof', 'cdf', 'auto'].includes(paren.toLowerCase())) hint = upperFirst(paren);
  else if (field.type === 'montant') hint = 'Chiffres uniquement (espaces auto)';
  else if (field.type === 'calcule') hint = 'Calcul automatique en temps réel';
  else if (field.type === 'select' || field.type === 'statut') hint = 'Choisir une option';
  else if (field.type === 'textarea') hint = 'Notes facultatives';
  else hint = `Renseigner : ${lowered}`;

  return {
    key: field.cle,
    shortLabel: short,
    shortLabelWithoutCurrency: beforeCurrency,
    fullLabel: full,
    placeholder,
    hint,
    tooltip: `${full} — ${hint}`,
    widthEm,
    halfColumn,
    isAmount,
  };
}

// ---------------------------------------------------------------------------
// Width profiles and rows

export type WidthProfile = 'pleine_largeur' | 'etendu' | 'genereux' | 'modere' | 'compact';

export const PROFILE_WEIGHT: Readonly<Record<WidthProfile, number>> = {
  pleine_largeur: 100,
  etendu: 40,
  genereux: 30,
  modere: 20,
  compact: 10,
};

const LONG_TEXT_KEYS = [
  'observation',
  'commentaire',
  'remarque',
  'notelong',
  'note_long',
  'noteslong',
  'notes_long',
  'descriptionlong',
  'description_long',
  'protocole',
  'programmedetail',
  'programme_detail',
  'consignes',
  'bibliographie',
];
const COMPACT_KEYS = new Set([
  'age',
  'coefficient',
  'coef',
  'credit',
  'credits',
  'credit_ects',
  'credits_ects',
  'credit_valides',
  'credits_valides',
  'seuil',
  'seuil_alerte',
  'seuil_mini',
  'quantite',
  'quantite_stock',
  'qte',
  'effectif',
  'effectif_presents',
  'nouveaux_visiteurs',
  'taille_foyer',
  'duree',
  'duree_jours',
  'duree_minutes',
  'heures',
  'heures_prevues',
  'temps_compose',
  'note',
  'note_obtenue',
  'note_visee',
  'taux',
  'pourcent',
  'pourcentage',
  'rang',
  'etage',
  'places',
  'chambres',
  'pax',
  'score',
  'code_postal',
  'cp',
]);
const AMOUNT_LIKE_KEYS = [
  'kilometr',
  'compteur',
  'annee',
  'surface',
  'superficie',
  'montant',
  'prix',
  'cout',
  'valeur',
  'budget',
  'solde',
  'reste',
  'verse',
  'attendu',
  'salaire',
  'loyer',
  'taxe',
];
const PERSON_SUBJECT_KEYS = [
  'nom_complet',
  'nom_prenom',
  'client_nom',
  'patient_nom',
  'conducteur_nom',
  'nom_patient',
  'nom_client',
  'nom_fidele',
  'nom_organisme',
  'nom_structure',
  'signataire_nom',
  'chauffeur',
  'beneficiaire',
  'employe',
  'salarie',
  'fidele',
  'responsable',
  'prescripteur',
  'enseignant',
  'designation',
  'intitule',
  'libelle',
  'motif',
  'sujet',
  'theme',
  'objet',
  'formation',
  'matiere',
  'medicament',
  'article',
  'prestation',
  'evenement',
  'email',
  'courriel',
];
const PLACE_ORG_KEYS = [
  'adresse',
  'rue',
  'avenue',
  'boulevard',
  'voie',
  'lieu',
  'emplacement',
  'etablissement',
  'universite',
  'centre',
  'organisme',
  'prestataire',
  'fournisseur',
  'grossiste',
  'bailleur',
  'compagnie',
  'hotel',
  'destination',
  'consulat',
  'departement',
  'ministere',
  'classe_therapeutique',
  'categorie',
  'rubrique',
  'poste',
  'volet',
  'bloc',
  'service',
  'guichet',
  'chapitre',
  'procedure',
  'itineraire',
  'trajet',
  'bien',
  'logement',
  'immeuble',
  'fonction',
  'signataire_fonction',
  'mutuelle',
  'entite',
];
const MODERATE_KEYS = [
  'ville',
  'commune',
  'localite',
  'quartier',
  'cellule',
  'pays',
  'zone',
  'telephone',
  'tel',
  'whatsapp',
  'date',
  'statut',
  'etat',
  'mode_',
  'sens',
  'type_',
  'session',
  'serie',
  'niveau',
  'salle',
  'amphi',
  'rayon',
  'creneau',
  'plaque',
  'immatriculation',
  'lot',
  'code',
  'ref',
  'reference',
  'numero',
  'num',
  'matricule',
  'civilite',
  'sexe',
  'genre',
  'pin',
  'identifiant',
  'kilometr',
  'surface',
  'superficie',
];

const has = (text: string, parts: readonly string[]) => parts.some((p) => text.includes(p));

/** The width profile of a field, by the first rule that applies. */
export function widthProfile(field: FieldDefinition): WidthProfile {
  const k = field.cle.toLowerCase();
  const label = (field.libelle ?? '').toLowerCase();
  if (field.type === 'textarea' || has(k, LONG_TEXT_KEYS)) return 'pleine_largeur';
  if (
    COMPACT_KEYS.has(k) ||
    /^(?:nb_|nombre_)[a-z0-9_]+$/.test(k) ||
    /(?<![\p{L}\p{N}_])age(?![\p{L}\p{N}_])/u.test(label)
  ) {
    return 'compact';
  }
  if (field.type === 'entier' && !has(k, AMOUNT_LIKE_KEYS)) return 'compact';
  if (['date', 'montant', 'calcule', 'statut'].includes(field.type)) return 'modere';
  if (/^(?:code|ref|reference|numero|num|matricule)(?:_|$)/.test(k)) return 'modere';
  if (field.type === 'select') {
    return (field.options ?? []).some((o) => o.length > 24) || has(k, PLACE_ORG_KEYS) ? 'genereux' : 'modere';
  }
  if (has(k, PERSON_SUBJECT_KEYS) || label.includes('nom complet')) return 'etendu';
  if (has(k, PLACE_ORG_KEYS) || label.includes('adresse')) return 'genereux';
  if (has(k, MODERATE_KEYS) || ['ville', 'commune', 'localité', 'téléphone'].some((w) => label.includes(w))) {
    return 'modere';
  }
  return field.court ? 'modere' : 'genereux';
}

export interface PackedField {
  readonly key: string;
  readonly profile: WidthProfile;
  /** Share of the form width, in percent. */
  readonly percent: number;
}

interface Slot {
  key: string;
  profile: WidthProfile;
  weight: number;
}

const rowWeight = (row: readonly Slot[]) => row.reduce((s, f) => s + f.weight, 0);
const isFullRow = (row: readonly Slot[]) => row.length === 1 && row[0].profile === 'pleine_largeur';

/**
 * Percentages of one row: the weights when they sum to 100, otherwise shares
 * of 100 in proportion to the weights, rounded down (at least 10), with the
 * remainder handed out by largest fraction, then weight, then position.
 */
export function rowPercentages(weights: readonly number[]): number[] {
  if (weights.length === 1) return [100];
  const total = weights.reduce((s, w) => s + w, 0);
  if (total === 100) return [...weights];
  const exact = weights.map((w) => (total > 0 ? (w * 100) / total : 100 / weights.length));
  const pct = exact.map((e) => Math.max(10, Math.floor(e)));
  let diff = 100 - pct.reduce((s, p) => s + p, 0);
  if (diff > 0) {
    const order = weights
      .map((_, i) => i)
      .sort(
        (a, b) =>
          exact[b] - Math.floor(exact[b]) - (exact[a] - Math.floor(exact[a])) || weights[b] - weights[a] || a - b,
      );
    for (let n = 0; diff > 0; n++, diff--) pct[order[n % order.length]]++;
  } else {
    for (let pass = 0; pass < 4 && diff < 0; pass++) {
      const order = pct.map((_, i) => i).sort((a, b) => pct[b] - pct[a] || a - b);
      for (const i of order) {
        if (diff >= 0) break;
        if (pct[i] > 10) {
          pct[i]--;
          diff++;
        }
      }
    }
  }
  return pct;
}

/** Rows of the form for windows from 768 px wide. */
export function packRows(fields: readonly FieldDefinition[]): PackedField[][] {
  const rows: Slot[][] = [];
  let current: Slot[] = [];
  for (const f of fields) {
    const profile = widthProfile(f);
    const slot = { key: f.cle, profile, weight: PROFILE_WEIGHT[profile] };
    if (profile === 'pleine_largeur') {
      if (current.length) rows.push(current);
      rows.push([slot]);
      current = [];
      continue;
    }
    if (current.length && (rowWeight(current) + slot.weight > 100 || current.length >= 4)) {
      rows.push(current);
      current = [];
    }
    current.push(slot);
  }
  if (current.length) rows.push(current);

  // A lone light field joins the row above, or takes that row's last field as company.
  for (let i = 1; i < rows.length;) {
    const row = rows[i];
    const prev = rows[i - 1];
    if (row.length === 1 && row[0].weight <= 30 && !isFullRow(prev)) {
      if (prev.length < 4 && rowWeight(prev) + row[0].weight <= 115) {
        prev.push(row[0]);
        rows.splice(i, 1);
        continue;
      }
      if (prev.length >= 2) row.unshift(prev.pop()!);
    }
    i++;
  }

  return rows.map((row) => {
    const pct = rowPercentages(row.map((s) => s.weight));
    return row.map((s, i) => ({ key: s.key, profile: s.profile, percent: pct[i] }));
  });
}

/**
 * Rows of the form in a window up to 639 px wide: every field alone, except
 * two half-column fields in a row, which share it.
 */
export function pairNarrow(presentations: readonly FieldPresentation[]): FieldPresentation[][] {
  const rows: FieldPresentation[][] = [];
  let waiting: FieldPresentation | undefined;
  for (const p of presentations) {
    if (waiting) {
      if (p.halfColumn) {
        rows.push([waiting, p]);
        waiting = undefined;
        continue;
      }
      rows.push([waiting]);
      waiting = undefined;
    }
    if (p.halfColumn) waiting = p;
    else rows.push([p]);
  }
  if (waiting) rows.push([waiting]);
  return rows;
}

export type FormRegime = 'etroit' | 'moyen' | 'large';

/** Up to 639 px: pairs of half-column fields; 640–767 px: one field per row; from 768 px: packed rows. */
export function formRegime(windowWidth: number): FormRegime {
  if (windowWidth <= 639) return 'etroit';
  if (windowWidth <= 767) return 'moyen';
  return 'large';
}

/** One row of the form as laid out in the given regime: keys with their percentage of the width. */
export interface LayoutRow {
  readonly fields: readonly { readonly key: string; readonly percent: number; readonly compact: boolean }[];
}

export function layoutForm(
  fields: readonly FieldDefinition[],
  regime: FormRegime,
  options: PresentationOptions = {},
): LayoutRow[] {
  if (regime === 'large') {
    return packRows(fields).map((row) => ({
      fields: row.map((p) => ({ key: p.key, percent: p.percent, compact: p.profile === 'compact' })),
    }));
  }
  if (regime === 'moyen') return fields.map((f) => ({ fields: [{ key: f.cle, percent: 100, compact: false }] }));
  return pairNarrow(fields.map((f) => presentField(f, options))).map((row) => ({
    fields: row.map((p) => ({ key: p.key, percent: row.length === 2 ? 50 : 100, compact: false })),
  }));
}
