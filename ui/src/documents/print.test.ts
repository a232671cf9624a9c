import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { defaultProfile } from '../data/profile';
import { FRAME_SAFETY_MS, PRINT_DELAY_MS, PRINT_FRAME_CLASS, printWithNotice } from './print';
import type { RecordDocument } from './recordDocument';

const doc: RecordDocument = {
  titre: 'Fiche dépannage',
  dateDocument: '13/12/2026',
  structure: defaultProfile(),
  entetes: ['Rubrique', 'Information enregistrée'],
  lignes: [['Client', 'Awa']],
  signable: true,
};

const frame = () => document.querySelector<HTMLIFrameElement>(`iframe.${PRINT_FRAME_CLASS}`);

describe('print path', () => {
  let windowPrint: ReturnType<typeof vi.fn>;
  beforeEach(() => {
    vi.useFakeTimers();
    windowPrint = vi.fn();
    window.print = windowPrint as never;
  });
  afterEach(() => {
    vi.useRealTimers();
    frame()?.remove();
  });

  it('prints the frame 180 ms later and removes it only after the print engine is done', async () => {
    const notice = printWithNotice(doc);
    const f = frame()!;
    expect(f).not.toBeNull();
    expect(f.contentDocument?.title).toBe('Fiche dépannage');
    const framePrint = vi.fn();
    f.contentWindow!.print = framePrint as never;
    await vi.advanceTimersByTimeAsync(PRINT_DELAY_MS - 1);
    expect(framePrint).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(1);
    expect(framePrint).toHaveBeenCalledTimes(1);
    expect(windowPrint).not.toHaveBeenCalled();
    expect(await notice).toBe("Aperçu d'impression A4 envoyé vers l'imprimante. (Portrait (A4 vertical))");
    // Still there 3 s later: the job may still be reading it.
    await vi.advanceTimersByTimeAsync(3000);
    expect(frame()).not.toBeNull();
    f.contentWindow!.dispatchEvent(new Event('afterprint'));
    await vi.advanceTimersByTimeAsync(0);
    expect(frame()).toBeNull();
  });

  it('prints the main window when the frame cannot print, and removes the frame at the latest after the safety delay', async () => {
    const notice = printWithNotice({ ...doc, orientation: 'landscape' });
    frame()!.contentWindow!.print = () => {
      throw new Error('refusé');
    };
    await vi.advanceTimersByTimeAsync(PRINT_DELAY_MS);
    expect(windowPrint).toHaveBeenCalledTimes(1);
    expect(await notice).toBe("Aperçu d'impression A4 envoyé vers l'imprimante. (Paysage (A4 horizontal))");
    await vi.advanceTimersByTimeAsync(FRAME_SAFETY_MS);
    expect(frame()).toBeNull();
  });
});
