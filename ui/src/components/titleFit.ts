// Title fitting: shrink a one-line title until its text fits its box, first by
// font size down to a readable floor, then by tightening the letter spacing,
// then by the last few tenths of a pixel down to the smallest size.

export interface CibleAjustement {
  /** Width of the element's box, in px. */
  largeurBoite(): number;
  /** Width the text needs, in px. */
  largeurTexte(): number;
  appliquer(taillePx: number, espacementEm: number): void;
}

const PLANCHER_LISIBLE = 11.2;
const ITERATIONS_MAX = 60;

const arrondi = (value: number, decimals: number) => {
  const f = 10 ** decimals;
  return Math.round(value * f) / f;
};

/** Returns the size and spacing it settled on. */
export function ajusterTitre(
  cible: CibleAjustement,
  tailleMin: number,
  tailleMax: number,
  espacementMin = -0.04,
): { taille: number; espacement: number } {
  let taille = tailleMax;
  let espacement = 0;
  cible.appliquer(taille, espacement);
  if (cible.largeurBoite() < 40) return { taille, espacement };
  const plancher = Math.max(tailleMin, PLANCHER_LISIBLE);
  for (let i = 0; i < ITERATIONS_MAX && cible.largeurTexte() > cible.largeurBoite() + 0.5; i += 1) {
    if (taille > plancher) {
      taille = Math.max(plancher, arrondi(taille - 0.4, 2));
    } else if (espacement > espacementMin) {
      espacement = Math.max(espacementMin, arrondi(espacement - 0.005, 3));
    } else if (taille > tailleMin) {
      taille = Math.max(tailleMin, arrondi(taille - 0.3, 2));
    } else {
      break;
    }
    cible.appliquer(taille, espacement);
  }
  return { taille, espacement };
}

/** Fits a DOM element (kept on one line by the style sheet). */
export function ajusterElement(el: HTMLElement, tailleMin: number, tailleMax: number): void {
  ajusterTitre(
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
export function retirerAjustement(el: HTMLElement): void {
  el.style.fontSize = '';
  el.style.letterSpacing = '';
}
