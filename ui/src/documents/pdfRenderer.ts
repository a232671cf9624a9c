// The PDF renderer and its Roboto fonts: about two megabytes of script and font
// data, fetched on the first document only (two lazy files), then kept.
import type { ProfilOrganisme } from '../data/profile';
import { pdfReadyProfile, withoutImages } from './images';
import { buildDescription, type PdfDescription } from './pdfDescription';
import type { RecordDocument } from './recordDocument';

interface Renderer {
  createPdf(description: Record<string, unknown>): { getBase64(): Promise<string> };
}

let loading: Promise<Renderer> | null = null;

export const ROBOTO_FONTS = {
  Roboto: {
    normal: 'Roboto-Regular.ttf',
    bold: 'Roboto-Medium.ttf',
    italics: 'Roboto-Italic.ttf',
    bolditalics: 'Roboto-MediumItalic.ttf',
  },
};

/** Loads the renderer and its fonts, both at once, on the first call. */
export function loadRenderer(): Promise<Renderer> {
  loading ??= Promise.all([import('pdfmake/build/pdfmake'), import('./fonts/robotoFonts')])
    .then(([renderer, fonts]) => {
      const pdfMake = renderer.default;
      // Documents carry their images as data URLs; nothing is ever fetched.
      pdfMake.setUrlAccessPolicy(() => false);
      pdfMake.addVirtualFileSystem(fonts.ROBOTO_VFS);
      pdfMake.fonts = ROBOTO_FONTS;
      return pdfMake;
    })
    .catch((e: unknown) => {
      loading = null;
      throw e;
    });
  return loading;
}

/** The PDF of a description, as base64 text. */
export async function render(description: PdfDescription): Promise<string> {
  const renderer = await loadRenderer();
  return renderer.createPdf(description).getBase64();
}

/**
 * The PDF of a record document. Profile images are made readable first; should
 * the renderer still refuse one, the document is made again without images
 * rather than not at all.
 */
export async function renderDocument(doc: RecordDocument): Promise<{ base64: string; description: PdfDescription }> {
  const structure: ProfilOrganisme = await pdfReadyProfile(doc.structure);
  const description = buildDescription({ ...doc, structure });
  try {
    return { base64: await render(description), description };
  } catch (e) {
    if (!structure.logoDataUrl && !structure.signatureDataUrl && !structure.cachetDataUrl) throw e;
    const bare = buildDescription({ ...doc, structure: withoutImages(structure) });
    return { base64: await render(bare), description: bare };
  }
}
