import { describe, expect, it } from 'vitest';
import { defaultProfile, type OrganisationProfile } from '../data/profile';
import { buildPrintHtml, escapeHtml } from './printHtml';
import type { RecordDocument } from './recordDocument';

const PNG_1PX =
  'data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNkYPhfDwAChwGA60e6kgAAAABJRU5ErkJggg==';

function doc(over: Partial<RecordDocument> = {}): RecordDocument {
  return {
    titre: 'État — Fiches',
    dateDocument: '13/12/2026',
    structure: defaultProfile(),
    entetes: ['N°', 'Client', 'Total'],
    lignes: [
      ['T-1', 'Awa', '1 000 FCFA'],
      ['T-2', 'Ben', '2 000 FCFA'],
    ],
    ligneTotaux: ['TOTAL (2)', '', '3 000 FCFA'],
    alignements: ['center', 'left', 'right'],
    signable: true,
    ...over,
  };
}

const parse = (html: string) => new DOMParser().parseFromString(html, 'text/html');

describe('print document: hostile profile and record values', () => {
  const HOSTILE = `"><script>window.pwned=1</script><img src=x onerror="window.pwned=2">'`;
  const hostileImages: string[] = [
    `data:image/png;base64,AAAA" onerror="window.pwned=3`,
    `data:image/png;base64,AAAA' onerror='window.pwned=4`,
    'javascript:window.pwned=5',
    'data:text/html;base64,PHNjcmlwdD53aW5kb3cucHduZWQ9Njwvc2NyaXB0Pg==',
    'data:image/svg+xml;base64,PHN2ZyBvbmxvYWQ9YWxlcnQoMSk+',
    'https://example.com/logo.png',
  ];

  it.each(hostileImages)('image %s is left out', (url) => {
    const structure: OrganisationProfile = {
      ...defaultProfile(),
      afficherLogo: true,
      logoDataUrl: url,
      apposerSignature: true,
      signatureDataUrl: url,
      apposerCachet: true,
      cachetDataUrl: url,
    };
    const d = parse(buildPrintHtml(doc({ structure })));
    expect(d.querySelectorAll('img')).toHaveLength(0);
    expect(d.body.textContent).toContain('Signature et cachet');
  });

  it('texts from the profile and the records stay text', () => {
    const structure: OrganisationProfile = {
      ...defaultProfile(),
      nomOrganisme: HOSTILE,
      mentionsDroite: HOSTILE,
      villeSignature: HOSTILE,
      signataireFonction: HOSTILE,
      signataireNom: HOSTILE,
      signataireTitre: HOSTILE,
      afficherLogo: true,
      logoDataUrl: PNG_1PX,
    };
    const html = buildPrintHtml(
      doc({
        structure,
        titre: HOSTILE,
        reference: HOSTILE,
        dateDocument: HOSTILE,
        entetes: [HOSTILE, 'B'],
        lignes: [[HOSTILE, HOSTILE]],
        ligneTotaux: [HOSTILE, ''],
        alignements: [`left;background:url(x)" onclick="x` as never, 'right'],
        alignementsCellules: [[{ h: `right" onmouseover="x` as never, pad: `x" onfocus="y` as never }, {}]],
      }),
    );
    const d = parse(html);
    expect(d.querySelectorAll('script')).toHaveLength(0);
    const withHandlers = [...d.querySelectorAll('*')].filter((el) =>
      [...el.attributes].some((a) => a.name.startsWith('on')),
    );
    expect(withHandlers).toEqual([]);
    expect([...d.querySelectorAll('img')].map((i) => i.getAttribute('src'))).toEqual([PNG_1PX]);
    expect(d.title).toBe(HOSTILE);
    expect(d.querySelector('.org')?.textContent).toBe(HOSTILE);
    expect(d.querySelector('td')?.textContent).toBe(HOSTILE);
    expect(d.querySelector('td')?.getAttribute('style')).toBe(
      'text-align:left;vertical-align:middle;padding:10px 12px',
    );
    expect(html).not.toContain("'>");
  });

  it('escapes the five markup characters', () => {
    expect(escapeHtml(`<a href="x">&'`)).toBe('&lt;a href=&quot;x&quot;&gt;&amp;&#39;');
  });
});

describe('print document: layout', () => {
  it.each([
    ['portrait', '12mm', '12px'],
    ['landscape', '10mm', '11px'],
  ] as const)('%s page, margin %s, table %s', (orientation, margin, font) => {
    const html = buildPrintHtml(doc({ orientation }));
    expect(html).toContain(`@page { size: A4 ${orientation}; margin: ${margin}; }`);
    expect(html).toMatch(new RegExp(`table \\{[^}]*font-size: ${font}`));
  });

  it('cells take their record, the column, the table density; totals close the table', () => {
    const d = parse(
      buildPrintHtml(
        doc({
          densiteTableau: 'compact',
          alignementsEntetes: [{ h: 'right', v: 'top', pad: 'confort' }],
          alignementsCellules: [[{}, { v: 'bottom' }]],
        }),
      ),
    );
    const styles = (sel: string) => [...d.querySelectorAll(sel)].map((c) => c.getAttribute('style'));
    expect(styles('th')).toEqual([
      'text-align:right;vertical-align:top;padding:14px 16px',
      'text-align:left;vertical-align:middle;padding:6px 9px',
      'text-align:right;vertical-align:middle;padding:6px 9px',
    ]);
    expect(styles('tbody tr:first-child td')[1]).toBe('text-align:left;vertical-align:bottom;padding:6px 9px');
    const totals = d.querySelector('tr.tot');
    expect(totals?.textContent).toBe('TOTAL (2)3 000 FCFA');
    expect(d.querySelector('tbody tr:last-child')).toBe(totals);
    expect(d.querySelector('tr.tot td')?.getAttribute('style')).toContain('font-weight:700');
  });

  it('header: name, logo, mentions with reference and date; signature block when signable', () => {
    const structure = {
      ...defaultProfile(),
      afficherLogo: true,
      logoDataUrl: PNG_1PX,
      apposerSignature: true,
      signatureDataUrl: PNG_1PX,
      signataireNom: 'Okemba',
    };
    const d = parse(buildPrintHtml(doc({ structure, reference: 'T-1' })));
    expect(d.documentElement.lang).toBe('fr');
    expect(d.querySelector('.meta')?.textContent).toBe(
      'République du Congo\nDevise : FCFA (XAF)\nRéf. : T-1\nDate : 13/12/2026',
    );
    expect(d.querySelector('.hdr img')?.getAttribute('alt')).toBe('Logo');
    expect(d.querySelector('.sign')?.textContent).toBe(
      'Fait à Brazzaville, le 13/12/2026Le ResponsableSignature importéeOkemba',
    );
    expect(parse(buildPrintHtml(doc({ signable: false }))).querySelector('.sign')).toBeNull();
  });

  it('the footer never claims a fixed page count; the count comes from page counters', () => {
    const html = buildPrintHtml(doc({ lignes: Array.from({ length: 80 }, (_, i) => [`T-${i}`, 'x', '1']) }));
    const d = parse(html);
    expect(d.querySelector('.ftr')?.textContent).toBe('A4 Portrait');
    expect(html).not.toContain('Page 1 / 1');
    expect(html).toContain('counter(page) " / " counter(pages)');
  });
});
