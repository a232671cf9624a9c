import { describe, expect, it } from 'vitest';
import { computeFields, moduleByTable, type RecordValues } from './catalogue';
import { READY_STATUS, COLLECTED_STATUS, WORKSHOP_STATUSES } from './dayFigures';
import {
  matchingRate,
  ticketTracking,
  typedWarrantyDays,
  warrantyLookup,
  warrantyOf,
  warrantyRows,
  warrantySentence,
} from './warranty';

const tickets = moduleByTable('fiches_reparations')!;
const rateModule = moduleByTable('baremes_electro')!;
const exampleTickets = tickets.exemples.map((e, i) => computeFields(tickets, { ...e, id: `t${i + 1}` }));
const rates = rateModule.exemples.map((e) => computeFields(rateModule, { ...e }));
const at = (y: number, m: number, d: number, h = 10) => new Date(y, m - 1, d, h);

describe('warranty days', () => {
  it.each([
    ['… test chauffe 4 h OK, garantie 30 jours.', 30],
    ['Garantie : 45 j', 45],
    ['garantie de 3 mois sur le compresseur', 90],
    ['GARANTIE 1 JOUR', 1],
    ['garantie 0 jours', null],
    ['sans garantie', null],
    ['', null],
  ])('typed in %j gives %s', (t, n) => expect(typedWarrantyDays(t)).toBe(n));

  it('the rate-table entry of the same price, the one naming the appliance first, never an archived one', () => {
    expect(matchingRate(exampleTickets[0], rates)).toEqual({ days: 30, code: 'BAR-TLX-001' });
    expect(matchingRate(exampleTickets[1], rates)).toEqual({ days: 45, code: 'BAR-TLX-002' });
    expect(matchingRate(exampleTickets[2], rates)).toBeNull(); // 9000: no such rate
    const twin = {
      ...rates[1],
      code_forfait: 'BAR-TLX-000',
      categorie: 'Ventilateurs & Petit électroménager',
      designation: 'Moteur',
      garantie_jours: 10,
    };
    expect(matchingRate(exampleTickets[1], [twin, ...rates])?.code).toBe('BAR-TLX-002');
    expect(matchingRate(exampleTickets[1], [{ ...rates[1], statut: 'Archivé' }])).toBeNull();
    expect(matchingRate({ ...exampleTickets[1], prix_unitaire: '55 000' }, rates)?.days).toBe(45);
  });
});

describe('what a ticket save keeps', () => {
  const base = (v: RecordValues): RecordValues => ({ ...exampleTickets[1], ...v });

  it('reaching "Retiré, Garanti & Soldé" keeps the days, the start and the end', () => {
    const previous = base({ statut: READY_STATUS, date_pret: '05/12/2026' });
    const out = ticketTracking(base({ statut: COLLECTED_STATUS }), previous, rates, at(2026, 12, 20));
    expect(out).toMatchObject({
      date_pret: '05/12/2026',
      garantie_jours: 45,
      garantie_debut: '20/12/2026',
      garantie_fin: '03/02/2027',
    });
  });

  it('typed days win over the rate table, and a later edit keeps the start', () => {
    const typed = base({ statut: COLLECTED_STATUS, observations: 'Compresseur neuf, garantie 90 jours' });
    const first = ticketTracking(typed, base({ statut: READY_STATUS }), rates, at(2026, 12, 31, 23));
    expect(first).toMatchObject({ garantie_jours: 90, garantie_debut: '31/12/2026', garantie_fin: '31/03/2027' });
    const edit = ticketTracking(
      { ...typed, observations: 'garantie 30 jours' },
      { ...typed, ...first },
      rates,
      at(2027, 1, 15),
    );
    expect(edit).toMatchObject({ garantie_jours: 30, garantie_debut: '31/12/2026', garantie_fin: '30/01/2027' });
  });

  it.each([
    ['becoming ready', WORKSHOP_STATUSES[1], READY_STATUS, '13/12/2026'],
    ['created ready', undefined, READY_STATUS, '13/12/2026'],
    ['jumping to withdrawn', WORKSHOP_STATUSES[0], COLLECTED_STATUS, '13/12/2026'],
    ['keyed in already withdrawn', undefined, COLLECTED_STATUS, undefined],
    ['still in the workshop', WORKSHOP_STATUSES[0], WORKSHOP_STATUSES[1], undefined],
  ])('the ready day when %s', (_, before, after, day) => {
    const out = ticketTracking(
      base({ statut: after }),
      before ? base({ statut: before }) : undefined,
      rates,
      at(2026, 12, 13, 0),
    );
    expect(out.date_pret).toBe(day);
  });

  it('a ticket sent back to the workshop loses its ready day and its warranty (as empty members)', () => {
    const previous = base({
      statut: COLLECTED_STATUS,
      date_pret: '01/12/2026',
      garantie_jours: 45,
      garantie_debut: '02/12/2026',
      garantie_fin: '16/01/2027',
    });
    expect(ticketTracking(base({ statut: WORKSHOP_STATUSES[1] }), previous, rates, at(2026, 12, 13))).toMatchObject({
      date_pret: '',
      garantie_jours: '',
      garantie_debut: '',
      garantie_fin: '',
    });
  });

  it('a withdrawn ticket without typed days nor a matching rate gets no warranty members', () => {
    const out = ticketTracking(exampleTickets[2], undefined, rates, at(2026, 12, 13));
    expect(out).not.toHaveProperty('garantie_fin');
    expect(warrantySentence(out, at(2026, 12, 13))).toBe('Aucune garantie enregistrée sur ce ticket.');
  });
});

describe('"Sous garantie ?"', () => {
  const covered = {
    ...exampleTickets[0],
    id: 'w1',
    statut: COLLECTED_STATUS,
    garantie_jours: 30,
    garantie_debut: '01/12/2026',
    garantie_fin: '31/12/2026',
    observations: 'SN 4K55A0091, Tél. 06 612 34 56',
  };

  it.each([
    [at(2026, 12, 31, 23), true, 1, "Sous garantie (30 jours) jusqu'au 31/12/2026 inclus."],
    [at(2027, 1, 1, 0), false, 0, 'Garantie terminée depuis le 31/12/2026 (30 jours).'],
  ])('on %s', (now, stillCovered, remaining, sentence) => {
    expect(warrantyOf(covered, now)).toMatchObject({ covered: stillCovered, daysLeft: remaining, end: '31/12/2026' });
    expect(warrantySentence(covered, now)).toBe(sentence);
  });

  it.each([
    ['TLX-TK-001', ['w1', 't1']],
    ['mabiala', ['w1', 't1']],
    ['4k55a', ['w1']],
    ['066123456', ['w1']],
    ['06 612 34 56', ['w1']],
    ['clarisse', ['t2']],
    ['2026', []], // too few digits to be a telephone, and no text holds it
    ['x', []],
  ])('%j finds %j', (q, ids) => {
    expect(warrantyLookup([exampleTickets[0], exampleTickets[1], covered], q).map((r) => r.id)).toEqual(ids);
  });

  it('document rows only when a warranty is kept', () => {
    expect(warrantyRows(covered)).toEqual([
      ['Garantie atelier', '30 jours'],
      ['Fin de garantie', '31/12/2026 (début 01/12/2026)'],
    ]);
    expect(warrantyRows(exampleTickets[0])).toEqual([]);
  });
});
