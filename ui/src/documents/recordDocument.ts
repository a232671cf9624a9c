// The record document: what the PDF builder, the viewer and the print page are
// made from (title, header data, an already formatted table and options), and
// the three documents a register asks for: one record, a list, a blank form.
import { isMoneyField } from '../data/catalogue';
import type { FieldDefinition, ModuleDefinition, RecordValues } from '../data/catalogueTypes';
import { today } from '../data/dates';
import {
  HEADER_ROW,
  ORIENTATION_LABELS,
  resolveAlignment,
  type CellAlignment,
  type Density,
  type Horizontal,
  type ModuleLayout,
  type Orientation,
} from '../data/layoutPrefs';
import { moneyText } from '../data/money';
import { warrantyRows } from '../data/warranty';
import type { OrganisationProfile } from '../data/profile';
import type { PdfNode } from '../host/pdfRenderer';

export interface PageGeometry {
  largeurPage: number;
  hauteurPage: number;
  largeurUtilePt: number;
  margePt: number;
  margeBasPt: number;
  margeCssMm: number;
  maxColonnes: number;
  maxChampsVierge: number;
  taillePolicePt: number;
}

export const GEOMETRY: Readonly<Record<Orientation, PageGeometry>> = {
  portrait: {
    largeurPage: 595.28,
    hauteurPage: 841.89,
    largeurUtilePt: 539,
    margePt: 28,
    margeBasPt: 42,
    margeCssMm: 12,
    maxColonnes: 6,
    maxChampsVierge: 5,
    taillePolicePt: 9,
  },
  landscape: {
    largeurPage: 841.89,
    hauteurPage: 595.28,
    largeurUtilePt: 786,
    margePt: 28,
    margeBasPt: 42,
    margeCssMm: 10,
    maxColonnes: 9,
    maxChampsVierge: 8,
    taillePolicePt: 8.5,
  },
};

export interface RecordDocument {
  titre: string;
  reference?: string;
  /** JJ/MM/AAAA */
  dateDocument: string;
  structure: OrganisationProfile;
  entetes: string[];
  lignes: string[][];
  ligneTotaux?: string[];
  alignements?: Horizontal[];
  alignementsEntetes?: CellAlignment[];
  alignementsCellules?: CellAlignment[][];
  largeursColonnes?: string[];
  densiteTableau?: Density;
  signable: boolean;
  orientation?: Orientation;
  /** Further blocks of the renderer's description, laid out after the table (a report's charts). */
  blocs?: PdfNode[];
}

export type DocumentKind = 'fiche' | 'liste';

export function orientationOf(doc: Pick<RecordDocument, 'orientation'>): Orientation {
  return doc.orientation === 'landscape' ? 'landscape' : 'portrait';
}

export function densityOf(doc: Pick<RecordDocument, 'densiteTableau'>): Density {
  const d = doc.densiteTableau;
  return d === 'compact' || d === 'confort' ? d : 'normal';
}

/** "A4 Portrait" or "A4 Paysage". */
export function formatLabel(o: Orientation): string {
  return o === 'landscape' ? 'A4 Paysage' : 'A4 Portrait';
}

export function orientationLabel(o: Orientation): string {
  return ORIENTATION_LABELS[o];
}

function valueText(field: FieldDefinition, value: unknown, currency: string): string {
  if (isMoneyField(field)) return moneyText(value, currency);
  if (value === undefined || value === null) return '';
  return String(value);
}

function referenceOf(record: RecordValues, column: string | undefined): string {
  const value = column ? record[column] : undefined;
  if (value !== undefined && value !== null && String(value) !== '') return String(value);
  return String(record.id ?? '').slice(0, 8);
}

/** One record: a label and value pair per field; two pairs a row in landscape. */
export function recordDocumentOf(
  module: ModuleDefinition,
  record: RecordValues,
  structure: OrganisationProfile,
  orientation: Orientation,
  now: Date = new Date(),
): RecordDocument {
  const pairs = module.champs.map((f) => {
    const text = isMoneyField(f) ? moneyText(record[f.cle], structure.devise) : String(record[f.cle] ?? '').trim();
    return [f.libelle, text === '' ? '—' : text];
  });
  // A withdrawn ticket's warranty travels as extra members of the record.
  pairs.push(...warrantyRows(record));
  let headers: string[];
  let rows: string[][];
  let columnWidths: string[];
  if (orientation === 'landscape') {
    const k = Math.ceil(pairs.length / 2);
    rows = Array.from({ length: k }, (_, i) => [...pairs[i], ...(pairs[i + k] ?? ['', ''])]);
    headers = ['Rubrique', 'Information', 'Rubrique', 'Information'];
    columnWidths = ['19%', '31%', '19%', '31%'];
  } else {
    rows = pairs;
    headers = ['Rubrique', 'Information enregistrée'];
    columnWidths = ['34%', '66%'];
  }
  return {
    titre: module.objetCentral,
    reference: referenceOf(record, module.colonnes[0]),
    dateDocument: today(now),
    structure,
    entetes: headers,
    lignes: rows,
    alignements: headers.map(() => 'left'),
    largeursColonnes: columnWidths,
    signable: true,
    orientation,
  };
}

/** Columns of a list document: the list columns, topped up to nine across the page. */
export function listColumns(module: ModuleDefinition, orientation: Orientation): string[] {
  const columns = [...module.colonnes];
  if (orientation === 'landscape') {
    for (const f of module.champs) {
      if (columns.length >= 9) break;
      if (f.type !== 'textarea' && !columns.includes(f.cle)) columns.push(f.cle);
    }
  }
  return columns.slice(0, GEOMETRY[orientation].maxColonnes);
}

const asNumber = (value: unknown): number => {
  const n = typeof value === 'number' ? value : Number(value);
  return Number.isFinite(n) ? n : 0;
};

/** Several records (or any kind other than one record), with the module's cell layout. */
export function listDocumentOf(
  module: ModuleDefinition,
  records: readonly RecordValues[],
  structure: OrganisationProfile,
  orientation: Orientation,
  layout: ModuleLayout,
  title: string,
  now: Date = new Date(),
): RecordDocument {
  const columns = listColumns(module, orientation);
  const fields = columns.map((c) => module.champs.find((f) => f.cle === c));
  const headerAlignments = columns.map((c, i) => resolveAlignment(layout, HEADER_ROW, c, fields[i]?.type));
  const rows = records.map((r) =>
    columns.map((c, i) => {
      const f = fields[i];
      return f ? valueText(f, r[c], structure.devise) : r[c] === undefined || r[c] === null ? '' : String(r[c]);
    }),
  );
  const cellAlignments = records.map((r) =>
    columns.map((c, i) => resolveAlignment(layout, String(r.id ?? ''), c, fields[i]?.type)),
  );
  const money = fields.map((f) => !!f && isMoneyField(f));
  let totalsRow: string[] | undefined;
  if (records.length > 1 && money.some(Boolean)) {
    totalsRow = columns.map((c, i) => {
      if (i === 0) return `TOTAL (${records.length})`;
      if (!money[i]) return '';
      return moneyText(
        records.reduce((sum, r) => sum + asNumber(r[c]), 0),
        structure.devise,
      );
    });
  }
  return {
    titre: title,
    reference: records.length === 1 ? referenceOf(records[0], columns[0]) : undefined,
    dateDocument: today(now),
    structure,
    entetes: columns.map((c, i) => fields[i]?.libelle ?? c),
    lignes: rows,
    ligneTotaux: totalsRow,
    alignements: headerAlignments.map((a) => a.h),
    alignementsEntetes: headerAlignments,
    alignementsCellules: cellAlignments,
    densiteTableau: layout.densiteGlobale,
    signable: true,
    orientation,
  };
}

export const BLANK_ROWS: Readonly<Record<Orientation, number>> = { portrait: 12, landscape: 10 };

/** A blank entry form to fill in by hand and key in later. */
export function blankFormOf(
  module: ModuleDefinition,
  structure: OrganisationProfile,
  orientation: Orientation,
  now: Date = new Date(),
): RecordDocument {
  const fields = module.champs.filter((f) => f.type !== 'calcule').slice(0, GEOMETRY[orientation].maxChampsVierge);
  const headers = ['Repère', ...fields.map((f) => f.libelle), 'Reporté', 'Réf. app'];
  const rows = Array.from({ length: BLANK_ROWS[orientation] }, (_, i) => [
    String(i + 1),
    ...fields.map(() => ''),
    '[ ]',
    '',
  ]);
  return {
    titre: `Fiche de saisie vierge — ${module.nom}`,
    dateDocument: today(now),
    structure,
    entetes: headers,
    lignes: rows,
    signable: false,
    orientation,
  };
}

export function blankFormFileName(module: Pick<ModuleDefinition, 'id'>, orientation: Orientation): string {
  return `fiche-vierge-${module.id}-${orientation}.pdf`;
}

export function exportFileName(
  module: Pick<ModuleDefinition, 'id'>,
  orientation: Orientation,
  now: Date = new Date(),
): string {
  return `${module.id}-${orientation}-${now.getTime()}.pdf`;
}

export function withPdfExtension(name: string): string {
  return name.endsWith('.pdf') ? name : `${name}.pdf`;
}
