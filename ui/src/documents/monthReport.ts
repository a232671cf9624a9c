// "Rapport du mois": the month's figures of the repair tickets and the cash book
// as an A4 document in the house style: a summary table, takings per payment
// mode, tickets per status, the daily cash inflows drawn as stacked bars, and
// the to-do lines of the day it was made.
import { dayText, type MonthReport } from '../data/dayFigures';
import { today } from '../data/dates';
import { moneyText } from '../data/money';
import type { OrganisationProfile } from '../data/profile';
import type { PdfNode } from '../host/pdfRenderer';
import { exportWithNotice } from './pdfActions';
import { cellPadding, gridLayout } from './pdfDescription';
import { BRAND_BLUE, BRAND_GOLD } from '../contracts/brandColours';
import { GEOMETRY, type RecordDocument } from './recordDocument';

// Series colours of the chart, the same order as on screen.
export const SERIES_COLOURS = [BRAND_BLUE, BRAND_GOLD, '#DC2626', '#EA580C', '#0EA5E9', '#15803D', '#6B7280'];

const WIDTH = GEOMETRY.portrait.largeurUtilePt;

function subtitle(text: string): PdfNode {
  return { text, bold: true, fontSize: 10.5, color: BRAND_BLUE, margin: [0, 14, 0, 6] };
}

function dataTable(headers: string[], rows: string[][], total?: string[], widths?: string[], amounts = true): PdfNode {
  const cell = (text: string, extra: PdfNode = {}): PdfNode => ({ text, fontSize: 8.6, ...extra });
  const body: PdfNode[][] = [
    headers.map((e) => cell(e, { bold: true, color: '#FFFFFF', fillColor: BRAND_BLUE })),
    ...rows.map((l, r) =>
      l.map((c, i) =>
        cell(c, {
          alignment: i === 0 || !amounts ? 'left' : 'right',
          ...(r % 2 === 1 ? { fillColor: '#F8FAFC' } : {}),
        }),
      ),
    ),
  ];
  if (total)
    body.push(
      total.map((c, i) => cell(c, { bold: true, fillColor: '#E4E7EC', alignment: i === 0 ? 'left' : 'right' })),
    );
  return {
    table: { headerRows: 1, widths: widths ?? headers.map(() => '*'), body, dontBreakRows: true },
    layout: gridLayout(cellPadding('compact', false)),
  };
}

/** Stacked bars of the daily cash inflows, with the scale's top value and day labels every five days. */
export function daysChart(r: MonthReport, currency: string): PdfNode[] {
  const height = 120;
  const n = Math.max(1, r.perDay.days.length);
  const slot = WIDTH / n;
  const bar = slot * 0.7;
  const max = Math.max(0, ...r.perDay.days.map((j) => j.total));
  const top = max > 0 ? max : 1;
  const canvas: PdfNode[] = [
    { type: 'line', x1: 0, y1: height, x2: WIDTH, y2: height, lineWidth: 0.8, lineColor: '#64748B' },
  ];
  r.perDay.days.forEach((j, i) => {
    let y = height;
    j.perMode.forEach((v, s) => {
      if (v <= 0) return;
      const h = (v / top) * (height - 6);
      y -= h;
      canvas.push({
        type: 'rect',
        x: i * slot + (slot - bar) / 2,
        y,
        w: bar,
        h,
        color: SERIES_COLOURS[s % SERIES_COLOURS.length],
      });
    });
  });
  const labels: PdfNode = {
    columns: r.perDay.days.map((j, i) => ({
      width: slot,
      text: i % 5 === 0 ? dayText(j.day).slice(0, 5) : '',
      fontSize: 6,
      color: '#5A6070',
      alignment: 'center',
    })),
    columnGap: 0,
    margin: [0, 2, 0, 4],
  };
  const legend: PdfNode = {
    text: r.perDay.modes.flatMap((m, s) => [
      { text: '■ ', color: SERIES_COLOURS[s % SERIES_COLOURS.length] },
      { text: `${m}    `, color: '#334155' },
    ]),
    fontSize: 7.5,
  };
  return [
    {
      text: `Échelle : 0 à ${moneyText(max, currency)} par jour`,
      fontSize: 7.5,
      color: '#5A6070',
      margin: [0, 0, 0, 4],
    },
    { canvas },
    labels,
    legend,
  ];
}

/** Horizontal bars of the tickets per status, the number written at the end of each bar. */
export function statusChart(r: MonthReport): PdfNode {
  const max = Math.max(1, ...r.perStatus.map((s) => s.count));
  const width = 300;
  return {
    table: {
      widths: [170, width, '*'],
      body: r.perStatus.map((s, i) => [
        { text: s.status, fontSize: 8.6 },
        s.count > 0
          ? {
              canvas: [
                {
                  type: 'rect',
                  x: 0,
                  y: 2,
                  w: (s.count / max) * width,
                  h: 8,
                  color: SERIES_COLOURS[i % SERIES_COLOURS.length],
                },
              ],
            }
          : { text: '' },
        { text: String(s.count), fontSize: 8.6, bold: true, alignment: 'right' },
      ]),
    },
    layout: 'noBorders',
  };
}

/** The record document of a month report. */
export function monthReportDocument(
  r: MonthReport,
  structure: OrganisationProfile,
  now: Date = new Date(),
): RecordDocument {
  const money = (n: number) => moneyText(n, structure.devise);
  const t = r.takings;
  const notCollected = r.todo.filter((l) => l.type === 'non_retire').length;
  const overdue = r.todo.filter((l) => l.type === 'en_retard').length;
  const rows: string[][] = [
    ['Période', `Du ${dayText(r.start)} au ${dayText(r.end)}`],
    ['Appareils déposés dans le mois', String(r.deposits)],
    ['Caisse : entrées du mois', money(t.total.cashIn)],
    ['Caisse : sorties du mois', money(t.total.cashOut)],
    ['Caisse : entrées − sorties', money(t.total.cashIn - t.total.cashOut)],
    ['Avances reçues sur les tickets déposés dans le mois', money(t.total.ticketAdvances)],
    ['Solde à encaisser au retrait (tickets ouverts)', `${money(r.balance.amount)} (${r.balance.tickets} ticket(s))`],
    [
      'Délai médian du dépôt à « Testé & Prêt au retrait »',
      r.delay.days === null
        ? `— (${r.delay.tickets} ticket)`
        : `${String(r.delay.days).replace('.', ',')} jour(s) sur ${r.delay.tickets} ticket(s)`,
    ],
    ['À faire ce jour', `${notCollected} appareil(s) non retiré(s), ${overdue} ticket(s) en retard`],
  ];
  const blocks: PdfNode[] = [
    subtitle('Encaissements du mois par mode de paiement'),
    dataTable(
      ['Mode de paiement', 'Caisse : entrées', 'Caisse : sorties', 'Avances tickets'],
      t.modes.map((m) => [m.mode, money(m.cashIn), money(m.cashOut), money(m.ticketAdvances)]),
      ['Total', money(t.total.cashIn), money(t.total.cashOut), money(t.total.ticketAdvances)],
      ['34%', '22%', '22%', '22%'],
    ),
    {
      text: "Caisse : journal de caisse, à la date d'opération. Avances tickets : avances reçues sur les tickets déposés dans le mois ; une avance souvent aussi saisie en caisse, les deux colonnes ne s'additionnent pas.",
      fontSize: 7.5,
      italics: true,
      color: '#5A6070',
      margin: [0, 4, 0, 0],
    },
    subtitle('Tickets par état (à la date du rapport)'),
    statusChart(r),
    {
      stack: [subtitle('Entrées de caisse par jour, par mode de paiement'), ...daysChart(r, structure.devise)],
      unbreakable: true,
    },
  ];
  if (r.todo.length > 0) {
    blocks.push(
      subtitle('À faire'),
      dataTable(
        ['Ticket', 'Client', 'Situation'],
        r.todo.map((l) => [l.number, l.customer, l.detail]),
        undefined,
        ['18%', '37%', '45%'],
        false,
      ),
    );
  }
  return {
    titre: `Rapport du mois — ${r.month}`,
    dateDocument: today(now),
    structure,
    entetes: ['Rubrique', 'Valeur'],
    lignes: rows,
    alignements: ['left', 'left'],
    largeursColonnes: ['55%', '45%'],
    signable: false,
    orientation: 'portrait',
    blocs: blocks,
  };
}

/** "rapport-mois-2026-12.pdf". */
export function monthReportFileName(r: MonthReport): string {
  const [, mm, yyyy] = dayText(r.start).split('/');
  return `rapport-mois-${yyyy}-${mm}.pdf`;
}

/** Builds, renders and saves the month report; gives the notice to show. */
export function exportMonthReport(r: MonthReport, structure: OrganisationProfile): Promise<string> {
  return exportWithNotice(monthReportDocument(r, structure), monthReportFileName(r));
}
