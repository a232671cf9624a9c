import { COUNTRIES, countryByCode, countryOptionLabel } from '../data/countries';

/** The country and currency choice of the set-up wizard and the settings; a code missing from the table shows as "CG". */
export function SelectPays({ id, value, onChange }: { id: string; value: string; onChange: (code: string) => void }) {
  return (
    <select id={id} value={countryByCode(value).code} onChange={(e) => onChange(e.target.value)}>
      {COUNTRIES.map((p) => (
        <option key={p.code} value={p.code}>
          {countryOptionLabel(p)}
        </option>
      ))}
    </select>
  );
}
