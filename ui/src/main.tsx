// Entry of the user interface. The first frame needs nothing but the loading text
// and the style sheet: the text is written straight into the root element, and the
// code of the interface (React, the database layer, every screen) is fetched and
// run once that frame is drawn. The shell replaces the text with its own, identical,
// then with the first face.
import { PRODUCT_NAME, LOADING_TEXT } from './data/identity';
import './shell/styles.css';

/** Longest wait for the first frame: a hidden page draws none. */
const ATTENTE_PREMIERE_IMAGE_MS = 100;

const root = document.getElementById('root');
if (root) {
  const texte = document.createElement('p');
  texte.className = 'kovari-chargement';
  texte.textContent = LOADING_TEXT;
  root.replaceChildren(texte);

  let lance = false;
  const lancer = () => {
    if (lance) return;
    lance = true;
    import('./shell/start').then(
      ({ start }) => start(root),
      (error: unknown) => {
        texte.textContent = `Chargement de ${PRODUCT_NAME} impossible : ${error instanceof Error ? error.message : String(error)}`;
      },
    );
  };
  // A task queued from an animation frame runs once that frame is drawn.
  requestAnimationFrame(() => setTimeout(lancer, 0));
  setTimeout(lancer, ATTENTE_PREMIERE_IMAGE_MS);
}
