// The self-contained HTML page that the print path hands to the web view's print
// function, laid out for A4. It is written into a frame of the application's own
// origin, so nothing taken from the document or the profile may reach it as
// markup: every text and attribute is escaped, and images are accepted only as
// base64 data URLs of PNG, JPEG or WebP.
import { DENSITY_CSS, type CellAlignment, type Density } from '../data/layoutPrefs';
import { safeImageOrNull } from './images';
import { GEOMETRY, densityOf, formatLabel, orientationOf, type RecordDocument } from './recordDocument';

const ESCAPES: Readonly<Record<string, string>> = {
  '&': '&amp;',
  '<': '&lt;',
  '>': '&gt;',
  '"': '&quot;',
  "'": '&#39;',
};

/** Text or attribute value made inert in HTML. */
export function escapeHtml(value: unknown): string {
  return String(value ?? '').replace(/[&<>"']/g, (c) => ESCAPES[c]);
}

const H = new Set(['left', 'center', 'right']);
const V = new Set(['top', 'middle', 'bottom']);

function cellStyle(a: CellAlignment | undefined, column: string | undefined, density: Density): string {
  const h = a?.h && H.has(a.h) ? a.h : column && H.has(column) ? column : 'left';
  const v = a?.v && V.has(a.v) ? a.v : 'middle';
  const pad = DENSITY_CSS[a?.pad && a.pad in DENSITY_CSS ? a.pad : density];
  return `text-align:${h};vertical-align:${v};padding:${pad}`;
}

function img(url: string | undefined, alt: string, style: string): string {
  const safe = safeImageOrNull(url);
  return safe ? `<img src="${escapeHtml(safe)}" alt="${escapeHtml(alt)}" style="${style}">` : '';
}

function signatureBlock(doc: RecordDocument): string {
  const s = doc.structure;
  const sig = s.apposerSignature
    ? img(s.signatureDataUrl, 'Signature', 'max-height:66px;max-width:130px;object-fit:contain')
    : '';
  const stamp = s.apposerCachet
    ? img(s.cachetDataUrl, 'Cachet', 'max-height:76px;max-width:76px;object-fit:contain')
    : '';
  const parts = [
    `<div>Fait à ${escapeHtml(s.villeSignature || '________')}, le ${escapeHtml(doc.dateDocument)}</div>`,
    `<div style="font-weight:700;margin-top:4px">${escapeHtml(s.signataireFonction || 'Le Responsable')}</div>`,
  ];
  if (sig || stamp) {
    parts.push(
      `<div style="display:flex;justify-content:center;align-items:center;gap:12px;margin:8px 0">${sig}${stamp}</div>`,
    );
    parts.push('<div style="font-size:10px;color:#64748B;font-style:italic">Signature importée</div>');
  } else {
    parts.push('<div style="color:#64748B;font-size:11px;margin:26px 0 34px">Signature et cachet</div>');
  }
  const name = [s.signataireTitre, s.signataireNom].filter((p) => p && p.trim() !== '').join(' ');
  if (name) parts.push(`<div style="font-weight:800;color:#1D3F91;margin-top:6px">${escapeHtml(name)}</div>`);
  return `<div class="sign">${parts.join('')}</div>`;
}

/** The whole HTML print document of a record document. */
export function buildPrintHtml(doc: RecordDocument): string {
  const orientation = orientationOf(doc);
  const landscape = orientation === 'landscape';
  const g = GEOMETRY[orientation];
  const density = densityOf(doc);
  const s = doc.structure;
  const logo = s.afficherLogo ? img(s.logoDataUrl, 'Logo', 'max-height:54px;max-width:110px;object-fit:contain') : '';
  const meta = [s.mentionsDroite, doc.reference ? `Réf. : ${doc.reference}` : '', `Date : ${doc.dateDocument}`]
    .filter((p) => p)
    .map(escapeHtml)
    .join('\n');
  const head = doc.entetes
    .map(
      (t, i) =>
        `<th style="${cellStyle(doc.alignementsEntetes?.[i], doc.alignements?.[i], density)}">${escapeHtml(t)}</th>`,
    )
    .join('');
  const rows = doc.lignes
    .map(
      (row, r) =>
        `<tr>${doc.entetes
          .map(
            (_, i) =>
              `<td style="${cellStyle(doc.alignementsCellules?.[r]?.[i], doc.alignements?.[i], density)}">${escapeHtml(row[i] ?? '')}</td>`,
          )
          .join('')}</tr>`,
    )
    .join('');
  const totals =
    doc.ligneTotaux && doc.ligneTotaux.length > 0
      ? `<tr class="tot">${doc.entetes
          .map(
            (_, i) =>
              `<td style="${cellStyle(undefined, doc.alignements?.[i], density)};font-weight:700">${escapeHtml(doc.ligneTotaux![i] ?? '')}</td>`,
          )
          .join('')}</tr>`
      : '';
  const table =
    doc.entetes.length > 0 ? `<table><thead><tr>${head}</tr></thead><tbody>${rows}${totals}</tbody></table>` : '';
  // The footer names the format; the page number and count come from the print
  // engine's page counters where it has them (a fixed "1 / 1" would be wrong
  // on every print of several pages).
  const css = `
@page { size: A4 ${orientation}; margin: ${g.margeCssMm}mm; }
body { font-family: Inter, Arial, sans-serif; color: #111318; background: #fff; margin: 0; padding: 0; -webkit-print-color-adjust: exact; print-color-adjust: exact; }
.band { height: 5px; background: linear-gradient(90deg, #1D3F91 0%, #1D3F91 74%, #E8A808 74%, #E8A808 100%); margin-bottom: 10px; }
.hdr { display: grid; grid-template-columns: 1fr auto 1fr; gap: 14px; align-items: center; padding-bottom: 12px; border-bottom: 2px solid #1D3F91; margin-bottom: 16px; }
.org { font-weight: 800; color: #1D3F91; font-size: 15px; }
.meta { text-align: right; font-size: 11.5px; color: #334155; white-space: pre-line; }
h1 { text-align: center; font-size: 16px; text-transform: uppercase; margin: 0 0 14px; }
table { width: 100%; border-collapse: collapse; border: 1pt solid #64748B; font-size: ${landscape ? 11 : 12}px; table-layout: auto; }
thead { display: table-header-group; }
tr { break-inside: avoid; page-break-inside: avoid; }
thead th { background: #1D3F91; color: #fff; padding: 6px 7px; border: 0.75pt solid #93A8D8; overflow-wrap: anywhere; }
tbody td { padding: 6px 7px; border: 0.75pt solid #94A3B8; overflow-wrap: anywhere; }
tbody tr:nth-child(even) { background: #F8FAFC; }
tr.tot td { background: #E4E7EC; }
.sign { margin-top: 24px; margin-left: auto; width: 270px; text-align: center; font-size: 12px; break-inside: avoid; page-break-inside: avoid; }
.ftr { margin-top: 20px; padding-top: 8px; border-top: 1px solid #CBD5E1; display: flex; justify-content: space-between; font-size: 10.5px; color: #5A6070; }
@page { @bottom-right { content: "Page " counter(page) " / " counter(pages); font: 10.5px Inter, Arial, sans-serif; color: #5A6070; } }
`;
  return `<!DOCTYPE html>
<html lang="fr"><head><meta charset="UTF-8"><title>${escapeHtml(doc.titre)}</title><style>${css}</style></head>
<body><div class="band"></div>
<div class="hdr"><div class="org">${escapeHtml(s.nomOrganisme)}</div><div>${logo}</div><div class="meta">${meta}</div></div>
<h1>${escapeHtml(doc.titre)}</h1>
${table}
${doc.signable ? signatureBlock(doc) : ''}
<div class="ftr"><span></span><span>${formatLabel(orientation)}</span></div>
</body></html>`;
}
