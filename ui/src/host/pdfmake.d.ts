// The parts of the PDF renderer's browser build that the documents use.
declare module 'pdfmake/build/pdfmake' {
  interface OutputDocument {
    getBase64(): Promise<string>;
  }
  interface PdfMakeBrowser {
    createPdf(description: Record<string, unknown>, options?: Record<string, unknown>): OutputDocument;
    setUrlAccessPolicy(policy: ((url: string) => boolean) | undefined): void;
    addVirtualFileSystem(vfs: Record<string, string>): void;
    fonts: Record<string, Record<string, string>>;
  }
  const pdfMake: PdfMakeBrowser;
  export default pdfMake;
}

declare module 'pdfmake/build/vfs_fonts' {
  const vfs: Record<string, string>;
  export default vfs;
}
