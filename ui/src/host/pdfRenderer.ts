// The PDF renderer of the platform and its Roboto fonts: about two megabytes of
// script and font data, fetched on the first document only (two lazy files),
// then kept. It takes a declarative description and gives the PDF as base64;
// every kind of document (record documents, training titles) goes through it.

/* eslint-disable @typescript-eslint/no-explicit-any */
/** A node of the renderer's declarative description (texts, columns, tables...). */
export type PdfNode = Record<string, any>;
export type PdfDescription = PdfNode;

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
