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
  ligne: string;
  colonne: string;
  /** Row number from 1 for a body cell; 0 for a header. */
  numero: number;
}

export interface AlignmentState {
  layout: ModuleLayout;
  actif: boolean;
  cible: AlignmentTarget | null;
  portee: AlignmentScope;
}

const fieldType = (module: ModuleDefinition, cle: string) => module.champs.find((f) => f.cle === cle)?.type;

/** The alignment state of a module and its operations. */
export function useAlignment(module: ModuleDefinition) {
  const [state, setState] = useState<AlignmentState>(() => ({
    layout: readLayout(module.id),
    actif: false,
    cible: null,
    portee: 'Cellule',
  }));

  /** Style of a header (row key "__header__") or body cell. */
  const style = (ligne: string, colonne: string): React.CSSProperties => {
    const a = resolveAlignment(state.layout, ligne, colonne, fieldType(module, colonne));
    return { textAlign: a.h, verticalAlign: a.v, padding: DENSITY_CSS[a.pad] };
  };

  const basculer = (records: readonly RecordValues[]) =>
    setState((s) => {
      if (s.actif) return { ...s, actif: false };
      const first = records[0];
      const cible =
        s.cible ?? (first ? { ligne: String(first.id ?? ''), colonne: module.colonnes[0], numero: 1 } : null);
      return { ...s, actif: true, cible, portee: s.cible ? s.portee : 'Cellule' };
    });

  /** A click (in alignment mode) or a double click (always) on a cell. */
  const cibler = (cible: AlignmentTarget, activer: boolean) =>
    setState((s) =>
      s.actif || activer ? { ...s, actif: true, cible, portee: cible.ligne === HEADER_ROW ? 'Colonne' : 'Cellule' } : s,
    );

  const appliquer = (settings: CellAlignment) =>
    setState((s) => {
      let layout = s.layout;
      if (!s.cible) {
        if (!settings.pad) return s;
        layout = setDensity(layout, settings.pad);
      } else if (s.portee === 'Colonne') {
        layout = setColumn(layout, s.cible.colonne, settings);
      } else {
        layout = setCell(layout, s.cible.ligne, s.cible.colonne, settings);
      }
      return { ...s, layout: saveLayout(module.id, layout) };
    });

  return {
    state,
    style,
    basculer,
    cibler,
    appliquer,
    setPortee: (portee: AlignmentScope) => setState((s) => ({ ...s, portee })),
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
  const cible = state.cible;
  const label = cible ? (module.champs.find((f) => f.cle === cible.colonne)?.libelle ?? cible.colonne) : '';
  const actuel = cible
    ? resolveAlignment(
        state.layout,
        state.portee === 'Colonne' ? HEADER_ROW : cible.ligne,
        cible.colonne,
        fieldType(module, cible.colonne),
      )
    : { h: 'left', v: 'middle', pad: state.layout.densiteGlobale };
  const groupe = <T extends string | undefined>(
    titre: string,
    options: [T, string][],
    valeur: T,
    choisir: (v: T) => void,
    desactive = false,
  ) => (
    <div role="group" aria-label={titre} className="kovari-ws-alignement-groupe">
      <span>{titre}</span>
      {options.map(([v, texte]) => (
        <button
          key={texte}
          type="button"
          disabled={desactive}
          aria-pressed={valeur === v}
          className={`kovari-bouton${valeur === v ? ' kovari-bouton-primaire' : ''}`}
          onClick={() => choisir(v)}
        >
          {texte}
        </button>
      ))}
    </div>
  );
  return (
    <div className="kovari-ws-alignement" role="region" aria-label="Alignement et espacement des cellules du tableau">
      <strong data-testid="cible-alignement">
        {!cible
          ? 'Cliquez sur une cellule du tableau'
          : cible.ligne === HEADER_ROW
            ? `En-tête · ${label}`
            : `Ligne ${cible.numero} · ${label}`}
      </strong>
      {groupe<AlignmentScope>(
        'Portée',
        [
          ['Cellule', 'Cellule'],
          ['Colonne', 'Colonne'],
        ],
        state.portee,
        controls.setPortee,
      )}
      {groupe('Horizontal', H, actuel.h as CellAlignment['h'], (h) => controls.appliquer({ h }), !cible)}
      {groupe('Vertical', V, actuel.v as CellAlignment['v'], (v) => controls.appliquer({ v }), !cible)}
      {groupe<Density>('Marges', D, actuel.pad, (pad) => controls.appliquer({ pad }))}
      <button type="button" className="kovari-bouton" onClick={controls.reinitialiser}>
        Réinitialiser
      </button>
    </div>
  );
}
