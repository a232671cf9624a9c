// The A4 orientation selector: "Orientation :", Portrait and Paysage (the chosen
// one in primary style) and, in its full form, the kind's recommendation.
import { recommendedOrientation, orientationWord, type Orientation, type OrientationKind } from '../data/layoutPrefs';
import './documents.css';

export function OrientationSelector({
  kind,
  value,
  onChange,
  compact = false,
}: {
  kind: OrientationKind;
  value: Orientation;
  onChange: (o: Orientation) => void;
  compact?: boolean;
}) {
  return (
    <div className="kovari-orientation" role="radiogroup" aria-label="Orientation du document A4 (impression et PDF)">
      <span>Orientation :</span>
      {(['portrait', 'landscape'] as const).map((o) => (
        <button
          key={o}
          type="button"
          role="radio"
          aria-checked={value === o}
          className={`kovari-bouton${value === o ? ' kovari-bouton-primaire' : ''}`}
          onClick={() => onChange(o)}
        >
          {orientationWord(o)}
        </button>
      ))}
      {!compact && (
        <span className="kovari-orientation-indice">{`(Recommandé : ${orientationWord(recommendedOrientation(kind))})`}</span>
      )}
    </div>
  );
}
