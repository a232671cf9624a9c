// Settings section: the remembered orientation of each kind of document.
import { useState } from 'react';
import {
  orientationWord,
  readOrientations,
  rememberOrientation,
  resetOrientations,
  type Orientation,
  type OrientationKind,
} from '../data/layoutPrefs';
import { OrientationSelector } from './OrientationSelector';

const ROWS: { kind: OrientationKind; label: string; notice: string }[] = [
  { kind: 'fiche', label: 'Fiches individuelles', notice: 'Orientation des fiches individuelles enregistrée' },
  {
    kind: 'liste',
    label: 'États récapitulatifs & tableaux',
    notice: 'Orientation des états récapitulatifs enregistrée',
  },
  { kind: 'vierge', label: 'Fiches vierges terrain (PDF)', notice: 'Orientation des fiches vierges enregistrée' },
];

export function OrientationSettings({ notify }: { notify: (text: string) => void }) {
  // Read again each time the section is shown (the screen is entered anew).
  const [prefs, setPrefs] = useState(readOrientations);
  const choose = (kind: OrientationKind, label: string, o: Orientation) => {
    setPrefs(rememberOrientation(kind, o));
    notify(`${label} : ${orientationWord(o)}.`);
  };
  return (
    <div id="parametres-orientation" className="kovari-carte kovari-section-parametres">
      <h3 className="kovari-section-titre">Orientation par défaut des impressions et exports PDF</h3>
      <p className="kovari-texte-discret">
        Choisissez l'orientation mémorisée (Portrait ou Paysage) pour vos impressions directes et fichiers PDF. Vous
        pouvez aussi la modifier à tout moment juste avant d'imprimer ou d'exporter.
      </p>
      {ROWS.map((row) => (
        <div key={row.kind} className="kovari-orientation-ligne">
          <strong>{row.label}</strong>
          <OrientationSelector
            kind={row.kind}
            value={prefs[row.kind]}
            onChange={(o) => choose(row.kind, row.notice, o)}
          />
        </div>
      ))}
      <button
        type="button"
        className="kovari-bouton"
        onClick={() => {
          setPrefs(resetOrientations());
          notify('Orientations recommandées rétablies (Portrait pour fiches, Paysage pour états et fiches vierges).');
        }}
      >
        Rétablir les recommandations (Portrait / Paysage)
      </button>
    </div>
  );
}
