// The record form: one control per field, chosen by the field's type, laid out
// in rows whose widths come from the field presentation. The form owns its
// values; saving and leaving are decided by the workspace.
import { useEffect, useMemo, useRef, useState, type ReactNode } from 'react';
import type { FieldDefinition, ModuleDefinition, RecordValues } from '../data/catalogue';
import { DateField } from '../components/DateField';
import { moneyText } from '../data/money';
import { numberForDisplay, numberFromInput } from '../data/numbers';
import { formRegime, isPhoneKey, layoutForm, presentField, type FieldPresentation } from './fieldPresentation';

export interface RecordFormProps {
  module: ModuleDefinition;
  /** Values being edited (computed fields recomputed). */
  valeurs: RecordValues;
  erreurs: Record<string, string>;
  devise: string;
  indicatif?: string;
  largeurFenetre: number;
  titre: string;
  enregistrement: boolean;
  onChange: (cle: string, valeur: unknown) => void;
  onEnregistrer: () => void;
  onAnnuler: () => void;
  /** "S'entraîner sur ce formulaire", when offered. */
  onEntrainement?: () => void;
  avis?: ReactNode;
}

const asText = (v: unknown) => (v === undefined || v === null ? '' : String(v));

/**
 * An `entier` or `montant` input that behaves like a spreadsheet cell: getting
 * the focus selects the whole value (and a click does not undo it), typing
 * replaces it, and while focused the input shows exactly what was typed, so
 * the caret never jumps and a leading "-" stays. Each keystroke hands the
 * number read from the text to the form; the grouped display comes back on blur.
 */
function NumberInput({
  id,
  valeur,
  field,
  p,
  invalide,
  onChange,
}: {
  id: string;
  valeur: unknown;
  field: FieldDefinition;
  p: FieldPresentation;
  invalide: boolean;
  onChange: (v: unknown) => void;
}) {
  const [saisie, setSaisie] = useState<string | null>(null);
  const keepSelection = useRef(false);
  return (
    <input
      id={id}
      type="text"
      inputMode="numeric"
      autoComplete="off"
      placeholder={p.placeholder}
      aria-invalid={invalide || undefined}
      value={saisie ?? numberForDisplay(valeur, field.type, false)}
      onFocus={(e) => {
        setSaisie(e.currentTarget.value);
        e.currentTarget.select();
        keepSelection.current = true;
      }}
      onMouseUp={(e) => {
        // The mouse-up of the click that gave the focus would put a caret in the selection.
        if (keepSelection.current) e.preventDefault();
        keepSelection.current = false;
      }}
      onBlur={() => setSaisie(null)}
      onChange={(e) => {
        keepSelection.current = false;
        setSaisie(e.target.value);
        onChange(numberFromInput(e.target.value, false));
      }}
    />
  );
}

function Control({
  field,
  p,
  id,
  valeur,
  invalide,
  devise,
  onChange,
}: {
  field: FieldDefinition;
  p: FieldPresentation;
  id: string;
  valeur: unknown;
  invalide: boolean;
  devise: string;
  onChange: (v: unknown) => void;
}) {
  switch (field.type) {
    case 'select':
    case 'statut':
      return (
        <select
          id={id}
          value={asText(valeur)}
          aria-invalid={invalide || undefined}
          onChange={(e) => onChange(e.target.value)}
        >
          <option value="">Sélectionner...</option>
          {(field.options ?? []).map((o) => (
            <option key={o} value={o}>
              {o}
            </option>
          ))}
          {/* A value that came from a file or another device stays visible. */}
          {asText(valeur) !== '' && !(field.options ?? []).includes(asText(valeur)) && (
            <option value={asText(valeur)}>{asText(valeur)}</option>
          )}
        </select>
      );
    case 'textarea':
      return (
        <textarea
          id={id}
          rows={3}
          placeholder={p.placeholder}
          value={asText(valeur)}
          aria-invalid={invalide || undefined}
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
          value={typeof valeur === 'number' && Number.isFinite(valeur) ? moneyText(valeur, devise) : asText(valeur)}
        />
      );
    case 'entier':
    case 'montant':
      return <NumberInput id={id} valeur={valeur} field={field} p={p} invalide={invalide} onChange={onChange} />;
    default: {
      const phone = isPhoneKey(field.cle);
      return (
        <input
          id={id}
          type={phone ? 'tel' : 'text'}
          inputMode={phone ? 'tel' : undefined}
          placeholder={p.placeholder}
          value={asText(valeur)}
          aria-invalid={invalide || undefined}
          onChange={(e) => onChange(e.target.value)}
        />
      );
    }
  }
}

function FieldBlock({
  field,
  p,
  valeur,
  erreur,
  devise,
  onChange,
}: {
  field: FieldDefinition;
  p: FieldPresentation;
  valeur: unknown;
  erreur?: string;
  devise: string;
  onChange: (v: unknown) => void;
}) {
  const id = `kovari-champ-${field.cle}`;
  const libelle = `${p.libelleCourt}${field.obligatoire ? ' *' : ''}`;
  if (field.type === 'date') {
    return (
      <div className="kovari-champ">
        <label htmlFor={id} title={p.infobulle}>
          {libelle}
        </label>
        <DateField
          id={id}
          value={asText(valeur)}
          onChange={onChange}
          libelle={p.libelleComplet}
          obligatoire={field.obligatoire}
          erreur={erreur}
        />
      </div>
    );
  }
  return (
    <div className="kovari-champ">
      <span className="kovari-ws-libelle-ligne">
        <label htmlFor={id} title={p.infobulle}>
          {libelle}
        </label>
        <span className="kovari-ws-aide-marque" title={p.aide} aria-hidden="true">
          ?
        </span>
      </span>
      <Control
        field={field}
        p={p}
        id={id}
        valeur={valeur}
        invalide={Boolean(erreur)}
        devise={devise}
        onChange={onChange}
      />
      <span className="kovari-ws-aide">{p.aide}</span>
      {erreur && (
        <span className="kovari-ws-erreur" role="alert">
          {erreur}
        </span>
      )}
    </div>
  );
}

export function RecordForm(props: RecordFormProps) {
  const { module, valeurs, erreurs, devise, indicatif, largeurFenetre } = props;
  const regime = formRegime(largeurFenetre);
  const presentations = useMemo(
    () => new Map(module.champs.map((f) => [f.cle, presentField(f, { devise, indicatif })])),
    [module, devise, indicatif],
  );
  const rows = useMemo(
    () => layoutForm(module.champs, regime, { devise, indicatif }),
    [module, regime, devise, indicatif],
  );
  const fields = useMemo(() => new Map(module.champs.map((f) => [f.cle, f])), [module]);

  // After a save refused for errors, the first field in error (in form order)
  // comes into view with the focus; errors cleared while typing move nothing.
  const formulaire = useRef<HTMLFormElement>(null);
  const erreursAvant = useRef(erreurs);
  useEffect(() => {
    const avant = erreursAvant.current;
    erreursAvant.current = erreurs;
    if (!Object.keys(erreurs).some((cle) => erreurs[cle] && !avant[cle])) return;
    const premier = module.champs.find((f) => erreurs[f.cle]);
    const el = premier && formulaire.current?.querySelector<HTMLElement>(`#kovari-champ-${premier.cle}`);
    if (!el) return;
    el.focus({ preventScroll: true });
    el.closest('.kovari-ws-cellule')?.scrollIntoView({ block: 'center' });
  }, [erreurs, module]);

  return (
    <section className="kovari-ecran kovari-ws-formulaire" aria-label={props.titre}>
      <h2 className="kovari-ecran-titre">{props.titre}</h2>
      {props.avis}
      <form
        ref={formulaire}
        className="kovari-carte"
        noValidate
        onSubmit={(e) => {
          e.preventDefault();
          props.onEnregistrer();
        }}
      >
        <div className="kovari-ws-rangees">
          {rows.map((row, i) => (
            <div key={i} className="kovari-ws-rangee">
              {row.champs.map((c) => {
                const f = fields.get(c.cle)!;
                return (
                  <div
                    key={c.cle}
                    className={c.compact ? 'kovari-ws-cellule kovari-ws-compact' : 'kovari-ws-cellule'}
                    style={{ flexBasis: `calc(${c.pourcent}% - 16px)` }}
                    data-champ={c.cle}
                  >
                    <FieldBlock
                      field={f}
                      p={presentations.get(c.cle)!}
                      valeur={valeurs[c.cle]}
                      erreur={erreurs[c.cle]}
                      devise={devise}
                      onChange={(v) => props.onChange(c.cle, v)}
                    />
                  </div>
                );
              })}
            </div>
          ))}
        </div>
        <div className="kovari-formulaire-actions kovari-ws-actions-formulaire">
          {props.onEntrainement && (
            <button type="button" className="kovari-bouton" onClick={props.onEntrainement}>
              S'entraîner sur ce formulaire
            </button>
          )}
          <button type="button" className="kovari-bouton" onClick={props.onAnnuler}>
            Annuler
          </button>
          <button type="submit" className="kovari-bouton kovari-bouton-primaire" disabled={props.enregistrement}>
            Enregistrer
          </button>
        </div>
      </form>
    </section>
  );
}
