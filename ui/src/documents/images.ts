// Profile images (logo, signature, stamp) on documents. They come from the
// profile, which a restored backup or the owner's device can fill with anything:
// only base64 data URLs of PNG, JPEG or WebP are ever placed in a page, and the
// PDF renderer, which reads PNG and JPEG only, gets WebP converted to PNG.
import type { OrganisationProfile } from '../data/profile';

const SAFE_IMAGE = /^data:image\/(png|jpeg|webp);base64,[A-Za-z0-9+/]+={0,2}$/;

/** The data URL when it is a base64 PNG, JPEG or WebP image, else null. */
export function safeImageOrNull(url: unknown): string | null {
  return typeof url === 'string' && SAFE_IMAGE.test(url) ? url : null;
}

function leadingBytes(url: string, count: number): number[] {
  const comma = url.indexOf(',');
  const chunk = url.slice(comma + 1, comma + 1 + Math.ceil(count / 3) * 4);
  try {
    return Array.from(atob(chunk), (c) => c.charCodeAt(0)).slice(0, count);
  } catch {
    return [];
  }
}

const PNG_SIGNATURE = [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a];

/** PNG or JPEG bytes, whatever the URL claims. */
export function imageFormat(url: string): 'png' | 'jpeg' | null {
  const head = leadingBytes(url, 8);
  if (PNG_SIGNATURE.every((b, i) => head[i] === b)) return 'png';
  if (head[0] === 0xff && head[1] === 0xd8 && head[2] === 0xff) return 'jpeg';
  return null;
}

/** The data URL when the PDF renderer can read it (PNG or JPEG bytes), else null. */
export function pdfImageOrNull(url: unknown): string | null {
  const safe = safeImageOrNull(url);
  if (!safe || safe.startsWith('data:image/webp')) return null;
  return imageFormat(safe) === (safe.startsWith('data:image/png') ? 'png' : 'jpeg') ? safe : null;
}

const DECODE_TIMEOUT_MS = 3000;

/** Draws an image through a canvas and gives it back as PNG; null when it cannot be read. */
export async function toPngDataUrl(url: string): Promise<string | null> {
  if (typeof document === 'undefined' || typeof Image === 'undefined') return null;
  try {
    const img = new Image();
    await new Promise<void>((resolve, reject) => {
      // An image that never answers counts as unreadable.
      const timer = setTimeout(() => reject(new Error('image illisible')), DECODE_TIMEOUT_MS);
      img.onload = () => {
        clearTimeout(timer);
        resolve();
      };
      img.onerror = () => {
        clearTimeout(timer);
        reject(new Error('image illisible'));
      };
      img.src = url;
    });
    if (!img.naturalWidth || !img.naturalHeight) return null;
    const canvas = document.createElement('canvas');
    canvas.width = img.naturalWidth;
    canvas.height = img.naturalHeight;
    const ctx = canvas.getContext('2d');
    if (!ctx) return null;
    ctx.drawImage(img, 0, 0);
    const png = canvas.toDataURL('image/png');
    return pdfImageOrNull(png);
  } catch {
    return null;
  }
}

/**
 * An image fit for the PDF: kept when the renderer reads it, else converted to
 * PNG; undefined when it cannot be read at all (the document goes without it).
 */
export async function pdfReadyImage(url: string | undefined): Promise<string | undefined> {
  if (!url) return undefined;
  if (pdfImageOrNull(url)) return url;
  if (!safeImageOrNull(url)) return undefined;
  return (await toPngDataUrl(url)) ?? undefined;
}

/** The profile with its images made fit for the PDF renderer. */
export async function pdfReadyProfile(structure: OrganisationProfile): Promise<OrganisationProfile> {
  const [logoDataUrl, signatureDataUrl, stampDataUrl] = await Promise.all([
    pdfReadyImage(structure.logoDataUrl),
    pdfReadyImage(structure.signatureDataUrl),
    pdfReadyImage(structure.cachetDataUrl),
  ]);
  return { ...structure, logoDataUrl, signatureDataUrl, cachetDataUrl: stampDataUrl };
}

/** Without any image: the last resort when the renderer refuses one anyway. */
export function withoutImages(structure: OrganisationProfile): OrganisationProfile {
  return { ...structure, logoDataUrl: undefined, signatureDataUrl: undefined, cachetDataUrl: undefined };
}

/** A chosen image file, as a data URL the documents can use (WebP turned into PNG). */
export async function importedImage(dataUrl: string): Promise<string | null> {
  if (pdfImageOrNull(dataUrl)) return dataUrl;
  return toPngDataUrl(dataUrl);
}
