// What the workspace asks of the PDF side: a preview, an export through the
// save-file operation, and the blank entry form, each with its notice.
import type { ModuleDefinition } from '../data/catalogueTypes';
import { readOrientation, type Orientation } from '../data/layoutPrefs';
import type { OrganisationProfile } from '../data/profile';
import { saveFile, type SaveFileResult } from '../host/saveFile';
import type { PdfDescription } from './pdfDescription';
import { renderDocument } from './pdfRenderer';
import {
  blankFormFileName,
  blankFormOf,
  orientationLabel,
  orientationOf,
  withPdfExtension,
  type RecordDocument,
} from './recordDocument';
import { errorMessage } from '../data/values';

export const PDF_MIME = 'application/pdf';

export async function previewPdf(
  doc: RecordDocument,
): Promise<{ ok: true; base64: string; description: PdfDescription }> {
  const { base64, description } = await renderDocument(doc);
  return { ok: true, base64, description };
}

/** Builds, renders and saves; a failing save comes back as `ok` false, a failing render throws. */
export async function exportPdf(doc: RecordDocument, fileName: string, openAfter = false): Promise<SaveFileResult> {
  const { base64 } = await renderDocument(doc);
  return saveFile(withPdfExtension(fileName), PDF_MIME, base64, openAfter);
}

/** The notice of an export of a record or a list document. */
export async function exportWithNotice(doc: RecordDocument, fileName: string, openAfter = false): Promise<string> {
  const label = orientationLabel(orientationOf(doc));
  try {
    const result = await exportPdf(doc, fileName, openAfter);
    if (!result.ok) return result.message || "Échec de l'export PDF.";
    return result.message ? `${result.message} (${label})` : `Export PDF terminé (${label}).`;
  } catch (e) {
    return `Erreur export PDF : ${errorMessage(e)}`;
  }
}

/**
 * The blank entry form, exported at once: in the given orientation, else in the
 * remembered orientation of blank forms.
 */
export async function exportBlankForm(
  module: ModuleDefinition,
  structure: OrganisationProfile,
  orientation?: Orientation,
): Promise<string> {
  const o = orientation ?? readOrientation('vierge');
  const label = orientationLabel(o);
  try {
    const result = await exportPdf(blankFormOf(module, structure, o), blankFormFileName(module, o));
    if (!result.ok) return result.message || 'Échec fiche vierge.';
    return result.message ? `${result.message} (${label})` : `Fiche vierge PDF générée (${label}).`;
  } catch (e) {
    return `Erreur fiche vierge : ${errorMessage(e)}`;
  }
}
