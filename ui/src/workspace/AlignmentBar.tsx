// Alignment mode of the list table: the target cell or column, and the bar that
// sets horizontal and vertical alignment and margins, saved at once per module.
import { useState } from 'react';
import type { ModuleDefinition, RecordValues } from '../data/catalogueTypes';
import {
  DENSITY_CSS,
  HEADER_ROW,
  countSettings,
  readLayout,
  resetLayout,
  resolveAlignment,
  saveLayout,
  setCell,
  setColumn,
  setDensity,
  type CellAlignment,
  type Density,
  type ModuleLayout,
} from '../data/layoutPrefs';

export type AlignmentScope = 'Cellule' | 'Colonne';

export interface AlignmentTarget {
  /** Record id, or the header row key. */
  row: string;
  column: string;
  /** Row number from 1 for a body cell; 0 for a header. */
  number: number;
}

export interface AlignmentState {
  layout: ModuleLayout;
  active: boolean;
  target: AlignmentTarget | null;
  scope: AlignmentScope;
}

const fieldType = (module: ModuleDefinition, key: string) => module.champs.find((f) => f.cle === key)?.type;

/** The alignment state of a module and its operations. */
export function useAlignment(module: ModuleDefinition) {
  const [state, setState] = useState<AlignmentState>(() => ({
    layout: readLayout(module.id),
    active: false,
    target: null,
    scope: 'Cellule',
  }));

  /** Style of a header (row key "__header__") or body cell. */
  const style = (row: string, column: string): React.CSSProperties => {
    const a = resolveAlignment(state.layout, row, column, fieldType(module, column));
    return { textAlign: a.h, verticalAlign: a.v, padding: DENSITY_CSS[a.pad] };
  };

  const toggle = (records: readonly RecordValues[]) =>
    setState((s) => {
      if (s.active) return { ...s, active: false };
      const first = records[0];
      const target =
        s.target ?? (first ? { row: String(first.id ?? ''), column: module.colonnes[0], number: 1 } : null);
      return { ...s, active: true, target, scope: s.target ? s.scope : 'Cellule' };
    });

  /** A click (in alignment mode) or a double click (always) on a cell. */
  const targetCell = (target: AlignmentTarget, enable: boolean) =>
    setState((s) =>
      s.active || enable ? { ...s, active: true, target, scope: target.row === HEADER_ROW ? 'Colonne' : 'Cellule' } : s,
    );

  const apply = (settings: CellAlignment) =>
    setState((s) => {
      let layout = s.layout;
      if (!s.target) {
        if (!settings.pad) return s;
        layout = setDensity(layout, settings.pad);
      } else if (s.scope === 'Colonne') {
        layout = setColumn(layout, s.target.column, settings);
      } else {
        layout = setCell(layout, s.target.row, s.target.column, settings);
      }
      return { ...s, layout: saveLayout(module.id, layout) };
    });

  return {
    state,
    style,
    basculer: toggle,
    cibler: targetCell,
    appliquer: apply,
    setPortee: (scope: AlignmentScope) => setState((s) => ({ ...s, scope })),
    reinitialiser: () => setState((s) => ({ ...s, layout: resetLayout(module.id) })),
    compte: (records: readonly RecordValues[]) =>
      countSettings(state.layout, new Set(records.map((r) => String(r.id ?? '')))),
  };
}

export type AlignmentControls = ReturnType<typeof useAlignment>;

const H: [CellAlignment['h'], string][] = [
  ['left', 'Gauche'],
  ['center', 'Centré'],
  ['right', 'Droite'],
];
const V: [CellAlignment['v'], string][] = [
  ['top', 'Haut'],
  ['middle', 'Milieu'],
  ['bottom', 'Bas'],
];
const D: [Density, string][] = [
  ['compact', 'Compact'],
  ['normal', 'Normal'],
  ['confort', 'Confort'],
];

export function AlignmentBar({ module, controls }: { module: ModuleDefinition; controls: AlignmentControls }) {
  const { state } = controls;
  const target = state.target;
  const label = target ? (module.champs.find((f) => f.cle === target.column)?.libelle ?? target.column) : '';
  const current = target
    ? resolveAlignment(
        state.layout,
        state.scope === 'Colonne' ? HEADER_ROW : target.row,
        target.column,
        fieldType(module, target.column),
      )
    : { h: 'left', v: 'middle', pad: state.layout.densiteGlobale };
  const group = <T extends string | undefined>(
    title: string,
    options: [T, string][],
    value: T,
    choose: (v: T) => void,
    disabled = false,
  ) => (
    <div role="group" aria-label={title} className="kovari-ws-alignement-groupe">
      <span>{title}</span>
      {options.map(([v, text]) => (
        <button
          key={text}
          type="button"
          disabled={disabled}
          aria-pressed={value === v}
          className={`kovari-bouton${value === v ? ' kovari-bouton-primaire' : ''}`}
          onClick={() => choose(v)}
        >
          {text}
        </button>
      ))}
    </div>
  );
  return (
    <div className="kovari-ws-alignement" role="region" aria-label="Alignement et espacement des cellules du tableau">
      <strong data-testid="cible-alignement">
        {!target
          ? 'Cliquez sur une cellule du tableau'
          : target.row === HEADER_ROW
            ? `En-tête · ${label}`
            : `Ligne ${target.number} · ${label}`}
      </strong>
      {group<AlignmentScope>(
        'Portée',
        [
          ['Cellule', 'Cellule'],
          ['Colonne', 'Colonne'],
        ],
        state.scope,
        controls.setPortee,
      )}
      {group('Horizontal', H, current.h as CellAlignment['h'], (h) => controls.appliquer({ h }), !target)}
      {group('Vertical', V, current.v as CellAlignment['v'], (v) => controls.appliquer({ v }), !target)}
      {group<Density>('Marges', D, current.pad, (pad) => controls.appliquer({ pad }))}
      <button type="button" className="kovari-bouton" onClick={controls.reinitialiser}>
        Réinitialiser
      </button>
    </div>
  );
}
