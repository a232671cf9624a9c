// An icon of the embedded set: 18 px in bars and menus, 16 px inside buttons.
// Decorative only: empty alternative text and hidden from assistive technology.

export type IconSize = 16 | 18 | 15 | 22;

export function Icon({ name, size = 18, className }: { name: string; size?: IconSize; className?: string }) {
  return (
    <img
      className={className ? `kovari-icone ${className}` : 'kovari-icone'}
      src={`./icones/${name}.svg`}
      alt=""
      aria-hidden="true"
      width={size}
      height={size}
      draggable={false}
    />
  );
}
