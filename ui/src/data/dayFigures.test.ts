import { describe, expect, it } from 'vitest';
import { computeFields, moduleByTable, type RecordValues } from './catalogue';
import {
  amountOf,
  balanceToCollect,
  dayFigures,
  dayOf,
  dayText,
  depositsPerWeek,
  median,
  OTHER_MODE,
  MODES,
  mondayOf,
  monthOf,
  monthReport,
  repairDelay,
  OTHER_STATUS,
  READY_STATUS,
  COLLECTED_STATUS,
  WORKSHOP_STATUSES,
  takings,
  takingsPerDay,
  ticketsPerStatus,
  todoLines,
  uncollectedThreshold,
} from './dayFigures';

const tickets = moduleByTable('fiches_reparations')!;
const cashBook = moduleByTable('caisse_electro')!;
const exampleTickets = tickets.exemples.map((e, i) => computeFields(tickets, { ...e, id: `t${i + 1}` }));
const exampleCashBook = cashBook.exemples.map((e, i) => computeFields(cashBook, { ...e, id: `c${i + 1}` }));
const d = (s: string) => dayOf(s)!;

let n = 0;
const ticket = (v: RecordValues): RecordValues =>
  computeFields(tickets, {
    id: `k${++n}`,
    numero_ticket: `TK-${n}`,
    nom_client: `Client ${n}`,
    quantite: 1,
    prix_unitaire: 10000,
    montant_verse: 0,
    mode_paiement: 'Espèces',
    statut: WORKSHOP_STATUSES[0],
    date_depot: '01/12/2026',
    date_retrait: '05/12/2026',
    ...v,
  });
const op = (
  date: string,
  mode: string,
  cashIn: unknown,
  cashOut: unknown = 0,
  extra: RecordValues = {},
): RecordValues => ({
  id: `o${++n}`,
  date_operation: date,
  mode_paiement: mode,
  montant_entree: cashIn,
  montant_sortie: cashOut,
  statut: 'Validé',
  ...extra,
});

describe('the catalogue is where statuses and modes come from', () => {
  it('reads the ticket statuses and the six payment modes', () => {
    expect(WORKSHOP_STATUSES).toEqual(['Déposé / En diagnostic', 'Devis validé / En réparation']);
    expect(READY_STATUS).toBe('Testé & Prêt au retrait');
    expect(COLLECTED_STATUS).toBe('Retiré, Garanti & Soldé');
    expect(MODES).toEqual(['Espèces', 'MTN Mobile Money', 'Airtel Money', 'Orange Money', 'Wave', 'Virement bancaire']);
  });
});

describe('days', () => {
  it.each([
    ['31/12/2026', '31/12/2026'],
    ['29/02/2028', '29/02/2028'],
    [' 01/01/2027 ', '01/01/2027'],
  ])('%s reads back as %s', (t, back) => expect(dayText(d(t))).toBe(back));

  it.each(['31/02/2026', '2026-12-01', '', '1/2/2026', 5])('%s is no day', (t) => expect(dayOf(t)).toBeNull());

  it.each([
    ['13/12/2026', '07/12/2026'], // Sunday → Monday before
    ['14/12/2026', '14/12/2026'], // Monday
    ['01/01/2027', '28/12/2026'], // across the year
  ])('the week of %s starts on %s', (t, monday) => expect(dayText(mondayOf(d(t)))).toBe(monday));

  it.each([
    ['15/02/2028', '01/02/2028', '29/02/2028'],
    ['31/12/2026', '01/12/2026', '31/12/2026'],
  ])('the month of %s runs %s–%s', (t, a, b) => {
    const m = monthOf(d(t));
    expect([dayText(m.start), dayText(m.end)]).toEqual([a, b]);
  });

  it('a late-evening and a just-after-midnight instant fall on their own local days', () => {
    expect(dayText(dayFigures([], [], new Date(2026, 11, 13, 23, 59, 59)).today)).toBe('13/12/2026');
    expect(dayText(dayFigures([], [], new Date(2026, 11, 14, 0, 0, 0)).today)).toBe('14/12/2026');
  });
});

describe('amounts as stored or imported', () => {
  it.each([
    [45000, 45000],
    ['45000', 45000],
    ['45 000', 45000],
    ['45\u202f000', 45000],
    ['12,5', 12.5],
    ['abc', 0],
    ['', 0],
    [null, 0],
    [Number.NaN, 0],
  ])('%j reads %d', (v, out) => expect(amountOf(v)).toBe(out));
});

describe('to-do lines', () => {
  const today = d('13/12/2026');

  it('over the example tickets on 13/12/2026: the television waits, the freezer is late', () => {
    const lines = todoLines(exampleTickets, today, 7);
    expect(lines.map((l) => [l.type, l.number, l.detail])).toEqual([
      ['non_retire', 'TLX-TK-001', 'prêt, retrait prévu le 30/11/2026 (13 jours)'],
      ['en_retard', 'TLX-TK-002', 'retrait prévu le 01/12/2026, 12 jours de retard'],
    ]);
    expect(lines[0].id).toBe('t1');
  });

  it('counts uncollected days from the day the ticket became ready, strictly more than the threshold', () => {
    const exact = ticket({ statut: READY_STATUS, date_pret: '06/12/2026', date_retrait: '01/12/2026' });
    const over = ticket({ statut: READY_STATUS, date_pret: '05/12/2026' });
    const lines = todoLines([exact, over], today, 7);
    expect(lines.map((l) => l.id)).toEqual([over.id]);
    expect(lines[0].detail).toBe('prêt depuis 8 jours (05/12/2026)');
  });

  it.each([
    ['pick-up date today', { date_retrait: '13/12/2026' }, []],
    ['pick-up date yesterday', { date_retrait: '12/12/2026' }, ['en_retard']],
    ['no pick-up date', { date_retrait: '' }, []],
    ['unreadable pick-up date', { date_retrait: '32/12/2026' }, []],
    ['withdrawn', { date_retrait: '01/12/2026', statut: COLLECTED_STATUS }, []],
    ['cancelled', { date_retrait: '01/12/2026', statut: 'Annulée' }, []],
    ['ready without any date', { statut: READY_STATUS, date_retrait: '' }, []],
    ['deposited today', { date_depot: '13/12/2026', date_retrait: '20/12/2026' }, ['nouveau']],
    ['a training record', { date_retrait: '01/12/2026', est_formation: true }, []],
  ])('%s', (_, v, types) => {
    expect(todoLines([ticket(v as RecordValues)], today, 7).map((l) => l.type)).toEqual(types);
  });
});

describe('takings', () => {
  it('over the examples for November 2026: cash book by mode, ticket advances by deposit date, kept apart', () => {
    const t = takings(exampleTickets, exampleCashBook, d('01/11/2026'), d('30/11/2026'));
    const row = (m: string) => t.modes.find((r) => r.mode === m)!;
    expect(row('Espèces')).toEqual({
      mode: 'Espèces',
      cashIn: 68000,
      cashOut: 16500,
      ticketAdvances: 48000,
    });
    expect(row('MTN Mobile Money')).toEqual({
      mode: 'MTN Mobile Money',
      cashIn: 0,
      cashOut: 34500,
      ticketAdvances: 20000,
    });
    expect(t.total).toEqual({ mode: 'Total', cashIn: 68000, cashOut: 51000, ticketAdvances: 68000 });
    expect(t.modes.map((r) => r.mode)).toEqual(MODES);
  });

  it('takes both ends of the period, amounts as text, and puts unknown modes apart', () => {
    const ops = [
      op('30/11/2026', 'Wave', 1000),
      op('01/12/2026', 'Wave', '2 500'),
      op('31/12/2026', 'Wave', '3000'),
      op('01/01/2027', 'Wave', 9999),
      op('15/12/2026', 'Chèque', 700),
      op('15/12/2026', '', 'abc', '300'),
      op('15/12/2026', 'Wave', 5000, 0, { est_formation: true }),
    ];
    const t = takings([], ops, d('01/12/2026'), d('31/12/2026'));
    expect(t.modes.find((r) => r.mode === 'Wave')!.cashIn).toBe(5500);
    expect(t.modes.at(-1)).toEqual({ mode: OTHER_MODE, cashIn: 700, cashOut: 300, ticketAdvances: 0 });
    expect(t.total.cashIn).toBe(6200);
  });

  it('leaves cancelled tickets out of the advances', () => {
    const t = takings(
      [ticket({ montant_verse: 5000 }), ticket({ montant_verse: 7000, statut: 'Annulée' })],
      [],
      d('01/12/2026'),
      d('01/12/2026'),
    );
    expect(t.total.ticketAdvances).toBe(5000);
  });

  it('the day, week and month of the dashboard', () => {
    const ops = [
      op('13/12/2026', 'Espèces', 100),
      op('07/12/2026', 'Espèces', 20),
      op('06/12/2026', 'Espèces', 3),
      op('14/12/2026', 'Espèces', 4000),
    ];
    const f = dayFigures([], ops, new Date(2026, 11, 13, 10));
    expect([f.takings.day.total.cashIn, f.takings.week.total.cashIn, f.takings.month.total.cashIn]).toEqual([
      100, 120, 4123,
    ]);
  });
});

describe('repairs', () => {
  it('the balance to collect counts open tickets only, stored balance first, else the formula', () => {
    expect(balanceToCollect(exampleTickets)).toEqual({ amount: 50000, tickets: 2 });
    const noStored = ticket({ prix_unitaire: '8000', montant_verse: '3 000' });
    delete noStored.reste_a_payer;
    expect(balanceToCollect([noStored, ticket({ statut: 'Annulée' })])).toEqual({ amount: 5000, tickets: 1 });
  });

  it('tickets per status, unknown statuses in one bucket', () => {
    expect(ticketsPerStatus([...exampleTickets, ticket({ statut: 'Annulée' })])).toEqual([
      { status: 'Déposé / En diagnostic', count: 0 },
      { status: 'Devis validé / En réparation', count: 1 },
      { status: 'Testé & Prêt au retrait', count: 1 },
      { status: 'Retiré, Garanti & Soldé', count: 1 },
      { status: OTHER_STATUS, count: 1 },
    ]);
  });

  it.each([
    [[], null],
    [[4], 4],
    [[5, 1, 3], 3],
    [[1, 2, 3, 10], 2.5],
  ])('median of %j is %s', (v, m) => expect(median(v)).toBe(m));

  it('median delay over tickets that became ready within the period, and how many were measured', () => {
    const list = [
      ticket({ date_depot: '01/12/2026', date_pret: '03/12/2026', statut: READY_STATUS }),
      ticket({ date_depot: '28/11/2026', date_pret: '08/12/2026', statut: COLLECTED_STATUS }),
      ticket({ date_depot: '01/12/2026', date_pret: '05/12/2026', statut: COLLECTED_STATUS }),
      ticket({ date_depot: '20/11/2026', date_pret: '30/11/2026', statut: COLLECTED_STATUS }), // before the period
      ticket({ date_depot: '10/12/2026', date_pret: '', statut: READY_STATUS }), // no day kept
    ];
    expect(repairDelay(list, d('01/12/2026'), d('31/12/2026'))).toEqual({ days: 4, tickets: 3 });
    expect(repairDelay(exampleTickets, d('01/11/2026'), d('30/11/2026'))).toEqual({ days: null, tickets: 0 });
  });
});

describe('charts', () => {
  it('30 days of cash inflows per mode, every day present', () => {
    const s = takingsPerDay(
      [
        op('13/12/2026', 'Wave', 500),
        op('13/12/2026', 'Espèces', '1 000'),
        op('14/11/2026', 'Wave', 7),
        op('13/11/2026', 'Wave', 9),
      ],
      d('14/11/2026'),
      d('13/12/2026'),
    );
    expect(s.modes).toEqual(MODES);
    expect(s.days).toHaveLength(30);
    expect(s.days[0]).toEqual({ day: d('14/11/2026'), perMode: [0, 0, 0, 0, 7, 0], total: 7 });
    expect(s.days[29].perMode).toEqual([1000, 0, 0, 0, 500, 0]);
  });

  it('deposits per week, weeks starting on Monday', () => {
    const w = depositsPerWeek(
      [
        ticket({ date_depot: '07/12/2026' }),
        ticket({ date_depot: '13/12/2026' }),
        ticket({ date_depot: '06/12/2026' }),
        ticket({ date_depot: '14/12/2026' }),
      ],
      d('13/12/2026'),
      2,
    );
    expect(w.map((x) => [dayText(x.start), x.count])).toEqual([
      ['30/11/2026', 1],
      ['07/12/2026', 2],
    ]);
  });
});

describe('month report and settings', () => {
  it('gathers the month of the examples', () => {
    const r = monthReport(exampleTickets, exampleCashBook, new Date(2026, 10, 30, 12), 7);
    expect(r.month).toBe('novembre 2026');
    expect(r.deposits).toBe(3);
    expect(r.perDay.days).toHaveLength(30);
    expect(r.takings.total.cashIn).toBe(68000);
    expect(r.todo.map((l) => l.number)).toEqual([]);
  });

  it.each([
    [{}, 7],
    [{ joursNonRetire: 3 }, 3],
    [{ joursNonRetire: '10' }, 10],
    [{ joursNonRetire: 0 }, 7],
    [{ joursNonRetire: 2.5 }, 7],
    [{ joursNonRetire: 'x' }, 7],
  ])('threshold of %j is %d', (p, v) => expect(uncollectedThreshold(p)).toBe(v));
});
