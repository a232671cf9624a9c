// The faces shown before the working shell (owner set-up, PIN lock): a plain
// header with the application icon and the product name above the screen; and
// the brand pieces they share with the working shell's header.
import { MAKER_WORD, PRODUCT_NAME } from '../data/identity';

/** The maker's logo on its white rounded plate (decorative). */
export function PublisherPlate({ className }: { className?: string }) {
  return (
    <span className={className ? `kovari-plaque-editeur ${className}` : 'kovari-plaque-editeur'} aria-hidden="true">
      <span className="kovari-plaque-editeur-marque">{MAKER_WORD}</span>
    </span>
  );
}

export function AccessFace({ children }: { children: React.ReactNode }) {
  return (
    <div className="kovari-face">
      <header className="kovari-entete-simple">
        <img src="./favicon.svg" alt="" aria-hidden="true" />
        <p>{PRODUCT_NAME}</p>
      </header>
      <main className="kovari-face-corps">{children}</main>
    </div>
  );
}

/** The application icon and the maker's logo above a title, as on the set-up and lock screens. */
export function Brand({
  titleRef,
  subtitle,
  children,
}: {
  titleRef?: React.Ref<HTMLHeadingElement>;
  subtitle: string;
  children?: React.ReactNode;
}) {
  return (
    <div className="kovari-marque">
      <div className="kovari-marque-images" aria-hidden="true">
        <img src="./favicon.svg" alt="" />
        <PublisherPlate className="kovari-plaque-marque" />
      </div>
      <h1 className="kovari-marque-titre" ref={titleRef}>
        {PRODUCT_NAME}
      </h1>
      <p className="kovari-marque-sous-titre">{subtitle}</p>
      {children}
    </div>
  );
}
