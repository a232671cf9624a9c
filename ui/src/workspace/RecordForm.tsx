// The record form: one control per field, chosen by the field's type, laid out
// in rows whose widths come from the field presentation. The form owns its
// values; saving and leaving are decided by the workspace.
import { useEffect, useMemo, useRef, useState, type ReactNode } from 'react';
import { LabelledField } from '../components/LabelledField';
import type { FieldDefinition, ModuleDefinition, RecordValues } from '../data/catalogue';
import { DateField } from '../components/DateField';
import { moneyText } from '../data/money';
import { numberForDisplay, numberFromInput } from '../data/numbers';
import { formRegime, isPhoneKey, layoutForm, presentField, type FieldPresentation } from './fieldPresentation';
import { asText } from '../data/values';

export interface RecordFormProps {
  module: ModuleDefinition;
  /** Values being edited (computed fields recomputed). */
  values: RecordValues;
  errors: Record<string, string>;
  currency: string;
  dialCode?: string;
  windowWidth: number;
  title: string;
  record: boolean;
  onChange: (key: string, value: unknown) => void;
  onSave: () => void;
  onCancel: () => void;
  /** "S'entraîner sur ce formulaire", when offered. */
  onTraining?: () => void;
  notice?: ReactNode;
}

/**
 * An `entier` or `montant` input that behaves like a spreadsheet cell: getting
 * the focus selects the whole value (and a click does not undo it), typing
 * replaces it, and while focused the input shows exactly what was typed, so
 * the caret never jumps and a leading "-" stays. Each keystroke hands the
 * number read from the text to the form; the grouped display comes back on blur.
 */
function NumberInput({
  id,
  value,
  field,
  p,
  invalid,
  onChange,
}: {
  id: string;
  value: unknown;
  field: FieldDefinition;
  p: FieldPresentation;
  invalid: boolean;
  onChange: (v: unknown) => void;
}) {
  const [typed, setInput] = useState<string | null>(null);
  const keepSelection = useRef(false);
  return (
    <input
      id={id}
      type="text"
      inputMode="numeric"
      autoComplete="off"
      placeholder={p.placeholder}
      aria-invalid={invalid || undefined}
      value={typed ?? numberForDisplay(value, field.type, false)}
      onFocus={(e) => {
        setInput(e.currentTarget.value);
        e.currentTarget.select();
        keepSelection.current = true;
      }}
      onMouseUp={(e) => {
        // The mouse-up of the click that gave the focus would put a caret in the selection.
        if (keepSelection.current) e.preventDefault();
        keepSelection.current = false;
      }}
      onBlur={() => setInput(null)}
      onChange={(e) => {
        keepSelection.current = false;
        setInput(e.target.value);
        onChange(numberFromInput(e.target.value, false));
      }}
    />
  );
}

function Control({
  field,
  p,
  id,
  value,
  invalid,
  currency,
  onChange,
}: {
  field: FieldDefinition;
  p: FieldPresentation;
  id: string;
  value: unknown;
  invalid: boolean;
  currency: string;
  onChange: (v: unknown) => void;
}) {
  switch (field.type) {
    case 'select':
    case 'statut':
      return (
        <select
          id={id}
          value={asText(value)}
          aria-invalid={invalid || undefined}
          onChange={(e) => onChange(e.target.value)}
        >
          <option value="">Sélectionner...</option>
          {(field.options ?? []).map((o) => (
            <option key={o} value={o}>
              {o}
            </option>
          ))}
          {/* A value that came from a file or another device stays visible. */}
          {asText(value) !== '' && !(field.options ?? []).includes(asText(value)) && (
            <option value={asText(value)}>{asText(value)}</option>
          )}
        </select>
      );
    case 'textarea':
      return (
        <textarea
          id={id}
          rows={3}
          placeholder={p.placeholder}
          value={asText(value)}
          aria-invalid={invalid || undefined}
          onChange={(e) => onChange(e.target.value)}
        />
      );
    case 'calcule':
      return (
        <input
          id={id}
          type="text"
          readOnly
          tabIndex={-1}
          value={typeof value === 'number' && Number.isFinite(value) ? moneyText(value, currency) : asText(value)}
        />
      );
    case 'entier':
    case 'montant':
      return <NumberInput id={id} value={value} field={field} p={p} invalid={invalid} onChange={onChange} />;
    default: {
      const phone = isPhoneKey(field.cle);
      return (
        <input
          id={id}
          type={phone ? 'tel' : 'text'}
          inputMode={phone ? 'tel' : undefined}
          placeholder={p.placeholder}
          value={asText(value)}
          aria-invalid={invalid || undefined}
          onChange={(e) => onChange(e.target.value)}
        />
      );
    }
  }
}

function FieldBlock({
  field,
  p,
  value,
  error,
  currency,
  onChange,
}: {
  field: FieldDefinition;
  p: FieldPresentation;
  value: unknown;
  error?: string;
  currency: string;
  onChange: (v: unknown) => void;
}) {
  const id = `kovari-champ-${field.cle}`;
  if (field.type === 'date') {
    return (
      <LabelledField id={id} label={p.shortLabel} required={field.obligatoire} labelTitle={p.tooltip}>
        <DateField
          id={id}
          value={asText(value)}
          onChange={onChange}
          label={p.fullLabel}
          required={field.obligatoire}
          error={error}
        />
      </LabelledField>
    );
  }
  return (
    <LabelledField
      id={id}
      label={p.shortLabel}
      required={field.obligatoire}
      labelTitle={p.tooltip}
      labelAside={
        <span className="kovari-ws-aide-marque" title={p.hint} aria-hidden="true">
          ?
        </span>
      }
      hint={p.hint}
      error={error}
      className="kovari-ws-champ"
    >
      <Control
        field={field}
        p={p}
        id={id}
        value={value}
        invalid={Boolean(error)}
        currency={currency}
        onChange={onChange}
      />
    </LabelledField>
  );
}

export function RecordForm(props: RecordFormProps) {
  const { module, values, errors, currency, dialCode, windowWidth } = props;
  const regime = formRegime(windowWidth);
  const presentations = useMemo(
    () => new Map(module.champs.map((f) => [f.cle, presentField(f, { currency, dialCode })])),
    [module, currency, dialCode],
  );
  const rows = useMemo(
    () => layoutForm(module.champs, regime, { currency, dialCode }),
    [module, regime, currency, dialCode],
  );
  const fields = useMemo(() => new Map(module.champs.map((f) => [f.cle, f])), [module]);

  // After a save refused for errors, the first field in error (in form order)
  // comes into view with the focus; errors cleared while typing move nothing.
  const formElement = useRef<HTMLFormElement>(null);
  const errorsBefore = useRef(errors);
  useEffect(() => {
    const before = errorsBefore.current;
    errorsBefore.current = errors;
    if (!Object.keys(errors).some((key) => errors[key] && !before[key])) return;
    const first = module.champs.find((f) => errors[f.cle]);
    const el = first && formElement.current?.querySelector<HTMLElement>(`#kovari-champ-${first.cle}`);
    if (!el) return;
    el.focus({ preventScroll: true });
    el.closest('.kovari-ws-cellule')?.scrollIntoView({ block: 'center' });
  }, [errors, module]);

  return (
    <section className="kovari-ecran kovari-ws-formulaire" aria-label={props.title}>
      <h2 className="kovari-ecran-titre">{props.title}</h2>
      {props.notice}
      <form
        ref={formElement}
        className="kovari-carte"
        noValidate
        onSubmit={(e) => {
          e.preventDefault();
          props.onSave();
        }}
      >
        <div className="kovari-ws-rangees">
          {rows.map((row, i) => (
            <div key={i} className="kovari-ws-rangee">
              {row.fields.map((c) => {
                const f = fields.get(c.key)!;
                return (
                  <div
                    key={c.key}
                    className={c.compact ? 'kovari-ws-cellule kovari-ws-compact' : 'kovari-ws-cellule'}
                    style={{ flexBasis: `calc(${c.percent}% - 16px)` }}
                    data-champ={c.key}
                  >
                    <FieldBlock
                      field={f}
                      p={presentations.get(c.key)!}
                      value={values[c.key]}
                      error={errors[c.key]}
                      currency={currency}
                      onChange={(v) => props.onChange(c.key, v)}
                    />
                  </div>
                );
              })}
            </div>
          ))}
        </div>
        <div className="kovari-formulaire-actions kovari-ws-actions-formulaire">
          {props.onTraining && (
            <button type="button" className="kovari-bouton" onClick={props.onTraining}>
              S'entraîner sur ce formulaire
            </button>
          )}
          <button type="button" className="kovari-bouton" onClick={props.onCancel}>
            Annuler
          </button>
          <button type="submit" className="kovari-bouton kovari-bouton-primaire" disabled={props.record}>
            Enregistrer
          </button>
        </div>
      </form>
    </section>
  );
}
