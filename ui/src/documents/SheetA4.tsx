// One page of a record document drawn as an A4 sheet on screen (the PDF itself
// is not rendered for the preview). React escapes every text; images are
// accepted only as base64 data URLs of PNG, JPEG or WebP.
import type { CSSProperties } from 'react';
import { DENSITY_CSS, type CellAlignment, type Density } from '../data/layoutPrefs';
import { safeImageOrNull } from './images';
import { densityOf, formatLabel, orientationOf, type DocumentKind, type RecordDocument } from './recordDocument';
import { ROWS_PER_PAGE, SHEET, firstRowOf, pageCount } from './viewerLogic';

function cellStyle(a: CellAlignment | undefined, column: string | undefined, density: Density): CSSProperties {
  return {
    textAlign: (a?.h ?? column ?? 'left') as CSSProperties['textAlign'],
    verticalAlign: a?.v ?? 'middle',
    padding: DENSITY_CSS[a?.pad ?? density],
  };
}

export function SheetA4({ doc, kind, page }: { doc: RecordDocument; kind: DocumentKind; page: number }) {
  const orientation = orientationOf(doc);
  const landscape = orientation === 'landscape';
  const size = SHEET[orientation];
  const pages = pageCount(doc.lignes.length, orientation);
  const last = page === pages - 1;
  const first = firstRowOf(page, orientation);
  const rows = doc.lignes.slice(first, first + ROWS_PER_PAGE[orientation]);
  const density = densityOf(doc);
  const s = doc.structure;
  const logo = s.afficherLogo ? safeImageOrNull(s.logoDataUrl) : null;
  const sig = s.apposerSignature ? safeImageOrNull(s.signatureDataUrl) : null;
  const stamp = s.apposerCachet ? safeImageOrNull(s.cachetDataUrl) : null;
  const format = formatLabel(orientation);
  const n = doc.entetes.length;
  const labelColumn = (i: number) => kind === 'fiche' && (i === 0 || i === 2);
  const name = [s.signataireTitre, s.signataireNom].filter((p) => p && p.trim() !== '').join(' ');
  return (
    <div className="kovari-feuille" style={{ width: size.width, minHeight: size.height }} data-testid="feuille-a4">
      <div className="kovari-feuille-bande" />
      <div className="kovari-feuille-entete">
        <div>
          <div className="kovari-feuille-org">{s.nomOrganisme}</div>
          {(s.niveaux ?? [])
            .filter((l) => l)
            .map((l, i) => (
              <div key={i} className="kovari-feuille-niveau">
                {l}
              </div>
            ))}
        </div>
        <div className="kovari-feuille-logo">{logo && <img src={logo} alt="Logo" />}</div>
        <div className="kovari-feuille-meta">
          {[
            s.mentionsDroite,
            doc.reference ? `Réf. : ${doc.reference}` : '',
            `Date : ${doc.dateDocument}`,
            `Format : ${format}`,
          ]
            .filter((l) => l)
            .join('\n')}
        </div>
      </div>
      <h3 className="kovari-feuille-titre" style={{ fontSize: landscape ? 15.5 : 15 }}>
        {doc.titre}
      </h3>
      <p className="kovari-feuille-sous-titre">
        {`Format ${landscape ? 'Paysage (A4 horizontal)' : 'Portrait (A4 vertical)'} (${landscape ? '297 × 210 mm' : '210 × 297 mm'})`}
        {n > 0 ? ` · ${n} colonnes` : ''}
      </p>
      {n > 0 && (
        <table className="kovari-feuille-table" style={{ fontSize: landscape ? 12 : 12.5 }}>
          <thead>
            <tr>
              {doc.entetes.map((t, i) => (
                <th key={i} style={cellStyle(doc.alignementsEntetes?.[i], doc.alignements?.[i], density)}>
                  {t}
                </th>
              ))}
            </tr>
          </thead>
          <tbody>
            {rows.map((row, r) => (
              <tr key={first + r}>
                {doc.entetes.map((_, i) => (
                  <td
                    key={i}
                    className={labelColumn(i) ? 'kovari-feuille-rubrique' : undefined}
                    style={cellStyle(doc.alignementsCellules?.[first + r]?.[i], doc.alignements?.[i], density)}
                  >
                    {row[i] ?? ''}
                  </td>
                ))}
              </tr>
            ))}
            {last && doc.ligneTotaux && doc.ligneTotaux.length > 0 && (
              <tr className="kovari-feuille-totaux">
                {doc.entetes.map((_, i) => (
                  <td
                    key={i}
                    style={{
                      textAlign: (doc.alignements?.[i] ?? (i === 0 ? 'left' : 'right')) as CSSProperties['textAlign'],
                      padding: DENSITY_CSS[density],
                    }}
                  >
                    {doc.ligneTotaux![i] ?? ''}
                  </td>
                ))}
              </tr>
            )}
          </tbody>
        </table>
      )}
      {last && doc.signable && (
        <div className="kovari-feuille-signature" data-testid="bloc-signature">
          <div className="kovari-feuille-fait">{`Fait à ${s.villeSignature || '________'}, le ${doc.dateDocument}`}</div>
          <div className="kovari-feuille-fonction">{s.signataireFonction || 'Le Responsable'}</div>
          {sig || stamp ? (
            <>
              <div className="kovari-feuille-images">
                {sig && <img src={sig} alt="Signature" className="kovari-feuille-sig" />}
                {stamp && <img src={stamp} alt="Cachet" className="kovari-feuille-cachet" />}
              </div>
              <div className="kovari-feuille-importee">Signature importée</div>
            </>
          ) : (
            <div className="kovari-feuille-manuscrit">Signature et cachet</div>
          )}
          {s.signataireNom && s.signataireNom.trim() !== '' && <div className="kovari-feuille-nom">{name}</div>}
        </div>
      )}
      <div className="kovari-feuille-pied">
        <span>{s.nomOrganisme}</span>
        <strong>{`${format} · Page ${page + 1} / ${pages}`}</strong>
      </div>
    </div>
  );
}
