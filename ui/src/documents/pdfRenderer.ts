// Record documents through the platform's PDF renderer.
import type { OrganisationProfile } from '../data/profile';
import { render } from '../host/pdfRenderer';
import { pdfReadyProfile, withoutImages } from './images';
import { buildDescription, type PdfDescription } from './pdfDescription';
import type { RecordDocument } from './recordDocument';

/**
 * The PDF of a record document. Profile images are made readable first; should
 * the renderer still refuse one, the document is made again without images
 * rather than not at all.
 */
export async function renderDocument(doc: RecordDocument): Promise<{ base64: string; description: PdfDescription }> {
  const structure: OrganisationProfile = await pdfReadyProfile(doc.structure);
  const description = buildDescription({ ...doc, structure });
  try {
    return { base64: await render(description), description };
  } catch (e) {
    if (!structure.logoDataUrl && !structure.signatureDataUrl && !structure.cachetDataUrl) throw e;
    const bare = buildDescription({ ...doc, structure: withoutImages(structure) });
    return { base64: await render(bare), description: bare };
  }
}
