// Title fitting: shrink a one-line title until its text fits its box, first by
// font size down to a readable floor, then by tightening the letter spacing,
// then by the last few tenths of a pixel down to the smallest size.

export interface FitTarget {
  /** Width of the element's box, in px. */
  largeurBoite(): number;
  /** Width the text needs, in px. */
  largeurTexte(): number;
  appliquer(taillePx: number, espacementEm: number): void;
}

const READABLE_FLOOR = 11.2;
const MAX_ITERATIONS = 60;

const rounded = (value: number, decimals: number) => {
  const f = 10 ** decimals;
  return Math.round(value * f) / f;
};

/** Returns the size and spacing it settled on. */
export function fitTitle(
  cible: FitTarget,
  tailleMin: number,
  tailleMax: number,
  espacementMin = -0.04,
): { taille: number; espacement: number } {
  let taille = tailleMax;
  let espacement = 0;
  cible.appliquer(taille, espacement);
  if (cible.largeurBoite() < 40) return { taille, espacement };
  const plancher = Math.max(tailleMin, READABLE_FLOOR);
  for (let i = 0; i < MAX_ITERATIONS && cible.largeurTexte() > cible.largeurBoite() + 0.5; i += 1) {
    if (taille > plancher) {
      taille = Math.max(plancher, rounded(taille - 0.4, 2));
    } else if (espacement > espacementMin) {
      espacement = Math.max(espacementMin, rounded(espacement - 0.005, 3));
    } else if (taille > tailleMin) {
      taille = Math.max(tailleMin, rounded(taille - 0.3, 2));
    } else {
      break;
    }
    cible.appliquer(taille, espacement);
  }
  return { taille, espacement };
}

/** Fits a DOM element (kept on one line by the style sheet). */
export function fitElement(el: HTMLElement, tailleMin: number, tailleMax: number): void {
  fitTitle(
    {
      largeurBoite: () => el.clientWidth,
      largeurTexte: () => el.scrollWidth,
      appliquer: (taille, espacement) => {
        el.style.fontSize = `${taille}px`;
        el.style.letterSpacing = espacement === 0 ? 'normal' : `${espacement}em`;
      },
    },
    tailleMin,
    tailleMax,
  );
}

/** Removes a fitting (outside the phone layout the style sheet decides). */
export function removeFit(el: HTMLElement): void {
  el.style.fontSize = '';
  el.style.letterSpacing = '';
}
