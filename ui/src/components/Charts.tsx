// Small charts drawn as SVG: bars stacked by series, and plain bars. The
// picture is hidden from assistive technology; a table under it carries the
// same numbers as text (visually hidden, read by screen readers and tests).
import { useId } from 'react';
import './charts.css';

export interface BarChartProps {
  title: string;
  /** One label per bar (day, week...). */
  categories: readonly string[];
  /** Short label shown under a bar; empty to leave it out (keeps a 360 px screen readable). */
  label?: (index: number) => string;
  /** Series names: one colour each, stacked from the bottom in this order. */
  series: readonly string[];
  /** Per bar, one value per series. */
  values: readonly (readonly number[])[];
  /** How a value reads in the text alternative and the tooltips. */
  format: (n: number) => string;
  /** Header of the first column of the text alternative. */
  categoryHeader: string;
}

const W = 320;
const H = 150;
const PAD_BOTTOM = 18;
const PAD_TOP = 14;

/** A round top value of the scale: 1, 2 or 5 times a power of ten, at least the maximum. */
export function niceMax(max: number): number {
  if (!(max > 0)) return 1;
  const p = 10 ** Math.floor(Math.log10(max));
  for (const k of [1, 2, 5, 10]) if (k * p >= max) return k * p;
  return 10 * p;
}

export function BarChart({ title, categories, label, series, values, format, categoryHeader }: BarChartProps) {
  const id = useId();
  const totals = values.map((v) => v.reduce((a, b) => a + b, 0));
  const top = niceMax(Math.max(0, ...totals));
  const n = Math.max(1, categories.length);
  const slot = W / n;
  const bar = Math.max(2, slot * 0.7);
  const scale = (v: number) => (v / top) * (H - PAD_TOP - PAD_BOTTOM);
  const multi = series.length > 1;
  return (
    <figure className="kovari-graphique" aria-labelledby={`${id}-titre`}>
      <figcaption id={`${id}-titre`} className="kovari-graphique-titre">
        {title}
      </figcaption>
      <svg
        viewBox={`0 0 ${W} ${H}`}
        className="kovari-graphique-svg"
        aria-hidden="true"
        focusable="false"
        preserveAspectRatio="none"
      >
        <line x1={0} x2={W} y1={H - PAD_BOTTOM} y2={H - PAD_BOTTOM} className="kovari-graphique-axe" />
        <text x={2} y={10} className="kovari-graphique-echelle">
          {format(top)}
        </text>
        {values.map((vals, i) => {
          let y = H - PAD_BOTTOM;
          const x = i * slot + (slot - bar) / 2;
          return (
            <g key={i}>
              <title>{`${categories[i]} : ${format(totals[i])}`}</title>
              {vals.map((v, s) => {
                if (v <= 0) return null;
                const h = scale(v);
                y -= h;
                return <rect key={s} x={x} y={y} width={bar} height={h} className={`kovari-serie-${s}`} />;
              })}
              {label && label(i) && (
                <text x={x + bar / 2} y={H - 5} textAnchor="middle" className="kovari-graphique-etiquette">
                  {label(i)}
                </text>
              )}
            </g>
          );
        })}
      </svg>
      {multi && (
        <ul className="kovari-graphique-legende" aria-hidden="true">
          {series.map((s, i) => (
            <li key={s}>
              <span className={`kovari-pastille kovari-serie-${i}`} />
              {s}
            </li>
          ))}
        </ul>
      )}
      <table className="kovari-lecteur-ecran" data-testid="alternative-texte">
        <caption>{title}</caption>
        <thead>
          <tr>
            <th scope="col">{categoryHeader}</th>
            {multi &&
              series.map((s) => (
                <th key={s} scope="col">
                  {s}
                </th>
              ))}
            <th scope="col">Total</th>
          </tr>
        </thead>
        <tbody>
          {categories.map((c, i) => (
            <tr key={c}>
              <th scope="row">{c}</th>
              {multi && values[i].map((v, s) => <td key={s}>{format(v)}</td>)}
              <td>{format(totals[i])}</td>
            </tr>
          ))}
        </tbody>
      </table>
    </figure>
  );
}

export interface BarListProps {
  title: string;
  rows: readonly { label: string; value: number }[];
}

/** Horizontal bars with their label and number written out: readable as is by everyone. */
export function BarList({ title, rows }: BarListProps) {
  const max = Math.max(1, ...rows.map((l) => l.value));
  return (
    <figure className="kovari-graphique">
      <figcaption className="kovari-graphique-titre">{title}</figcaption>
      <ul className="kovari-barres-liste">
        {rows.map((l, i) => (
          <li key={l.label}>
            <span className="kovari-barres-libelle">{l.label}</span>
            <span className="kovari-barres-piste" aria-hidden="true">
              <span
                className={`kovari-barres-valeur kovari-serie-${i}`}
                style={{ width: `${(l.value / max) * 100}%` }}
              />
            </span>
            <span className="kovari-barres-nombre">{l.value}</span>
          </li>
        ))}
      </ul>
    </figure>
  );
}
