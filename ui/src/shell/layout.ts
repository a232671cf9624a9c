// Phone-layout detection, the on-screen keyboard rule and the size of the window.

export interface ViewportFacts {
  width: number;
  height: number;
  coarsePointer: boolean;
}

/** Width at or under which the phone layout applies. */
export const MAX_PHONE_WIDTH = 639;

/**
 * Phone layout: a narrow window, or a phone held sideways (coarse main pointer,
 * short and not too wide).
 */
export function isPhoneLayout({ width, height, coarsePointer }: ViewportFacts): boolean {
  if (width <= MAX_PHONE_WIDTH) return true;
  return coarsePointer && height <= 500 && width <= 920;
}

/** A phone held sideways: coarse pointer, height up to 500 px and width up to 920 px. */
export function isPhoneLying({ width, height, coarsePointer }: ViewportFacts): boolean {
  return coarsePointer && height <= 500 && width <= 920;
}

function positive(value: unknown): number | null {
  return typeof value === 'number' && Number.isFinite(value) && value > 0 ? value : null;
}

/** Reads the window's facts: inner size, else the document's client size, else 1024 × 800. */
export function readViewport(win: Window | undefined = globalThis.window): ViewportFacts {
  let width: number | null = null;
  let height: number | null = null;
  let coarsePointer = false;
  try {
    width = positive(win?.innerWidth) ?? positive(win?.document?.documentElement?.clientWidth);
    height = positive(win?.innerHeight) ?? positive(win?.document?.documentElement?.clientHeight);
    coarsePointer = Boolean(win?.matchMedia?.('(pointer: coarse)')?.matches);
  } catch {
    /* defaults below */
  }
  return { width: width ?? 1024, height: height ?? 800, coarsePointer };
}

export interface KeyboardFacts {
  width: number;
  innerHeight: number;
  visualViewportHeight: number | null;
  focused: { tagName: string; type?: string | null } | null;
}

const NON_TEXT_INPUTS = new Set(['checkbox', 'range', 'file', 'radio', 'button', 'submit', 'reset', 'color', 'image']);

/** True while the focused element takes typing (input other than checkbox/slider/file, text area, select). */
export function isTypingElement(focused: KeyboardFacts['focused']): boolean {
  if (!focused) return false;
  const tag = focused.tagName.toUpperCase();
  if (tag === 'TEXTAREA' || tag === 'SELECT') return true;
  if (tag !== 'INPUT') return false;
  return !NON_TEXT_INPUTS.has((focused.type ?? 'text').toLowerCase());
}

/**
 * Below 640 px the on-screen keyboard counts as open while the visual viewport
 * is shorter than 78 % of the window or a typing element has the focus.
 */
export function keyboardOpen(facts: KeyboardFacts): boolean {
  if (facts.width > MAX_PHONE_WIDTH) return false;
  if (
    facts.visualViewportHeight !== null &&
    facts.innerHeight > 0 &&
    facts.visualViewportHeight < facts.innerHeight * 0.78
  ) {
    return true;
  }
  return isTypingElement(facts.focused);
}
