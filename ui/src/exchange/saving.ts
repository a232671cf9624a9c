// What the exports here need from the save-file operation: the caller hands
// in the application's one operation (native command on the desktop, a
// download in a plain browser).

export interface ResultatEnregistrement {
  ok: boolean;
  /** Path written, or the file name of a download. */
  chemin: string;
  /** Text to show the user. */
  message: string;
}

export type EnregistrerFichier = (
  nomFichier: string,
  typeMime: string,
  contenuBase64: string,
  ouvrirApres?: boolean,
) => Promise<ResultatEnregistrement>;
