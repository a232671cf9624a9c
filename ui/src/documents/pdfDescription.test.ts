import { describe, expect, it } from 'vitest';
import { computeFields, moduleById } from '../data/catalogue';
import { HEADER_ROW, defaultLayout, setCell, setColumn, setDensity } from '../data/layoutPrefs';
import { defaultProfile, type OrganisationProfile } from '../data/profile';
import { buildDescription, cellPadding, tableFontSize, verticalMargins, type PdfNode } from './pdfDescription';
import {
  blankFormFileName,
  blankFormOf,
  exportFileName,
  listColumns,
  listDocumentOf,
  recordDocumentOf,
  withPdfExtension,
  type RecordDocument,
} from './recordDocument';

const m1 = moduleById('module1')!;
const m2 = moduleById('module2')!;
const NOW = new Date(2026, 11, 13, 10, 0, 0);
const PNG_1PX =
  'data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNkYPhfDwAChwGA60e6kgAAAABJRU5ErkJggg==';

const records = m1.exemples.map((e, i) => computeFields(m1, { ...e, id: `id-${i + 1}-aaaaaaaa` }));

function doc(over: Partial<RecordDocument> = {}): RecordDocument {
  return {
    titre: 'Essai',
    dateDocument: '13/12/2026',
    structure: defaultProfile(),
    entetes: ['A', 'B'],
    lignes: [
      ['1', '2'],
      ['3', '4'],
      ['5', '6'],
    ],
    signable: true,
    ...over,
  };
}

const tableOf = (d: PdfNode) => d.content.find((n: PdfNode) => n.table);
const textsOf = (node: unknown): string[] => {
  if (!node || typeof node !== 'object') return [];
  if (Array.isArray(node)) return node.flatMap(textsOf);
  const out: string[] = [];
  for (const [k, v] of Object.entries(node)) {
    if (k === 'text' && typeof v === 'string') out.push(v);
    else out.push(...textsOf(v));
  }
  return out;
};

describe('page and header', () => {
  it.each([
    ['portrait', [595.28, 841.89], 399, 140, 9],
    ['landscape', [841.89, 595.28], 582, 204, 8.5],
  ] as const)('%s: band split, margins and default size', (orientation, _size, blue, gold, font) => {
    const d = buildDescription(doc({ orientation }));
    expect(d.pageSize).toBe('A4');
    expect(d.pageOrientation).toBe(orientation);
    expect(d.pageMargins).toEqual([28, 28, 28, 42]);
    expect(d.defaultStyle).toEqual({ font: 'Roboto', fontSize: font, color: '#111318' });
    const [a, b] = d.content[0].canvas;
    expect([a.w, b.w, b.x, a.color, b.color]).toEqual([blue, gold, blue, '#1D3F91', '#E8A808']);
  });

  it('header: name and extra lines, logo only when shown, mentions with reference and date', () => {
    const structure: OrganisationProfile = {
      ...defaultProfile(),
      niveaux: ['Atelier Sud', ''],
      afficherLogo: true,
      logoDataUrl: PNG_1PX,
    };
    const d = buildDescription(doc({ structure, reference: 'TK-9' }));
    const [left, middle, right] = d.content[1].columns;
    expect(left.text).toBe('Mon Entreprise\nAtelier Sud');
    expect(middle).toMatchObject({ width: 108, image: PNG_1PX, fit: [96, 54] });
    expect(right.text).toBe('République du Congo\nDevise : FCFA (XAF)\nRéf. : TK-9\nDate : 13/12/2026');
    const hidden = buildDescription(doc({ structure: { ...structure, afficherLogo: false } }));
    expect(hidden.content[1].columns[1].image).toBeUndefined();
    expect(hidden.content[1].columns[2].text).not.toContain('Réf.');
  });

  it.each([
    ['a WebP image', 'data:image/webp;base64,UklGRh4AAABXRUJQVlA4'],
    ['a PNG label on other bytes', 'data:image/png;base64,AAAAAAAAAAAAAAAA'],
    ['a remote address', 'https://example.com/logo.png'],
    ['markup', 'data:image/png;base64,x" onerror="alert(1)'],
  ])('leaves out %s rather than failing the document', (_label, url) => {
    const structure = {
      ...defaultProfile(),
      afficherLogo: true,
      logoDataUrl: url,
      apposerCachet: true,
      cachetDataUrl: url,
    };
    const d = buildDescription(doc({ structure }));
    expect(JSON.stringify(d.content)).not.toContain('"image"');
    expect(textsOf(d.content)).toContain('Signature et cachet');
  });

  it('footer: format, page and count', () => {
    expect(buildDescription(doc()).footer(2, 5)).toMatchObject({
      text: 'A4 Portrait · Page 2 sur 5',
      alignment: 'right',
      fontSize: 7.5,
    });
    expect(buildDescription(doc({ orientation: 'landscape' })).footer(1, 1).text).toBe('A4 Paysage · Page 1 sur 1');
  });
});

describe('table', () => {
  it.each([
    [0, false, 9],
    [5, false, 9],
    [6, false, 8.2],
    [9, false, 8.2],
    [7, true, 8.5],
    [8, true, 8],
    [9, true, 8],
  ])('%i columns, landscape %s: font %f', (n, landscape, size) => {
    expect(tableFontSize(n, landscape)).toBe(size);
  });

  it.each([
    ['compact', false, 3.5, 3],
    ['normal', false, 4.5, 4.8],
    ['confort', false, 7, 7.2],
    ['compact', true, 3.5, 3],
    ['normal', true, 5, 4.8],
    ['confort', true, 7.5, 7.2],
  ] as const)('%s density, landscape %s: padding %f × %f', (density, landscape, h, v) => {
    expect(cellPadding(density, landscape)).toEqual({ h, v });
    const t = tableOf(
      buildDescription(doc({ densiteTableau: density, orientation: landscape ? 'landscape' : 'portrait' })),
    );
    expect([
      t.layout.paddingLeft(0),
      t.layout.paddingRight(0),
      t.layout.paddingTop(0),
      t.layout.paddingBottom(0),
    ]).toEqual([h, h, v, v]);
  });

  it('an unknown density counts as normal', () => {
    const t = tableOf(buildDescription(doc({ densiteTableau: 'large' as never })));
    expect(t.layout.paddingTop(0)).toBe(4.8);
  });

  it.each([
    [{ v: 'top', pad: 'normal' }, [0, 0, 0, 5]],
    [{ v: 'bottom', pad: 'confort' }, [0, 8, 0, 0]],
    [{ v: 'top', pad: 'compact' }, [0, 0, 0, 3]],
    [{ v: 'middle', pad: 'confort' }, [0, 4, 0, 4]],
    [{ v: 'middle', pad: 'normal' }, undefined],
    [{ h: 'right' }, undefined],
  ] as const)('vertical placement %j → %j', (a, margins) => {
    expect(verticalMargins(a)).toEqual(margins);
  });

  it('grid lines by index: edges and the line under the header', () => {
    const t = tableOf(buildDescription(doc()));
    const node = { table: t.table };
    const rows = t.table.body.length; // header + 3
    expect([0, 1, 2, rows - 1, rows].map((i) => t.layout.hLineWidth(i, node))).toEqual([0.9, 0.9, 0.65, 0.65, 0.9]);
    expect([0, 1, 2, rows].map((i) => t.layout.hLineColor(i, node))).toEqual([
      '#64748B',
      '#94A3B8',
      '#94A3B8',
      '#64748B',
    ]);
    expect([0, 1, 2].map((i) => t.layout.vLineWidth(i, node))).toEqual([0.9, 0.65, 0.9]);
    expect([0, 1, 2].map((i) => t.layout.vLineColor(i, node))).toEqual(['#64748B', '#94A3B8', '#64748B']);
  });

  it('header and body cells: fills, alignment from the record, the column, else left', () => {
    const t = tableOf(
      buildDescription(
        doc({
          alignements: ['right'],
          alignementsEntetes: [{ h: 'center' }],
          alignementsCellules: [[{}, { h: 'center', v: 'top', pad: 'compact' }]],
          ligneTotaux: ['T', '9'],
        }),
      ),
    );
    const [head, r1, r2, , totals] = t.table.body;
    expect(head[0]).toMatchObject({
      text: 'A',
      bold: true,
      color: '#FFFFFF',
      fillColor: '#1D3F91',
      alignment: 'center',
    });
    expect(head[1].alignment).toBe('left');
    expect(r1[0].alignment).toBe('right');
    expect(r1[1]).toMatchObject({ alignment: 'center', margin: [0, 0, 0, 3] });
    expect(r1[0].fillColor).toBeUndefined();
    expect(r2[0].fillColor).toBe('#F8FAFC');
    expect(totals[0]).toMatchObject({ text: 'T', bold: true, fillColor: '#E4E7EC', alignment: 'right' });
    expect(totals[1].alignment).toBe('left');
    expect(t.table.headerRows).toBe(1);
  });

  it('column widths: given ones only when they match the headers', () => {
    expect(tableOf(buildDescription(doc({ largeursColonnes: ['30%', '70%'] }))).table.widths).toEqual(['30%', '70%']);
    expect(tableOf(buildDescription(doc({ largeursColonnes: ['30%'] }))).table.widths).toEqual(['*', '*']);
  });

  it('a document without headers has no table', () => {
    expect(tableOf(buildDescription(doc({ entetes: [], lignes: [] })))).toBeUndefined();
  });
});

describe('signature block', () => {
  const sig = (structure: Partial<OrganisationProfile>) =>
    textsOf(buildDescription(doc({ structure: { ...defaultProfile(), ...structure } })).content.at(-1));

  it.each([
    ['defaults', {}, ['Fait à Brazzaville, le 13/12/2026', 'Le Responsable', 'Signature et cachet']],
    [
      'empty town and function',
      { villeSignature: '', signataireFonction: '' },
      ['Fait à ________, le 13/12/2026', 'Le Responsable', 'Signature et cachet'],
    ],
    [
      'stamp switched on without an image',
      { apposerCachet: true },
      ['Fait à Brazzaville, le 13/12/2026', 'Le Responsable', 'Signature et cachet'],
    ],
    [
      'signature applied, name and title',
      { apposerSignature: true, signatureDataUrl: PNG_1PX, signataireTitre: 'M.', signataireNom: 'Okemba' },
      ['Fait à Brazzaville, le 13/12/2026', 'Le Responsable', '', '', 'Signature importée', 'M. Okemba'],
    ],
  ])('%s', (_label, structure, texts) => {
    expect(sig(structure).filter((t) => t !== '')).toEqual(texts.filter((t) => t !== ''));
  });

  it('is kept whole, 240 wide at the right, only when signable', () => {
    const d = buildDescription(doc());
    expect(d.content.at(-1)).toMatchObject({ unbreakable: true, margin: [0, 22, 0, 0] });
    expect(d.content.at(-1).columns[1].width).toBe(240);
    expect(buildDescription(doc({ signable: false })).content.at(-1).table).toBeDefined();
  });
});

describe('the three documents of a register', () => {
  it('one record in portrait: a pair per row, money as money text, empty values as a dash', () => {
    const d = recordDocumentOf(m1, { ...records[0], observations: '  ' }, defaultProfile(), 'portrait', NOW);
    expect(d.entetes).toEqual(['Rubrique', 'Information enregistrée']);
    expect(d.largeursColonnes).toEqual(['34%', '66%']);
    expect(d.lignes).toHaveLength(m1.champs.length);
    expect(d.lignes).toContainEqual(['Total facture', '45 000 FCFA']);
    expect(d.lignes.at(-1)).toEqual(['N° série, accessoires remis & garantie', '—']);
    expect(d).toMatchObject({
      titre: 'Fiche dépannage',
      reference: 'TLX-TK-001',
      dateDocument: '13/12/2026',
      signable: true,
    });
    expect(d.alignementsCellules).toBeUndefined();
  });

  it('one record in landscape folds 13 fields into 7 rows, the last right pair empty', () => {
    const thirteen = { ...m1, champs: m1.champs.slice(0, 13) };
    const d = recordDocumentOf(thirteen, records[0], defaultProfile(), 'landscape', NOW);
    expect(d.entetes).toEqual(['Rubrique', 'Information', 'Rubrique', 'Information']);
    expect(d.largeursColonnes).toEqual(['19%', '31%', '19%', '31%']);
    expect(d.lignes).toHaveLength(7);
    expect(d.lignes[0]).toEqual(['N° ticket dépôt', 'TLX-TK-001', m1.champs[7].libelle, expect.any(String)]);
    expect(d.lignes[6].slice(2)).toEqual(['', '']);
  });

  it('the reference falls back to the start of the id', () => {
    const d = recordDocumentOf(m1, { ...records[0], numero_ticket: '' }, defaultProfile(), 'portrait', NOW);
    expect(d.reference).toBe('id-1-aaa');
  });

  it('a landscape list of tickets is topped up to nine columns in field order', () => {
    expect(listColumns(m1, 'landscape')).toEqual([...m1.colonnes, 'date_retrait', 'panne_constatee', 'quantite']);
    expect(listColumns(m1, 'portrait')).toEqual([...m1.colonnes]);
  });

  it('list: totals only with several records and a money column; reference only for one record', () => {
    const many = listDocumentOf(m1, records, defaultProfile(), 'portrait', defaultLayout(), 'État — x', NOW);
    expect(many.ligneTotaux).toEqual([
      'TOTAL (3)',
      '',
      '',
      '',
      expect.stringMatching(/ FCFA$/),
      expect.stringMatching(/ FCFA$/),
    ]);
    expect(many.reference).toBeUndefined();
    const one = listDocumentOf(m1, records.slice(0, 1), defaultProfile(), 'portrait', defaultLayout(), 'x', NOW);
    expect(one.ligneTotaux).toBeUndefined();
    expect(one.reference).toBe('TLX-TK-001');
    const noMoney = { ...m2, colonnes: ['code_forfait', 'designation'] };
    const twoRecords = m2.exemples.slice(0, 2).map((e, i) => ({ ...e, id: `b${i}` }));
    expect(
      listDocumentOf(noMoney, twoRecords, defaultProfile(), 'portrait', defaultLayout(), 'x', NOW).ligneTotaux,
    ).toBeUndefined();
  });

  it('list totals: sums money columns, a non-number counts 0, the first cell is the count even when money', () => {
    const moneyFirst = { ...m1, colonnes: ['montant_total', 'nom_client', 'montant_verse'] };
    const rows = [
      { id: 'a', montant_total: 1000.4, montant_verse: 'abc' },
      { id: 'b', montant_total: '2000', montant_verse: 500 },
    ];
    const d = listDocumentOf(moneyFirst, rows, defaultProfile(), 'portrait', defaultLayout(), 'x', NOW);
    expect(d.ligneTotaux).toEqual(['TOTAL (2)', '', '500 FCFA']);
    expect(d.lignes[0]).toEqual(['1 000 FCFA', '', '0 FCFA']);
  });

  it('list: resolved cell layout and density travel with the document', () => {
    let layout = setDensity(defaultLayout(), 'confort');
    layout = setColumn(layout, 'montant_total', { h: 'center' });
    layout = setCell(layout, 'id-2-aaaaaaaa', 'nom_client', { v: 'bottom' });
    layout = setCell(layout, HEADER_ROW, 'nom_client', { h: 'right' });
    const d = listDocumentOf(m1, records, defaultProfile(), 'portrait', layout, 'x', NOW);
    const col = m1.colonnes.indexOf('montant_total');
    expect(d.densiteTableau).toBe('confort');
    expect(d.alignements).toEqual(['center', 'center', 'right', 'left', 'center', 'right']);
    expect(d.alignementsCellules![0][col]).toEqual({ h: 'center', v: 'middle', pad: 'confort' });
    expect(d.alignementsCellules![1][2]).toEqual({ h: 'left', v: 'bottom', pad: 'confort' });
    expect(d.alignementsCellules![0][2].v).toBe('middle');
  });

  it.each([
    ['portrait', 12, 5],
    ['landscape', 10, 8],
  ] as const)('blank form in %s: %i rows, %i fields without computed ones', (orientation, rows, fields) => {
    const d = blankFormOf(m1, defaultProfile(), orientation, NOW);
    const kept = m1.champs
      .filter((f) => f.type !== 'calcule')
      .slice(0, fields)
      .map((f) => f.libelle);
    expect(d.entetes).toEqual(['Repère', ...kept, 'Reporté', 'Réf. app']);
    expect(d.lignes).toHaveLength(rows);
    expect(d.lignes[rows - 1]).toEqual([String(rows), ...kept.map(() => ''), '[ ]', '']);
    expect(d).toMatchObject({ titre: `Fiche de saisie vierge — ${m1.nom}`, signable: false });
    expect(d.reference).toBeUndefined();
    expect(blankFormFileName(m1, orientation)).toBe(`fiche-vierge-module1-${orientation}.pdf`);
  });

  it('file names', () => {
    expect(exportFileName(m1, 'portrait', new Date(1796092269832))).toBe('module1-portrait-1796092269832.pdf');
    expect(withPdfExtension('etat')).toBe('etat.pdf');
    expect(withPdfExtension('etat.pdf')).toBe('etat.pdf');
  });
});
