// An icon of the embedded set: 18 px in bars and menus, 16 px inside buttons.
// Decorative only: empty alternative text and hidden from assistive technology.

export type IconSize = 16 | 18 | 15 | 22;

export function Icon({ nom, taille = 18, className }: { nom: string; taille?: IconSize; className?: string }) {
  return (
    <img
      className={className ? `kovari-icone ${className}` : 'kovari-icone'}
      src={`./icones/${nom}.svg`}
      alt=""
      aria-hidden="true"
      width={taille}
      height={taille}
      draggable={false}
    />
  );
}
