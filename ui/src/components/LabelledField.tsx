import { cloneElement, type ReactElement, type ReactNode } from 'react';

export interface LabelledFieldProps {
  /** Id of the control; the label points at it and the hint and error ids derive from it. */
  id: string;
  label: ReactNode;
  /** Appends the required mark " *" to the label. */
  required?: boolean;
  /** Tooltip of the label (e.g. the field's full name when the label is shortened). */
  labelTitle?: string;
  /** Shown on the label's line, after it (e.g. a help mark). */
  labelAside?: ReactNode;
  hint?: ReactNode;
  error?: ReactNode;
  /** Extra classes beside `kovari-champ` (e.g. `kovari-champ-large`). */
  className?: string;
  /** The single control (input, select, textarea or a component that passes `aria-describedby` on). */
  children: ReactElement<{ id?: string; 'aria-describedby'?: string; 'aria-invalid'?: boolean }>;
}

/** A form field: its label, the control, and the hint and error the control is described by. */
export function LabelledField({
  id,
  label,
  required,
  labelTitle,
  labelAside,
  hint,
  error,
  className,
  children,
}: LabelledFieldProps) {
  const hintId = hint ? `${id}-aide` : undefined;
  const errorId = error ? `${id}-erreur` : undefined;
  const describedBy = [children.props['aria-describedby'], hintId, errorId].filter(Boolean).join(' ') || undefined;
  const control = cloneElement(children, {
    id,
    'aria-describedby': describedBy,
    ...(error ? { 'aria-invalid': true } : {}),
  });
  const labelElement = (
    <label htmlFor={id} title={labelTitle}>
      {label}
      {required && ' *'}
    </label>
  );
  return (
    <div className={className ? `kovari-champ ${className}` : 'kovari-champ'}>
      {labelAside ? (
        <span className="kovari-champ-libelle-ligne">
          {labelElement}
          {labelAside}
        </span>
      ) : (
        labelElement
      )}
      {control}
      {hint && (
        <p id={hintId} className="kovari-champ-aide">
          {hint}
        </p>
      )}
      {error && (
        <p id={errorId} className="kovari-champ-erreur" role="alert">
          {error}
        </p>
      )}
    </div>
  );
}
