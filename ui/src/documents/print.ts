// The print path: the HTML print document goes into an invisible frame, which
// is printed a moment later. The frame stays until the print engine says it is
// done with it ("afterprint"): in the desktop web view print() returns before
// the job is spooled, and removing the frame early would print a blank page.
import { orientationLabel, orientationOf, type RecordDocument } from './recordDocument';
import { buildPrintHtml } from './printHtml';

export const PRINT_DELAY_MS = 180;
/** Last resort when no "afterprint" ever comes. */
export const FRAME_SAFETY_MS = 10 * 60_000;

export const PRINT_SENT = "Aperçu d'impression A4 envoyé vers l'imprimante.";
export const PRINT_WINDOW = "Fenêtre d'impression ouverte.";

export const PRINT_FRAME_CLASS = 'kovari-cadre-impression';

function printMainWindow(): void {
  try {
    window.print();
  } catch {
    /* nothing more can be done */
  }
}

/**
 * Prints a record document through a hidden frame; resolves with the message
 * once printing has been started.
 */
export function printDocument(doc: RecordDocument): Promise<string> {
  return printHtml(buildPrintHtml({ ...doc, orientation: orientationOf(doc) }));
}

/**
 * Prints a whole HTML document through a hidden frame. `beforePrint` sees the
 * laid-out document just before printing (to size the page to its content).
 */
export function printHtml(html: string, beforePrint?: (doc: Document) => void): Promise<string> {
  return new Promise((resolve) => {
    let frame: HTMLIFrameElement | null = null;
    try {
      frame = document.createElement('iframe');
      frame.className = PRINT_FRAME_CLASS;
      frame.setAttribute('aria-hidden', 'true');
      frame.tabIndex = -1;
      Object.assign(frame.style, {
        position: 'fixed',
        right: '0',
        bottom: '0',
        width: '0',
        height: '0',
        border: '0',
        opacity: '0',
        pointerEvents: 'none',
      });
      document.body.appendChild(frame);
      const target = frame.contentDocument;
      const win = frame.contentWindow;
      if (!target || !win) {
        frame.remove();
        printMainWindow();
        resolve(PRINT_WINDOW);
        return;
      }
      target.open();
      target.write(html);
      target.close();
      const placed = frame;
      let removed = false;
      const remove = () => {
        if (removed) return;
        removed = true;
        placed.remove();
      };
      win.addEventListener('afterprint', () => setTimeout(remove, 0));
      setTimeout(remove, FRAME_SAFETY_MS);
      setTimeout(() => {
        try {
          beforePrint?.(target);
          win.focus();
          win.print();
        } catch {
          printMainWindow();
        }
        resolve(PRINT_SENT);
      }, PRINT_DELAY_MS);
    } catch {
      frame?.remove();
      printMainWindow();
      resolve(PRINT_WINDOW);
    }
  });
}

/** The notice of a print. */
export async function printWithNotice(doc: RecordDocument): Promise<string> {
  const label = orientationLabel(orientationOf(doc));
  try {
    const message = await printDocument(doc);
    return message ? `${message} (${label})` : `Impression prête (${label}).`;
  } catch (e) {
    return `Erreur impression : ${e instanceof Error ? e.message : String(e)}`;
  }
}
