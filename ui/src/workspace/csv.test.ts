import { describe, expect, it } from 'vitest';
import { computeFields, moduleById, type ModuleDefinition, type RecordValues } from '../data/catalogue';
import {
  csvFileName,
  CSV_EMPTY_MESSAGE,
  CSV_FAILED_MESSAGE,
  decodeCsvBytes,
  importCsv,
  parseCsv,
  planImport,
  quoteCsv,
  readCsvDate,
  readCsvNumber,
  recordFromRow,
  unprefixFormula,
  writeCsv,
  type UnreadableCell,
} from './csv';

const mod = (id: string): ModuleDefinition => moduleById(id)!;
const utf8Length = (text: string) => new TextEncoder().encode(text).length;
const examples = (id: string) => mod(id).exemples.map((e) => computeFields(mod(id), { ...e }));
const NOW = new Date(2026, 11, 1, 10, 0, 0, 42);

/** Imports text and returns the records the save received. */
async function imported(id: string, text: string) {
  const saved: RecordValues[] = [];
  const result = await importCsv(
    mod(id),
    text,
    async (r) => {
      saved.push(r);
      return { ok: true };
    },
    { now: () => NOW },
  );
  return { saved, result };
}

describe('CSV export', () => {
  it('writes module1 examples byte for byte: only the client names are not fixed by the format', () => {
    const text = writeCsv(mod('module1'), examples('module1'));
    const bytes = utf8Length(text);
    const names = examples('module1').reduce((s, r) => s + utf8Length(String(r.nom_client)), 0);
    // Everything but the three client names is fixed: 1126 bytes. The reference
    // size of 1238 holds client names of 124 bytes in all (ours take 125) and
    // leaves the six values with a comma bare; quoting them adds 12 bytes.
    expect(bytes - names).toBe(1126);
    expect(bytes).toBe(1126 + names);
    expect(text.startsWith('\uFEFFN° ticket dépôt;Date dépôt;')).toBe(true);
    expect(text.split('\r\n')[0].endsWith(';État atelier;"N° série, accessoires remis & garantie"')).toBe(true);
    expect(text.endsWith('retirés et soldés."')).toBe(true);
    const lines = text.slice(1).split('\r\n');
    expect(lines).toHaveLength(4);
    expect(lines[1]).toMatch(
      /^TLX-TK-001;26\/11\/2026;30\/11\/2026;.*;1;45000;45000;20000;25000;MTN Mobile Money;Testé & Prêt au retrait;/,
    );
    // Values with ";" or "," are quoted.
    expect(
      lines[3].endsWith(
        ';"Remplacement condensateurs 2 µF + graissage bagues bronze sur 2 ventilateurs sur pied ; retirés et soldés."',
      ),
    ).toBe(true);
    expect(lines[2]).toContain(';"Compresseur, gaz réfrigérant ou thermostat";');
    expect(lines[3]).toContain(';Espèces;"Retiré, Garanti & Soldé";');
  });

  it.each([
    ['Espèces', 'Espèces'],
    ['Retiré, Garanti & Soldé', '"Retiré, Garanti & Soldé"'],
    ['a;b', '"a;b"'],
    ['Frigo "No Frost"', '"Frigo ""No Frost"""'],
    ['l1\r\nl2', '"l1\r\nl2"'],
    ['l1\nl2', '"l1\nl2"'],
    ['', ''],
    ["L'atelier & co", "L'atelier & co"],
  ])('quotes %j as %j', (value, cell) => {
    expect(quoteCsv(value)).toBe(cell);
  });

  it('writes absent values empty and leaves the envelope out', () => {
    const text = writeCsv(mod('module4'), [
      { id: 'x', version_enregistrement: 3, code_contact: 'CLI-1', est_exemple: false },
    ]);
    expect(text.split('\r\n')[1]).toBe('CLI-1;;;;;;;');
  });

  it.each([
    ['=HYPERLINK("http://x")', `"'=HYPERLINK(""http://x"")"`],
    ['+33 6 12', "'+33 6 12"],
    ['-Remise', "'-Remise"],
    ['@SUM(A1)', "'@SUM(A1)"],
    ['\tcmd', "'\tcmd"],
    ['\rx', `"'\rx"`],
    ["'=déjà protégé", "''=déjà protégé"],
    ["L'atelier", "L'atelier"],
    ['Prix = 3', 'Prix = 3'],
  ])('prefixes the text %j as %j', (value, cell) => {
    const text = writeCsv(mod('module4'), [{ nom_complet: value }]);
    expect(text.split('\r\n').slice(1).join('\r\n').split(';')[1]).toBe(cell);
  });

  it('does not prefix numbers, even negative ones', () => {
    const text = writeCsv(mod('module5'), [{ montant_entree: -500, montant_sortie: 0 }]);
    expect(text.split('\r\n')[1]).toBe(';;;;;-500;0;;');
  });

  it('names the file after the module and today', () => {
    expect(csvFileName(mod('module1'), new Date(2026, 11, 1))).toBe('module1-01-12-2026.csv');
  });
});

describe('CSV reading', () => {
  it('reads a quoted value across lines as one value (CR LF and LF)', () => {
    const rows = parseCsv('a;b\r\n"ligne 1\r\nligne 2";x\n"l1\nl2";y\n', ';');
    expect(rows).toEqual([
      ['a', 'b'],
      ['ligne 1\r\nligne 2', 'x'],
      ['l1\nl2', 'y'],
    ]);
  });

  it('reads doubled quotes, separators inside quotes, and trims values', () => {
    expect(parseCsv('"Frigo ""No Frost"" 300 L" ; "a;b" ;c', ';')).toEqual([['Frigo "No Frost" 300 L', 'a;b', 'c']]);
  });

  it.each([
    [
      'a stray quote inside a value',
      'TK-1;Dalle TV 32" Samsung;x\nTK-2;b;y',
      [
        ['TK-1', 'Dalle TV 32" Samsung', 'x'],
        ['TK-2', 'b', 'y'],
      ],
    ],
    ['two stray quotes', 'ab"c;d"e;f', [['ab"c', 'd"e', 'f']]],
    ['a quote after spaces opens', '  "a;b"  ;c', [['a;b', 'c']]],
    ['text after a closing quote stays', '"32" pouces;c', [['32 pouces', 'c']]],
    ['a quote closing then a stray one', '"a""b" x"y;c', [['a"b x"y', 'c']]],
  ])('reads %s', (_, text, rows) => {
    expect(parseCsv(text, ';')).toEqual(rows);
  });

  it('skips blank rows but keeps rows of empty values', () => {
    expect(parseCsv('a;b\r\n   \r\n\r\n;\r\n1;2', ';')).toEqual([
      ['a', 'b'],
      ['', ''],
      ['1', '2'],
    ]);
  });

  it('keeps a lone carriage return inside a value', () => {
    expect(parseCsv('a\rb;c', ';')).toEqual([['a\rb', 'c']]);
  });

  it.each([
    ["'=1+1", '=1+1'],
    ["''=x", "'=x"],
    ["'\tx", '\tx'],
    ["'abc", "'abc"],
    ['=1', '=1'],
  ])('unprefixes %j as %j', (cell, value) => {
    expect(unprefixFormula(cell)).toBe(value);
  });

  it.each([
    ['45 000', 45000],
    ['45\u00a0000', 45000],
    ['45 000,00', 45000],
    ['12,5', 12.5],
    ['', 0],
    ['-300', -300],
    ['45 000 FCFA', undefined],
    ['1,2,3', undefined],
  ])('reads %j as %s', (text, n) => {
    expect(readCsvNumber(text)).toBe(n);
  });

  it.each([
    ['05/03/2026', '05/03/2026'],
    ['5/3/26', '05/03/2026'],
    ['05/03/26', '05/03/2026'],
    ['5/3/2026', '05/03/2026'],
    ['29/2/28', '29/02/2028'],
    [' 1/12/99 ', '01/12/2099'],
    ['29/2/27', undefined],
    ['31/04/26', undefined],
    ['5/13/26', undefined],
    ['2026-03-05', undefined],
    ['5 mars 2026', undefined],
    ['5/3/026', undefined],
    ['5/3', undefined],
    ['', undefined],
  ])('reads the date %j as %j', (text, date) => {
    expect(readCsvDate(text)).toBe(date);
  });

  it('reads valid UTF-8 as UTF-8 and other bytes as Windows-1252', () => {
    expect(decodeCsvBytes(new TextEncoder().encode('N° ticket dépôt;€'))).toEqual({
      text: 'N° ticket dépôt;€',
      cp1252: false,
    });
    // "N° ticket dépôt;€ 32" in Windows-1252.
    const cp1252 = Uint8Array.from([
      0x4e, 0xb0, 0x20, 0x74, 0x69, 0x63, 0x6b, 0x65, 0x74, 0x20, 0x64, 0xe9, 0x70, 0xf4, 0x74, 0x3b, 0x80, 0x20, 0x33,
      0x32,
    ]);
    expect(decodeCsvBytes(cp1252)).toEqual({ text: 'N° ticket dépôt;€ 32', cp1252: true });
  });
});

describe('CSV import', () => {
  it('reads back an export of module1 with a multi-line note and formula-like texts, whole', async () => {
    const m1 = mod('module1');
    const records = examples('module1');
    records[0] = { ...records[0], observations: 'Ligne 1 ; "test"\r\nLigne 2\nLigne 3', nom_client: '=CMD()' };
    records[1] = { ...records[1], nom_client: "-Client ''" };
    const { saved, result } = await imported('module1', writeCsv(m1, records));
    expect(result).toMatchObject({ saved: 3, interrupted: false, unreadable: [] });
    expect(result.message).toBe('3 ligne(s) importée(s) depuis le fichier CSV.');
    for (let i = 0; i < 3; i++) {
      for (const f of m1.champs) expect(saved[i][f.cle], `${i} ${f.cle}`).toEqual(records[i][f.cle]);
      expect(saved[i].est_exemple).toBe(false);
    }
  });

  it('round-trips the export of every module', async () => {
    for (const id of ['module2', 'module3', 'module4', 'module5']) {
      const { saved } = await imported(id, writeCsv(mod(id), examples(id)));
      expect(saved.map((r) => mod(id).champs.map((f) => r[f.cle]))).toEqual(
        examples(id).map((r) => mod(id).champs.map((f) => r[f.cle])),
      );
    }
  });

  it('matches headers by key, then label, ignoring case, accents and surrounding spaces; names the others', () => {
    const plan = planImport(
      mod('module1'),
      'NUMERO_TICKET;N° ticket dépôt;Ticket; nom_client ;n° TICKET DEPOT ;ETAT ATELIER;Etat;\n1;2;3;4;5;6;7;',
    )!;
    expect(plan.columns.map((f) => f?.cle)).toEqual([
      'numero_ticket',
      'numero_ticket',
      undefined,
      'nom_client',
      'numero_ticket',
      'statut',
      undefined,
      undefined,
    ]);
    expect(plan.ignored).toEqual(['Ticket', 'Etat']);
  });

  it('leaves out rows with too many or too few values, and a quote that swallows rows, naming their lines', async () => {
    const text = [
      'numero_ticket;nom_client;observations', // line 1
      'TK-1;A;ok', // 2
      'TK-2;B;"deux', // 3: a quoted note over two lines, whole
      'lignes"', // 4
      'TK-3;C', // 5: a value short
      '', // 6
      'TK-4;D;x;y', // 7: a value too many
      'TK-5;"Dalle TV 32;x', // 8: a quote that closes on line 10, reopens, closes on line 12
      'TK-6;E;ok', // 9
      'TK-7;"F";"fin', // 10: read again: closes on line 12
      'TK-8;G;ok', // 11
      'TK-9;"H;jamais fermé', // 12: read again: never closed
      'TK-10;I;ok', // 13
    ].join('\r\n');
    const { saved, result } = await imported('module1', text);
    expect(saved.map((r) => r.numero_ticket)).toEqual(['TK-1', 'TK-2', 'TK-6', 'TK-8', 'TK-10']);
    expect(saved[1].observations).toBe('deux\r\nlignes');
    expect(result.rejected).toEqual([
      { row: 5, reason: '2 valeur(s) au lieu de 3' },
      { row: 7, reason: '4 valeur(s) au lieu de 3' },
      { row: 8, reason: 'valeur entre guillemets sur 5 lignes, 4 valeur(s) au lieu de 3' },
      { row: 10, reason: 'valeur entre guillemets sur 3 lignes, 4 valeur(s) au lieu de 3' },
      { row: 12, reason: 'guillemet ouvert jamais refermé' },
    ]);
    expect(result.message).toBe(
      '5 ligne(s) importée(s) depuis le fichier CSV. 5 ligne(s) non importée(s) : ligne 5 (2 valeur(s) au lieu de 3), ligne 7 (4 valeur(s) au lieu de 3), ligne 8 (valeur entre guillemets sur 5 lignes, 4 valeur(s) au lieu de 3), ….',
    );
  });

  it('reads a Windows-1252 file and says so', async () => {
    const bytes = Uint8Array.from(
      [...'numero_ticket;Client / Propri', 0xe9, ...'taire\r\nTK-1;Mme Ok', 0xe9, ...'mba'].map((c) =>
        typeof c === 'string' ? c.charCodeAt(0) : c,
      ),
    );
    const saved: RecordValues[] = [];
    const result = await importCsv(mod('module1'), bytes, async (r) => (saved.push(r), { ok: true }), {
      now: () => NOW,
    });
    expect(saved[0]).toMatchObject({ numero_ticket: 'TK-1', nom_client: 'Mme Okémba' });
    expect(result.message).toBe('1 ligne(s) importée(s) depuis le fichier CSV. Fichier lu en Windows-1252 (Excel).');
  });

  it('completes short dates and names the dates it cannot read, kept as written', async () => {
    const { saved, result } = await imported(
      'module1',
      'numero_ticket;date_depot;date_retrait\nA;5/3/26;05/03/26\nB;31/02/26;\nC;5 mars;1/12/2026\n',
    );
    expect(saved.map((r) => [r.date_depot, r.date_retrait])).toEqual([
      ['05/03/2026', '05/03/2026'],
      ['31/02/26', '01/12/2026'],
      ['5 mars', '01/12/2026'],
    ]);
    expect(result.unreadableDates).toEqual<UnreadableCell[]>([
      { value: '31/02/26', label: 'Date dépôt', row: 3 },
      { value: '5 mars', label: 'Date dépôt', row: 4 },
    ]);
    expect(result.message).toBe(
      '3 ligne(s) importée(s) depuis le fichier CSV. 2 date(s) illisible(s) enregistrée(s) telle(s) quelle(s) (par exemple « 31/02/26 » dans « Date dépôt », ligne 3).',
    );
  });

  it('gives rows without a code distinct new codes, past those already taken, within the same millisecond', async () => {
    const rows = Array.from({ length: 300 }, (_, i) => `;Client ${i}`).join('\n');
    const existing = [{ numero_ticket: 'TLX-TK-0042' }, { numero_ticket: 'TLX-TK-0044' }];
    const saved: RecordValues[] = [];
    await importCsv(
      mod('module1'),
      `numero_ticket;nom_client\nTLX-TK-0043;Dans le fichier\n${rows}`,
      async (r) => (saved.push(r), { ok: true }),
      { now: () => NOW, existing },
    );
    const codes = saved.map((r) => r.numero_ticket);
    expect(new Set(codes).size).toBe(301);
    expect(codes.slice(0, 3)).toEqual(['TLX-TK-0043', 'TLX-TK-0045', 'TLX-TK-0046']);
  });

  it('reads a comma file, fills codes and computes fields', async () => {
    const { saved } = await imported(
      'module3',
      'code_piece,designation,stock_actuel\n,Fusible 5 A,12\nPCS-9,"Relais, 12 V",3\n',
    );
    expect(saved).toHaveLength(2);
    expect(saved[0].code_piece).toBe('PCS-TLX-0042');
    expect(saved[0].designation).toBe('Fusible 5 A');
    expect(saved[0].stock_actuel).toBe(12);
    expect(saved[0].valeur_stock).toBe(0);
    expect(saved[1]).toMatchObject({ code_piece: 'PCS-9', designation: 'Relais, 12 V', stock_actuel: 3 });
    expect(saved[1].prix_unitaire).toBeUndefined();
  });

  it('replaces computed values of the file and fills today for an empty date', async () => {
    const { saved } = await imported(
      'module1',
      'quantite;prix_unitaire;montant_total;montant_verse;date_depot\n2;9 000;1;20000;\n',
    );
    expect(saved[0]).toMatchObject({ montant_total: 18000, reste_a_payer: 0, date_depot: '01/12/2026' });
  });

  it('reports number cells it could not read, and stores them as 0', async () => {
    const { saved, result } = await imported(
      'module1',
      'numero_ticket;prix_unitaire;quantite\nA;45 000 FCFA;1\nB;1 000;deux\nC;;1\n',
    );
    expect(saved.map((r) => [r.prix_unitaire, r.quantite])).toEqual([
      [0, 1],
      [1000, 0],
      [0, 1],
    ]);
    expect(result.unreadable).toEqual<UnreadableCell[]>([
      { value: '45 000 FCFA', label: 'Forfait réparation', row: 2 },
      { value: 'deux', label: 'Nb interventions', row: 3 },
    ]);
    expect(result.message).toBe(
      '3 ligne(s) importée(s) depuis le fichier CSV. 2 valeur(s) numérique(s) illisible(s) enregistrée(s) comme 0 (par exemple « 45 000 FCFA » dans « Forfait réparation », ligne 2).',
    );
  });

  it.each([
    ['', CSV_EMPTY_MESSAGE],
    ['\uFEFFnumero_ticket;nom_client\r\n  \r\n', CSV_EMPTY_MESSAGE],
  ])('refuses a file without data rows (%j)', async (text, message) => {
    const { saved, result } = await imported('module1', text);
    expect(saved).toEqual([]);
    expect(result.message).toBe(message);
  });

  it('does not count rows the save refuses, and tells its progress row by row', async () => {
    let n = 0;
    const steps: number[][] = [];
    const result = await importCsv(mod('module4'), 'nom_complet\na\nb\nc', async () => ({ ok: n++ !== 1 }), {
      progress: (done, total) => steps.push([done, total]),
    });
    expect(result).toMatchObject({
      saved: 2,
      interrupted: false,
      message: '2 ligne(s) importée(s) depuis le fichier CSV.',
    });
    expect(steps).toEqual([
      [1, 3],
      [2, 3],
      [3, 3],
    ]);
  });

  it('stops at a failing save and says how many rows were saved before', async () => {
    let n = 0;
    const result = await importCsv(mod('module4'), 'nom_complet\na\nb\nc', async () => {
      if (n++ === 2) throw new Error('base indisponible');
      return { ok: true };
    });
    expect(result).toMatchObject({ saved: 2, interrupted: true });
    expect(result.message).toBe(`${CSV_FAILED_MESSAGE} 2 ligne(s) importée(s) avant l'erreur.`);
  });

  it('gives a header that matches nothing rows of automatic and computed values only', () => {
    const m1 = mod('module1');
    const plan = planImport(m1, 'x;y\n1;2')!;
    expect(plan.ignored).toEqual(['x', 'y']);
    const r = recordFromRow(m1, plan, plan.rows[0], { numbers: [], dates: [] }, NOW);
    expect(r).toEqual({
      est_exemple: false,
      numero_ticket: 'TLX-TK-0042',
      date_depot: '01/12/2026',
      date_retrait: '01/12/2026',
      montant_total: 0,
      reste_a_payer: 0,
    });
  });
});
