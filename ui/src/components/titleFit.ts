// Title fitting: shrink a one-line title until its text fits its box, first by
// font size down to a readable floor, then by tightening the letter spacing,
// then by the last few tenths of a pixel down to the smallest size.

export interface FitTarget {
  /** Width of the element's box, in px. */
  boxWidth(): number;
  /** Width the text needs, in px. */
  textWidth(): number;
  apply(sizePx: number, spacingEm: number): void;
}

const READABLE_FLOOR = 11.2;
const MAX_ITERATIONS = 60;

const rounded = (value: number, decimals: number) => {
  const f = 10 ** decimals;
  return Math.round(value * f) / f;
};

/** Returns the size and spacing it settled on. */
export function fitTitle(
  target: FitTarget,
  minSize: number,
  maxSize: number,
  minSpacing = -0.04,
): { size: number; spacing: number } {
  let size = maxSize;
  let spacing = 0;
  target.apply(size, spacing);
  if (target.boxWidth() < 40) return { size, spacing };
  const floor = Math.max(minSize, READABLE_FLOOR);
  for (let i = 0; i < MAX_ITERATIONS && target.textWidth() > target.boxWidth() + 0.5; i += 1) {
    if (size > floor) {
      size = Math.max(floor, rounded(size - 0.4, 2));
    } else if (spacing > minSpacing) {
      spacing = Math.max(minSpacing, rounded(spacing - 0.005, 3));
    } else if (size > minSize) {
      size = Math.max(minSize, rounded(size - 0.3, 2));
    } else {
      break;
    }
    target.apply(size, spacing);
  }
  return { size, spacing };
}

/** Fits a DOM element (kept on one line by the style sheet). */
export function fitElement(el: HTMLElement, minSize: number, maxSize: number): void {
  fitTitle(
    {
      boxWidth: () => el.clientWidth,
      textWidth: () => el.scrollWidth,
      apply: (size, spacing) => {
        el.style.fontSize = `${size}px`;
        el.style.letterSpacing = spacing === 0 ? 'normal' : `${spacing}em`;
      },
    },
    minSize,
    maxSize,
  );
}

/** Removes a fitting (outside the phone layout the style sheet decides). */
export function removeFit(el: HTMLElement): void {
  el.style.fontSize = '';
  el.style.letterSpacing = '';
}
