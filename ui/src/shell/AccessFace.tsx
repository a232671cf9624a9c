// The faces shown before the working shell (owner set-up, PIN lock): a plain
// header with the application icon and the product name above the screen.
import { NOM_PRODUIT } from './identity';

export function FaceAcces({ children }: { children: React.ReactNode }) {
  return (
    <div className="kovari-face">
      <header className="kovari-entete-simple">
        <img src="./favicon.svg" alt="" aria-hidden="true" />
        <p>{NOM_PRODUIT}</p>
      </header>
      <main className="kovari-face-corps">{children}</main>
    </div>
  );
}

/** The application icon and the maker's logo above a title, as on the set-up and lock screens. */
export function Marque({
  titreRef,
  sousTitre,
  children,
}: {
  titreRef?: React.Ref<HTMLHeadingElement>;
  sousTitre: string;
  children?: React.ReactNode;
}) {
  return (
    <div className="kovari-marque">
      <div className="kovari-marque-images" aria-hidden="true">
        <img src="./favicon.svg" alt="" />
        <span className="kovari-plaque-editeur kovari-plaque-marque">
          <span className="kovari-plaque-editeur-marque">KOVARI</span>
        </span>
      </div>
      <h1 className="kovari-marque-titre" ref={titreRef}>
        {NOM_PRODUIT}
      </h1>
      <p className="kovari-marque-sous-titre">{sousTitre}</p>
      {children}
    </div>
  );
}
