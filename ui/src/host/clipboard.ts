/**
 * Copying a text to the clipboard. The asynchronous clipboard exists only in
 * a secure context; elsewhere (a page over plain http on the LAN) the older
 * copy command of a selected text area is used. Resolves true only when the
 * text was really copied, so a screen never reports a copy that failed.
 */
export async function copyText(texte: string): Promise<boolean> {
  const clipboard = globalThis.navigator?.clipboard;
  if (clipboard && typeof clipboard.writeText === 'function') {
    try {
      await clipboard.writeText(texte);
      return true;
    } catch {
      /* fall back to the copy command */
    }
  }
  return copyBySelection(texte);
}

function copyBySelection(texte: string): boolean {
  const doc = globalThis.document;
  if (!doc?.body || typeof doc.execCommand !== 'function') return false;
  const zone = doc.createElement('textarea');
  zone.value = texte;
  zone.setAttribute('readonly', '');
  zone.style.position = 'fixed';
  zone.style.opacity = '0';
  doc.body.appendChild(zone);
  try {
    zone.select();
    return doc.execCommand('copy');
  } catch {
    return false;
  } finally {
    zone.remove();
  }
}
