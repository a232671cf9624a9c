// Writing an exported file (CSV, PDF, backup, packet) and opening a WhatsApp
// link: through the desktop host when there is one, else with the browser's
// own means (a download, a new window), as on a collaborator's phone.
import { hasDesktopHost, invoke } from './bridge';
import { errorMessage } from '../data/values';

/** The product name; the folder under Documents is derived from it. */
const PRODUCT_NAME = 'KOVARI Trelix';

/**
 * Folder name under the user's Documents: the name without accents, keeping
 * letters, digits, spaces, "_" and "-", trimmed; "KOVARI" when nothing is left.
 */
export function appFolderName(name: string): string {
  const kept = name
    .normalize('NFD')
    .replace(/[\u0300-\u036f]/g, '')
    .replace(/[^A-Za-z0-9 _-]/g, '')
    .trim();
  return kept || 'KOVARI';
}

/** Base64 of the UTF-8 bytes of a text. */
export function utf8ToBase64(text: string): string {
  return bytesToBase64(new TextEncoder().encode(text));
}

// The engine's own base64 (recent Chromium and WebKit) is much faster on a
// large backup; the loops below serve where it is missing.
type Base64Bytes = Uint8Array & { toBase64?: () => string };
const nativeFromBase64 = (Uint8Array as unknown as { fromBase64?: (s: string) => Uint8Array<ArrayBuffer> }).fromBase64;

export function bytesToBase64(bytes: Uint8Array): string {
  if (typeof (bytes as Base64Bytes).toBase64 === 'function') return (bytes as Base64Bytes).toBase64!();
  let binary = '';
  const CHUNK = 0x8000;
  for (let i = 0; i < bytes.length; i += CHUNK) {
    binary += String.fromCharCode(...bytes.subarray(i, i + CHUNK));
  }
  return btoa(binary);
}

export function base64ToBytes(base64: string): Uint8Array<ArrayBuffer> {
  if (typeof nativeFromBase64 === 'function') return nativeFromBase64(base64);
  const binary = atob(base64.replace(/\s/g, ''));
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
  return bytes;
}

export interface SaveFileResult {
  ok: boolean;
  /** Full path written (desktop) or the file name (download). */
  chemin: string;
  /** Text to show the user. */
  message: string;
}

/**
 * Saves a file given as its bytes or as their base64. On the desktop the host
 * writes it under Documents\KOVARI Trelix (and opens it when asked); in a plain
 * browser it is downloaded under its name. Never throws: a failure comes back as
 * `ok` false. Bytes given as such are only turned into base64 for the host, never
 * for a download: a large backup would pay the round trip twice.
 */
export async function saveFile(
  nomFichier: string,
  typeMime: string,
  contenu: Uint8Array | string,
  ouvrirApres = false,
): Promise<SaveFileResult> {
  if (hasDesktopHost()) {
    try {
      const chemin = await invoke('enregistrer_fichier_local', {
        dossierApp: appFolderName(PRODUCT_NAME),
        nomFichier,
        contenuBase64: typeof contenu === 'string' ? contenu : bytesToBase64(contenu),
        ouvrirApres,
      });
      return { ok: true, chemin, message: `Fichier enregistré dans : ${chemin}` };
    } catch (e) {
      return { ok: false, chemin: '', message: `Échec d'enregistrement Windows : ${errorMessage(e)}` };
    }
  }
  try {
    const bytes = typeof contenu === 'string' ? base64ToBytes(contenu) : contenu;
    const blob = new Blob([bytes as Uint8Array<ArrayBuffer>], { type: typeMime });
    const url = URL.createObjectURL(blob);
    const link = document.createElement('a');
    link.href = url;
    link.download = nomFichier;
    link.style.display = 'none';
    document.body.appendChild(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(url), 1500);
    return { ok: true, chemin: nomFichier, message: `Fichier « ${nomFichier} » téléchargé.` };
  } catch (e) {
    return { ok: false, chemin: '', message: `Échec du téléchargement : ${errorMessage(e)}` };
  }
}

/**
 * Opens a WhatsApp click-to-chat link: through the host on the desktop, else
 * (or when the host refuses) in a new browser window.
 */
export async function openExternalLink(url: string): Promise<void> {
  if (hasDesktopHost()) {
    try {
      await invoke('ouvrir_url_externe', { url });
      return;
    } catch {
      /* fall back to the web view's own window opening */
    }
  }
  globalThis.window?.open(url, '_blank', 'noopener');
}
