import { describe, expect, it } from 'vitest';
import { checkDateOnLeave, checkDateTyping, dateToIso, isoToDate, maskDate, today, validateDate } from './dates';

const FORMAT = 'Format attendu : JJ/MM/AAAA (ex. 20/11/2026).';
const MONTH = 'Le mois doit être compris entre 01 et 12.';
const YEAR = "L'année doit être comprise entre 1900 et 2100.";
const DAY = 'Le jour doit être compris entre 01 et 31.';
const REQUIRED = 'La date est obligatoire (format JJ/MM/AAAA).';

describe('validate date', () => {
  it.each<[string, string]>([
    ['20/11/2026', '2026-11-20'],
    [' 29/02/2028 ', '2028-02-29'],
    ['01/01/1900', '1900-01-01'],
    ['31/12/2100', '2100-12-31'],
    ['29/02/2000', '2000-02-29'],
  ])('%j is valid as %s', (text, iso) => {
    expect(validateDate(text)).toEqual({ ok: true, iso });
  });

  it.each<[string, string]>([
    ['31/02/2026', "La date 31/02/2026 n'existe pas dans le calendrier."],
    ['29/02/2027', "La date 29/02/2027 n'existe pas dans le calendrier."],
    ['29/02/1900', "La date 29/02/1900 n'existe pas dans le calendrier."],
    ['00/05/2026', "La date 00/05/2026 n'existe pas dans le calendrier."],
    ['31/04/2026', "La date 31/04/2026 n'existe pas dans le calendrier."],
    ['15/13/2026', MONTH],
    ['15/13/1800', MONTH],
    ['15/00/2026', MONTH],
    ['15/06/1899', YEAR],
    ['15/06/2101', YEAR],
    ['1/2/2026', FORMAT],
    ['2026-11-20', FORMAT],
    ['20-11-2026', FORMAT],
    ['20/11/26', FORMAT],
    ['', FORMAT],
    ['２０/11/2026', FORMAT],
  ])('%j gives %j', (text, message) => {
    expect(validateDate(text)).toEqual({ ok: false, message });
  });
});

describe('typing check', () => {
  it.each<[string, boolean, string | null]>([
    ['', true, REQUIRED],
    ['   ', true, REQUIRED],
    ['', false, null],
    ['3', true, null],
    ['32', true, DAY],
    ['00', true, DAY],
    ['00/05/2026', true, DAY],
    ['12/1', true, null],
    ['12/13', true, MONTH],
    ['12/00/2', true, MONTH],
    ['31/02/202', true, null],
    ['31/02/2026', true, "La date 31/02/2026 n'existe pas dans le calendrier."],
    ['15/06/1899', true, YEAR],
    ['20/11/2026', true, null],
  ])('%j (required %s) gives %j', (text, required, message) => {
    const r = checkDateTyping(text, required);
    expect(r.ok ? null : r.message).toBe(message);
  });

  it('applies the full validation on leaving, where the typing check only saw the day', () => {
    expect(checkDateOnLeave('00/05/2026', true)).toEqual({
      ok: false,
      message: "La date 00/05/2026 n'existe pas dans le calendrier.",
    });
    expect(checkDateOnLeave('20/11', false)).toEqual({ ok: false, message: FORMAT });
    expect(checkDateOnLeave('', true)).toEqual({ ok: false, message: REQUIRED });
    expect(checkDateOnLeave(' ', false)).toEqual({ ok: true });
  });
});

describe('mask', () => {
  it.each<[string, string]>([
    ['2', '2'],
    ['20', '20'],
    ['201', '20/1'],
    ['2011', '20/11'],
    ['20112', '20/11/2'],
    ['20112026', '20/11/2026'],
    ['201120269', '20/11/2026'],
    ['20/11/2026', '20/11/2026'],
    ['2o/1l/20a26', '21/20/26'],
    ['2026-11-20', '20/11/2026'],
    [' 2026-11-20T10:00:00Z', '20/11/2026'],
    ['', ''],
    ['//', ''],
  ])('%j becomes %j', (typed, masked) => {
    expect(maskDate(typed)).toBe(masked);
  });
});

describe('conversions', () => {
  it('turns an ISO prefix into JJ/MM/AAAA and leaves other text', () => {
    expect(isoToDate('2026-11-20')).toBe('20/11/2026');
    expect(isoToDate('2026-11-20T08:00:00.000Z')).toBe('20/11/2026');
    expect(isoToDate('20/11/2026')).toBe('20/11/2026');
    expect(dateToIso('20/11/2026')).toBe('2026-11-20');
    expect(dateToIso('bientôt')).toBe('bientôt');
  });

  it('writes today as the local date with padded day and month', () => {
    expect(today(new Date(2026, 0, 5, 23, 59))).toBe('05/01/2026');
  });
});
