// The training titles: a module certificate and the final diploma, issued in the
// maker's name (never the shop's profile). Their texts, file names and the
// one-page A4 description for the PDF renderer.
import {
  MAKER_WORD,
  MANAGER_NAME,
  PRODUCT_NAME,
  MAKER_SLOGAN,
  SUPPORT_PHONE,
  MANAGER_TITLE,
  PUBLIC_VERSION,
} from '../data/identity';
import { MAKER_STAMP, MAKER_LOGO, SIGNATURE_MANAGER } from '../data/makerImages';
import type { PdfDescription, PdfNode } from '../host/pdfRenderer';
import { BRAND_BLUE, BRAND_GOLD, INK } from '../contracts/brandColours';

export type TitleKind = 'certificat' | 'diplome';

/** What the training screen asks for; the learner's name is added when the PDF is made. */
export interface TitleRequest {
  typeTitre: TitleKind;
  apprenant?: string;
  /** Certificate only. */
  moduleNom?: string;
  /** Mark out of 20, certificate only. */
  note?: number;
  dateReussite: string;
  dateDelivrance: string;
  reference: string;
}

export type CompleteTitleRequest = TitleRequest & { apprenant: string };

/** The town printed on every title, whatever the shop's profile says. */
export const TITLE_CITY = 'Brazzaville';

export function pdfHeader(t: TitleKind): string {
  return t === 'certificat'
    ? 'CERTIFICAT OFFICIEL DE RÉUSSITE DE MODULE'
    : 'DIPLÔME OFFICIEL KOVARI DE FIN DE FORMATION';
}

export function pdfStatement(d: CompleteTitleRequest): string {
  return d.typeTitre === 'certificat'
    ? `${MAKER_WORD} certifie que ${d.apprenant} a réussi avec succès le module « ${d.moduleNom ?? ''} » de la formation officielle à l'utilisation de ${PRODUCT_NAME}, avec la note vérifiée de ${d.note ?? 0}/20 (seuil requis : 14/20).`
    : `${MAKER_WORD} certifie que ${d.apprenant} a complété et réussi avec succès l'ensemble des 5 modules de la formation officielle à l'utilisation de l'application métier ${PRODUCT_NAME} (v${PUBLIC_VERSION}).`;
}

export function secondLine(d: TitleRequest): [string, string] {
  return d.typeTitre === 'certificat'
    ? ['Module validé', `${d.moduleNom ?? ''} — Note ${d.note ?? 0}/20`]
    : ['Parcours validé', 'Intégralité des 5 modules métier'];
}

export function previewTitle(t: TitleKind): string {
  return t === 'certificat' ? 'Certificat de réussite KOVARI' : 'Diplôme officiel KOVARI';
}

export function previewStatement(d: CompleteTitleRequest): string {
  return d.typeTitre === 'certificat'
    ? `${MAKER_WORD} certifie que ${d.apprenant} a réussi le module « ${d.moduleNom ?? ''} » de ${PRODUCT_NAME} avec la note vérifiée de ${d.note ?? 0}/20.`
    : `${MAKER_WORD} certifie que ${d.apprenant} a réussi l'intégralité des 5 modules de formation à l'utilisation de ${PRODUCT_NAME}.`;
}

export function titleFileName(d: Pick<TitleRequest, 'typeTitre' | 'reference'>): string {
  return d.typeTitre === 'certificat' ? `Certificat-KOVARI-${d.reference}.pdf` : `Diplome-KOVARI-${d.reference}.pdf`;
}

export function madeAt(dateDelivrance: string): string {
  return `Fait à ${TITLE_CITY}, le ${dateDelivrance}`;
}

/** Page geometry of a title, in points: A4 portrait. */
export const TITLE_PAGE = {
  marges: [36, 32, 36, 40] as [number, number, number, number],
  largeurUtile: 523,
  bandeBleue: 390,
  bandeOr: 133,
  colonneLogo: 130,
  colonneSignature: 270,
};

const SIGNATURE_BOX: [number, number] = [118, 76];
const STAMP_BOX: [number, number] = [94, 94];
const IMAGE_GAP = 10;

/** The one-page A4 description of a certificate or of the diploma. */
export function titleDescription(d: CompleteTitleRequest): PdfDescription {
  const g = TITLE_PAGE;
  const [libelle2, valeur2] = secondLine(d);
  const gauche = (text: string): PdfNode => ({ text, bold: true, fillColor: '#F8FAFC' });
  const marge = (g.colonneSignature - SIGNATURE_BOX[0] - IMAGE_GAP - STAMP_BOX[0]) / 2;
  const signature: PdfNode[] = [
    { text: madeAt(d.dateDelivrance), fontSize: 9, color: '#475569', margin: [0, 0, 0, 4] },
    { text: `POUR ${MAKER_WORD}`, fontSize: 8.5, bold: true, color: BRAND_BLUE },
    { text: MANAGER_TITLE, fontSize: 12, bold: true, color: INK, margin: [0, 2, 0, 8] },
    {
      columns: [
        { width: SIGNATURE_BOX[0], image: SIGNATURE_MANAGER.dataUrl, fit: SIGNATURE_BOX, alignment: 'center' },
        { width: STAMP_BOX[0], image: MAKER_STAMP.dataUrl, fit: STAMP_BOX, alignment: 'center' },
      ],
      columnGap: IMAGE_GAP,
      margin: [marge, 0, marge, 8],
    },
    {
      canvas: [{ type: 'line', x1: 20, y1: 0, x2: 250, y2: 0, lineWidth: 1.2, lineColor: BRAND_GOLD }],
      margin: [0, 0, 0, 6],
    },
    { text: MANAGER_NAME, fontSize: 11.5, bold: true, color: BRAND_BLUE },
  ];
  return {
    pageSize: 'A4',
    pageOrientation: 'portrait',
    pageMargins: g.marges,
    info: { title: titleFileName(d).replace(/\.pdf$/, ''), creator: PRODUCT_NAME },
    defaultStyle: { font: 'Roboto', fontSize: 10, color: INK },
    footer: () => ({
      columns: [
        { width: '*', text: `${MAKER_WORD} — ${MAKER_SLOGAN} · ${SUPPORT_PHONE}` },
        { width: 'auto', text: `Réf. ${d.reference} · Page 1 / 1`, alignment: 'right' },
      ],
      margin: [36, 8, 36, 14],
      fontSize: 7.5,
      color: '#5A6070',
    }),
    content: [
      {
        canvas: [
          { type: 'rect', x: 0, y: 0, w: g.bandeBleue, h: 8, color: BRAND_BLUE },
          { type: 'rect', x: g.bandeBleue, y: 0, w: g.bandeOr, h: 8, color: BRAND_GOLD },
        ],
        margin: [0, 0, 0, 16],
      },
      {
        columns: [
          {
            width: '*',
            stack: [
              { text: MAKER_WORD, fontSize: 16, bold: true, color: BRAND_BLUE },
              { text: MAKER_SLOGAN, fontSize: 8.5, italics: true, color: '#475569' },
              {
                text: `WhatsApp officiel : ${SUPPORT_PHONE}`,
                fontSize: 8.5,
                color: '#334155',
                margin: [0, 3, 0, 0],
              },
            ],
          },
          { width: g.colonneLogo, stack: [{ image: MAKER_LOGO.dataUrl, fit: [120, 60], alignment: 'center' }] },
          {
            width: '*',
            alignment: 'right',
            stack: [
              { text: `Réf. : ${d.reference}`, fontSize: 9, bold: true },
              { text: `Réussite : ${d.dateReussite}`, fontSize: 8.5, color: '#334155' },
              { text: `Délivré le : ${d.dateDelivrance}`, fontSize: 8.5, color: '#334155' },
            ],
          },
        ],
        margin: [0, 0, 0, 14],
      },
      {
        canvas: [
          { type: 'line', x1: 0, y1: 0, x2: g.largeurUtile, y2: 0, lineWidth: 1.8, lineColor: BRAND_BLUE },
          { type: 'line', x1: 0, y1: 3, x2: g.largeurUtile, y2: 3, lineWidth: 0.9, lineColor: BRAND_GOLD },
        ],
        margin: [0, 0, 0, 26],
      },
      {
        text: pdfHeader(d.typeTitre),
        alignment: 'center',
        fontSize: 17,
        bold: true,
        color: BRAND_BLUE,
        margin: [0, 0, 0, 14],
      },
      { text: 'Décerné à', alignment: 'center', fontSize: 11, color: '#5A6070', margin: [0, 0, 0, 6] },
      { text: d.apprenant, alignment: 'center', fontSize: 20, bold: true, color: INK, margin: [0, 0, 0, 18] },
      { text: pdfStatement(d), alignment: 'center', fontSize: 11.5, lineHeight: 1.5, margin: [24, 0, 24, 24] },
      {
        table: {
          widths: ['*', '*'],
          body: [
            [gauche('Application métier'), `${PRODUCT_NAME} (v${PUBLIC_VERSION})`],
            [gauche(libelle2), valeur2],
            [gauche('Date de réussite / Date de délivrance'), `${d.dateReussite} / ${d.dateDelivrance}`],
          ],
        },
        layout: {
          hLineWidth: () => 0.75,
          vLineWidth: () => 0.75,
          hLineColor: () => '#94A3B8',
          vLineColor: () => '#94A3B8',
          paddingLeft: () => 8,
          paddingRight: () => 8,
          paddingTop: () => 6,
          paddingBottom: () => 6,
        },
        margin: [24, 0, 24, 28],
      },
      {
        columns: [
          { width: '*', text: '' },
          { width: g.colonneSignature, stack: signature, alignment: 'center' },
        ],
        unbreakable: true,
      },
    ],
  };
}
