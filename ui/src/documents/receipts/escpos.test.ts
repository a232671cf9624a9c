import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, describe, expect, it } from 'vitest';
import { moduleById } from '../../data/catalogue';
import { defaultProfile, type OrganisationProfile } from '../../data/profile';
import { withoutAccents, escPosJob } from './escpos';
import { readEscPos, EPSON_PAGES, pbm, type ReadJob } from './escposDecoder.test-util';
import { columnsFor, defaultTicketSettings, type TicketSettings } from '../../data/ticketSettings';
import { receiptDocumentOf, type ReceiptDocument, type ReceiptKind } from './ticketDocuments';

const module1 = moduleById('module1')!;
const profile: OrganisationProfile = {
  ...defaultProfile(),
  nomOrganisme: 'Atelier Électro Ouenzé',
  niveaux: ['Réparation TV, froid & électroménager'],
};
const record = {
  ...module1.exemples[0],
  nom_client: 'Mme Hélène Ngoma-Loubaki épouse Bémba (Téléviseur 43 pouces du salon)',
};

const papers: [string, Partial<TicketSettings>][] = [
  ['58 mm', { largeurPapier: 58 }],
  ['80 mm', { largeurPapier: 80 }],
  ['80 mm in 42 columns', { largeurPapier: 80, colonnes80: 42 }],
];

function prepare(
  type: ReceiptKind,
  settings: Partial<TicketSettings>,
): { doc: ReceiptDocument; r: TicketSettings; lu: ReadJob; octets: Uint8Array } {
  const r = { ...defaultTicketSettings(), ...settings };
  const doc = receiptDocumentOf(type, record, profile, {
    colonnes: columnsFor(r),
    conditions: r.conditions,
    date: '02/12/2026',
  });
  const bytes = escPosJob(doc, r);
  return { doc, r, lu: readEscPos(bytes), octets: bytes };
}

const documentTexts = (doc: ReceiptDocument) =>
  doc.lignes.flatMap((l) => (l.type === 'texte' && l.texte.trim() ? [l.texte.trim()] : []));
const readTexts = (read: ReadJob, columns: number) =>
  read.lignes.map((l) => l.texte.trim()).filter((t) => t !== '' && t !== '-'.repeat(columns));

describe('the printer job read back by an independent decoder', () => {
  it('the two upper code-page halves of the decoder have 128 characters each', () => {
    expect([...EPSON_PAGES[2]!]).toHaveLength(128);
    expect([...EPSON_PAGES[19]!]).toHaveLength(128);
    expect(EPSON_PAGES[19]![0xd5 - 0x80]).toBe('€');
    expect(EPSON_PAGES[2]![0x82 - 0x80]).toBe('é');
  });

  for (const [name, paper] of papers) {
    for (const type of ['depot', 'recu', 'etiquette'] as const) {
      it(`${type} on ${name}: initialised, code page before any accent, the French text back, codes, then a cut`, () => {
        const { doc, r, lu: read, octets: bytes } = prepare(type, paper);
        const columns = columnsFor(r);
        expect(read.evenements[0]).toEqual({ type: 'init', at: 0 });
        const page = read.evenements.find((e) => e.type === 'page');
        expect(page).toMatchObject({ n: 19 });
        expect(read.premierOctetHaut).toBeGreaterThan(page!.type === 'page' ? page!.at : Infinity);
        expect(readTexts(read, columns)).toEqual(documentTexts(doc));
        for (const l of read.lignes) expect(l.texte.length * (l.double ? 2 : 1), l.texte).toBeLessThanOrEqual(columns);
        expect(read.lignes.some((l) => l.double && l.texte.trim() === 'TLX-TK-001')).toBe(type !== 'recu');
        expect(read.evenements.filter((e) => e.type === 'qr')).toEqual([{ type: 'qr', donnees: 'TLX-TK-001' }]);
        const codes = read.evenements.filter((e) => e.type === 'codebarre');
        expect(codes).toEqual(type === 'depot' ? [{ type: 'codebarre', systeme: 73, donnees: '{BTLX-TK-001' }] : []);
        expect(read.evenements.filter((e) => e.type === 'police').every((e) => e.type === 'police' && e.n === 0)).toBe(
          true,
        );
        const cut = read.evenements.at(-1);
        expect(cut?.type).toBe('coupe');
        // Only line feeds may follow the cut command.
        expect([...bytes.slice(cut!.type === 'coupe' ? cut!.at + 3 : 0)].every((b) => b === 0x0a)).toBe(true);
      });
    }
  }

  it.each([
    ['cp850', 2],
    ['cp858', 19],
  ] as const)('code page %s is selected as Epson table %i and the accents decode', (pageCode, n) => {
    const { lu: read } = prepare('depot', { pageCode });
    expect(read.evenements.filter((e) => e.type === 'page').map((e) => (e.type === 'page' ? e.n : 0))).toEqual([n]);
    const text = read.lignes.map((l) => l.texte).join('\n');
    expect(text).toContain('Hélène');
    expect(text).toContain('TICKET DE DÉPÔT');
    expect(text).toContain('Avance reçue');
  });

  it('plain ASCII: no byte above 0x7F, the text without its accents', () => {
    const { doc, lu: read, r } = prepare('depot', { pageCode: 'ascii', largeurPapier: 58 });
    expect(read.premierOctetHaut).toBe(-1);
    expect(readTexts(read, columnsFor(r))).toEqual(documentTexts(doc).map(withoutAccents));
    expect(read.lignes.map((l) => l.texte).join('\n')).toContain('TICKET DE DEPOT');
  });

  it.each([
    ['Élève à l’œuvre — 12 €', "Eleve a l'oeuvre - 12 EUR"],
    ['Ça coûte « cher »', 'Ca coute " cher "'],
  ])('sansAccents(%j)', (text, expected) => {
    expect(withoutAccents(text.replace('’', "'").replace('—', '-'))).toBe(expected);
  });
});

describe('codes as raster images, read back with zbarimg', () => {
  const folder = mkdtempSync(join(tmpdir(), 'kovari-escpos-'));
  afterAll(() => rmSync(folder, { recursive: true, force: true }));

  for (const [name, paper] of papers) {
    it(`${name}: no QR or barcode command, and the images decode to the ticket number`, () => {
      const { lu: read, r } = prepare('depot', { ...paper, codesEnImage: true });
      expect(read.evenements.some((e) => e.type === 'qr' || e.type === 'codebarre')).toBe(false);
      const images = read.evenements.filter((e) => e.type === 'raster');
      expect(images).toHaveLength(2);
      const readBack = images.map((image, k) => {
        if (image.type !== 'raster') throw new Error();
        expect(image.largeur).toBeLessThanOrEqual(columnsFor(r) * 12);
        const file = join(folder, `${name.replace(/ /g, '')}-${k}.pbm`);
        writeFileSync(file, pbm(image));
        return execFileSync('zbarimg', ['-q', file], { encoding: 'utf8' }).trim();
      });
      expect(readBack).toEqual(['QR-Code:TLX-TK-001', 'CODE-128:TLX-TK-001']);
    });
  }

  it('a ticket number too long for the barcode command on 58 mm paper goes as an image that still fits', () => {
    const r = { ...defaultTicketSettings(), largeurPapier: 58 as const };
    const doc = receiptDocumentOf('depot', { ...record, numero_ticket: 'TLX-TK-ATELIER-00042' }, profile, {
      colonnes: 32,
      conditions: '',
    });
    const read = readEscPos(escPosJob(doc, r));
    expect(read.evenements.some((e) => e.type === 'codebarre')).toBe(false);
    const image = read.evenements.find((e) => e.type === 'raster');
    expect(image?.type === 'raster' && image.largeur <= 384).toBe(true);
    const file = join(folder, 'long.pbm');
    if (image?.type === 'raster') writeFileSync(file, pbm(image));
    expect(execFileSync('zbarimg', ['-q', file], { encoding: 'utf8' }).trim()).toBe('CODE-128:TLX-TK-ATELIER-00042');
  });
});
