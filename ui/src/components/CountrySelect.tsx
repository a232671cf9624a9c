import { COUNTRIES, countryByCode, countryOptionLabel } from '../data/countries';

/**
 * The country and currency choice of the set-up wizard and the settings; a code
 * missing from the table shows as "CG". A phone cuts the closed list's text
 * before the currency, so a line under it repeats the currency there.
 */
export function CountrySelect({
  id,
  value,
  onChange,
}: {
  id: string;
  value: string;
  onChange: (code: string) => void;
}) {
  const country = countryByCode(value);
  return (
    <>
      <select id={id} value={country.code} onChange={(e) => onChange(e.target.value)}>
        {COUNTRIES.map((p) => (
          <option key={p.code} value={p.code}>
            {countryOptionLabel(p)}
          </option>
        ))}
      </select>
      <p className="kovari-pays-devise kovari-seulement-telephone" aria-hidden="true">
        Devise : {country.currencyLabel} ({country.currencyCode})
      </p>
    </>
  );
}
