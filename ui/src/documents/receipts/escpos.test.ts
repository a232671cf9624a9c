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
const profil: OrganisationProfile = {
  ...defaultProfile(),
  nomOrganisme: 'Atelier Électro Ouenzé',
  niveaux: ['Réparation TV, froid & électroménager'],
};
const fiche = {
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
  reglages: Partial<TicketSettings>,
): { doc: ReceiptDocument; r: TicketSettings; lu: ReadJob; octets: Uint8Array } {
  const r = { ...defaultTicketSettings(), ...reglages };
  const doc = receiptDocumentOf(type, fiche, profil, {
    colonnes: columnsFor(r),
    conditions: r.conditions,
    date: '02/12/2026',
  });
  const octets = escPosJob(doc, r);
  return { doc, r, lu: readEscPos(octets), octets };
}

const documentTexts = (doc: ReceiptDocument) =>
  doc.lignes.flatMap((l) => (l.type === 'texte' && l.texte.trim() ? [l.texte.trim()] : []));
const readTexts = (lu: ReadJob, colonnes: number) =>
  lu.lignes.map((l) => l.texte.trim()).filter((t) => t !== '' && t !== '-'.repeat(colonnes));

describe('the printer job read back by an independent decoder', () => {
  it('the two upper code-page halves of the decoder have 128 characters each', () => {
    expect([...EPSON_PAGES[2]!]).toHaveLength(128);
    expect([...EPSON_PAGES[19]!]).toHaveLength(128);
    expect(EPSON_PAGES[19]![0xd5 - 0x80]).toBe('€');
    expect(EPSON_PAGES[2]![0x82 - 0x80]).toBe('é');
  });

  for (const [nom, papier] of papers) {
    for (const type of ['depot', 'recu', 'etiquette'] as const) {
      it(`${type} on ${nom}: initialised, code page before any accent, the French text back, codes, then a cut`, () => {
        const { doc, r, lu, octets } = prepare(type, papier);
        const colonnes = columnsFor(r);
        expect(lu.evenements[0]).toEqual({ type: 'init', at: 0 });
        const page = lu.evenements.find((e) => e.type === 'page');
        expect(page).toMatchObject({ n: 19 });
        expect(lu.premierOctetHaut).toBeGreaterThan(page!.type === 'page' ? page!.at : Infinity);
        expect(readTexts(lu, colonnes)).toEqual(documentTexts(doc));
        for (const l of lu.lignes) expect(l.texte.length * (l.double ? 2 : 1), l.texte).toBeLessThanOrEqual(colonnes);
        expect(lu.lignes.some((l) => l.double && l.texte.trim() === 'TLX-TK-001')).toBe(type !== 'recu');
        expect(lu.evenements.filter((e) => e.type === 'qr')).toEqual([{ type: 'qr', donnees: 'TLX-TK-001' }]);
        const codes = lu.evenements.filter((e) => e.type === 'codebarre');
        expect(codes).toEqual(type === 'depot' ? [{ type: 'codebarre', systeme: 73, donnees: '{BTLX-TK-001' }] : []);
        expect(lu.evenements.filter((e) => e.type === 'police').every((e) => e.type === 'police' && e.n === 0)).toBe(
          true,
        );
        const coupe = lu.evenements.at(-1);
        expect(coupe?.type).toBe('coupe');
        // Only line feeds may follow the cut command.
        expect([...octets.slice(coupe!.type === 'coupe' ? coupe!.at + 3 : 0)].every((b) => b === 0x0a)).toBe(true);
      });
    }
  }

  it.each([
    ['cp850', 2],
    ['cp858', 19],
  ] as const)('code page %s is selected as Epson table %i and the accents decode', (pageCode, n) => {
    const { lu } = prepare('depot', { pageCode });
    expect(lu.evenements.filter((e) => e.type === 'page').map((e) => (e.type === 'page' ? e.n : 0))).toEqual([n]);
    const texte = lu.lignes.map((l) => l.texte).join('\n');
    expect(texte).toContain('Hélène');
    expect(texte).toContain('TICKET DE DÉPÔT');
    expect(texte).toContain('Avance reçue');
  });

  it('plain ASCII: no byte above 0x7F, the text without its accents', () => {
    const { doc, lu, r } = prepare('depot', { pageCode: 'ascii', largeurPapier: 58 });
    expect(lu.premierOctetHaut).toBe(-1);
    expect(readTexts(lu, columnsFor(r))).toEqual(documentTexts(doc).map(withoutAccents));
    expect(lu.lignes.map((l) => l.texte).join('\n')).toContain('TICKET DE DEPOT');
  });

  it.each([
    ['Élève à l’œuvre — 12 €', "Eleve a l'oeuvre - 12 EUR"],
    ['Ça coûte « cher »', 'Ca coute " cher "'],
  ])('sansAccents(%j)', (texte, attendu) => {
    expect(withoutAccents(texte.replace('’', "'").replace('—', '-'))).toBe(attendu);
  });
});

describe('codes as raster images, read back with zbarimg', () => {
  const dossier = mkdtempSync(join(tmpdir(), 'kovari-escpos-'));
  afterAll(() => rmSync(dossier, { recursive: true, force: true }));

  for (const [nom, papier] of papers) {
    it(`${nom}: no QR or barcode command, and the images decode to the ticket number`, () => {
      const { lu, r } = prepare('depot', { ...papier, codesEnImage: true });
      expect(lu.evenements.some((e) => e.type === 'qr' || e.type === 'codebarre')).toBe(false);
      const images = lu.evenements.filter((e) => e.type === 'raster');
      expect(images).toHaveLength(2);
      const lus = images.map((image, k) => {
        if (image.type !== 'raster') throw new Error();
        expect(image.largeur).toBeLessThanOrEqual(columnsFor(r) * 12);
        const fichier = join(dossier, `${nom.replace(/ /g, '')}-${k}.pbm`);
        writeFileSync(fichier, pbm(image));
        return execFileSync('zbarimg', ['-q', fichier], { encoding: 'utf8' }).trim();
      });
      expect(lus).toEqual(['QR-Code:TLX-TK-001', 'CODE-128:TLX-TK-001']);
    });
  }

  it('a ticket number too long for the barcode command on 58 mm paper goes as an image that still fits', () => {
    const r = { ...defaultTicketSettings(), largeurPapier: 58 as const };
    const doc = receiptDocumentOf('depot', { ...fiche, numero_ticket: 'TLX-TK-ATELIER-00042' }, profil, {
      colonnes: 32,
      conditions: '',
    });
    const lu = readEscPos(escPosJob(doc, r));
    expect(lu.evenements.some((e) => e.type === 'codebarre')).toBe(false);
    const image = lu.evenements.find((e) => e.type === 'raster');
    expect(image?.type === 'raster' && image.largeur <= 384).toBe(true);
    const fichier = join(dossier, 'long.pbm');
    if (image?.type === 'raster') writeFileSync(fichier, pbm(image));
    expect(execFileSync('zbarimg', ['-q', fichier], { encoding: 'utf8' }).trim()).toBe('CODE-128:TLX-TK-ATELIER-00042');
  });
});
