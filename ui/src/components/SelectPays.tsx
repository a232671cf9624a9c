import { COUNTRIES, countryOptionLabel } from '../data/countries';

/** The country and currency choice of the set-up wizard and the settings. */
export function SelectPays({ id, value, onChange }: { id: string; value: string; onChange: (code: string) => void }) {
  return (
    <select id={id} value={value} onChange={(e) => onChange(e.target.value)}>
      {COUNTRIES.map((p) => (
        <option key={p.code} value={p.code}>
          {countryOptionLabel(p)}
        </option>
      ))}
    </select>
  );
}
