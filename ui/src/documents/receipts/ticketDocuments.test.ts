import { describe, expect, it } from 'vitest';
import { moduleById, type RecordValues } from '../../data/catalogue';
import { defaultProfile, type OrganisationProfile } from '../../data/profile';
import { DEFAULT_CONDITIONS } from '../../data/ticketSettings';
import {
  cut,
  warrantyOf,
  lineWidth,
  pair,
  receiptDocumentOf,
  type ReceiptDocument,
  type ReceiptKind,
} from './ticketDocuments';

const module1 = moduleById('module1')!;
const sample = (i: number): RecordValues => ({ ...module1.exemples[i] });

const profile: OrganisationProfile = {
  ...defaultProfile(),
  nomOrganisme: 'Atelier Électro Ouenzé',
  niveaux: ['Tél. +242 06 123 45 67'],
};
const cdfProfile: OrganisationProfile = { ...profile, devise: 'CDF' };
const veryLongName: OrganisationProfile = {
  ...profile,
  nomOrganisme: 'Établissements Électroniques et Frigorifiques Réunis de la Rive Droite du Fleuve',
};

const records: Record<string, RecordValues> = {
  'example TV': sample(0),
  'example freezer': sample(1),
  'two fans, paid': sample(2),
  'long names and words': {
    ...sample(0),
    numero_ticket: 'TLX-TK-2024-ATELIER-CENTRAL-000123',
    nom_client: 'Mme Marie-Thérèse Nkounkou-Massamba épouse Mabiala (Congélateur vitrine du maquis « La Joie »)',
    observations:
      'Numérodesérieextrêmementlongsansaucunespacequidépasselalargeurdupapier ; télécommande, câble secteur et pied remis.',
    prix_unitaire: 1234567,
    montant_verse: 34567,
  },
  'empty record': {},
  'decimals and text in amounts': {
    numero_ticket: 'TLX-TK-7',
    quantite: '2',
    prix_unitaire: 45000.5,
    montant_verse: 'abc',
  },
};

const widths = [32, 42, 48];
const types: ReceiptKind[] = ['depot', 'recu', 'etiquette'];

function textsOf(doc: ReceiptDocument): string[] {
  return doc.lignes.flatMap((l) => (l.type === 'texte' ? [l.texte] : []));
}

describe('counter documents against a table of records', () => {
  for (const [name, record] of Object.entries(records)) {
    for (const columns of widths) {
      for (const type of types) {
        for (const p of [profile, veryLongName]) {
          it(`${type}, ${name}, ${columns} columns${p === veryLongName ? ', long shop name' : ''}: no line exceeds the paper`, () => {
            const doc = receiptDocumentOf(type, record, p, {
              colonnes: columns,
              conditions: DEFAULT_CONDITIONS,
              date: '02/12/2026',
            });
            expect(doc.colonnes).toBe(columns);
            for (const l of doc.lignes) expect(lineWidth(l), JSON.stringify(l)).toBeLessThanOrEqual(columns);
            expect(doc.lignes.some((l) => l.type === 'texte' && l.texte.trim() !== '')).toBe(true);
          });
        }
      }
    }
  }
});

describe('the deposit slip', () => {
  it('carries the ticket, the customer, the appliance, the amounts as money text, the pick-up date, conditions, QR and barcode', () => {
    const doc = receiptDocumentOf('depot', sample(0), profile, {
      colonnes: 48,
      conditions: 'Garantie 30 jours.',
      date: '02/12/2026',
    });
    const t = textsOf(doc).join('\n');
    expect(doc.titre).toBe('Ticket de dépôt');
    expect(doc.lignes).toContainEqual({
      type: 'texte',
      texte: 'TLX-TK-001',
      align: 'center',
      gras: true,
      double: true,
    });
    expect(t).toContain('26/11/2026');
    expect(t).toMatch(/Retrait prévu le +30\/11\/2026/);
    expect(t).toMatch(/Total +45 000 FCFA/);
    expect(t).toMatch(/Avance reçue +20 000 FCFA/);
    expect(t).toMatch(/Solde au retrait +25 000 FCFA/);
    expect(t).toContain('Téléviseur LED / Smart TV');
    expect(t).toContain('Garantie 30 jours.');
    expect(doc.lignes).toContainEqual({ type: 'qr', donnees: 'TLX-TK-001' });
    expect(doc.lignes).toContainEqual({ type: 'codebarre', donnees: 'TLX-TK-001' });
  });

  it.each([
    [
      'decimals round half up, text counts 0',
      records['decimals and text in amounts'],
      'FCFA',
      ['Total', '90 001 FCFA'],
      ['Avance reçue', '0 FCFA'],
    ],
    ['the shop currency is printed', sample(1), 'CDF', ['Total', '55 000 CDF'], ['Solde au retrait', '25 000 CDF']],
    [
      'an advance above the total leaves no negative balance',
      { ...sample(1), montant_verse: 90000 },
      'FCFA',
      ['Total', '55 000 FCFA'],
      ['Solde au retrait', '0 FCFA'],
    ],
  ])('amounts: %s', (_nom, record, currency, [l1, v1], [l2, v2]) => {
    const doc = receiptDocumentOf('depot', record, currency === 'CDF' ? cdfProfile : profile, {
      colonnes: 32,
      conditions: '',
    });
    const t = textsOf(doc);
    expect(t.find((x) => x.startsWith(l1 + ' '))?.endsWith(v1)).toBe(true);
    expect(t.find((x) => x.startsWith(l2 + ' '))?.endsWith(v2)).toBe(true);
  });

  it('wraps a long customer name at word boundaries, every word kept whole and in order', () => {
    const record = records['long names and words'];
    const doc = receiptDocumentOf('depot', record, profile, { colonnes: 32, conditions: '' });
    const t = textsOf(doc);
    const start = t.indexOf('Client :');
    expect(start).toBeGreaterThan(-1);
    const nameLines: string[] = [];
    for (let i = start + 1; i < t.length && !t[i].startsWith('Appareil'); i++) nameLines.push(t[i]);
    expect(nameLines.length).toBeGreaterThan(2);
    expect(nameLines.join(' ')).toBe(String(record.nom_client).trim());
    const words = new Set(String(record.nom_client).split(' '));
    for (const l of nameLines) for (const word of l.split(' ')) expect(words.has(word), word).toBe(true);
  });

  it('a ticket number too long for double size stays whole in bold', () => {
    const doc = receiptDocumentOf('depot', records['long names and words'], profile, { colonnes: 48, conditions: '' });
    expect(doc.lignes).toContainEqual({
      type: 'texte',
      texte: 'TLX-TK-2024-ATELIER-CENTRAL-000123',
      align: 'center',
      gras: true,
    });
  });

  it('no conditions text: no conditions block', () => {
    const doc = receiptDocumentOf('depot', sample(0), profile, { colonnes: 32, conditions: '  ' });
    expect(textsOf(doc)).not.toContain('Conditions');
  });
});

describe('the collection receipt', () => {
  it('says what was done, how it was paid, and the warranty found in the observations', () => {
    const doc = receiptDocumentOf('recu', sample(0), profile, { colonnes: 42, conditions: '', date: '02/12/2026' });
    const t = textsOf(doc).join('\n');
    expect(doc.titre).toBe('Reçu');
    expect(t).toMatch(/Date +02\/12\/2026/);
    expect(t).toContain('Rétroéclairage LED / Écran / Son');
    expect(t).toMatch(/Total facture +45 000 FCFA/);
    expect(t).toMatch(/Reste à payer +25 000 FCFA/);
    expect(t).toMatch(/Mode de paiement +MTN Mobile Money/);
    expect(t).toContain('Garantie atelier : 30 jours');
  });

  it('a settled ticket shows the balance as paid and no warranty when none is written', () => {
    const doc = receiptDocumentOf('recu', sample(2), profile, { colonnes: 32, conditions: '' });
    const t = textsOf(doc).join(' ');
    expect(t).toMatch(/Solde réglé au retrait +0 FCFA/);
    expect(t).toContain('(2 interventions)');
    expect(t).not.toContain('Garantie atelier');
  });

  it.each([
    ['garantie 30 jours.', '30 jours'],
    ['Garantie : 3 mois sur le compresseur', '3 mois'],
    ['garantie 45j', '45 jours'],
    ['sans garantie', ''],
  ])('warranty in "%s" is "%s"', (obs, expected) => {
    expect(warrantyOf(obs)).toBe(expected);
  });
});

describe('the device label', () => {
  it('holds the ticket number, its QR, the customer and the deposit date, and nothing about money', () => {
    const doc = receiptDocumentOf('etiquette', sample(1), profile, { colonnes: 32, conditions: DEFAULT_CONDITIONS });
    const t = textsOf(doc).join(' ');
    expect(t).toContain('TLX-TK-002');
    expect(t).toContain('Déposé le 27/11/2026');
    expect(t).toContain(String(sample(1).nom_client));
    expect(t).not.toContain('FCFA');
    expect(t).not.toContain('Conditions');
    expect(doc.lignes.filter((l) => l.type === 'qr')).toEqual([{ type: 'qr', donnees: 'TLX-TK-002' }]);
  });
});

describe('wrapping', () => {
  it.each([
    ['short', 10, ['short']],
    ['deux mots ici', 9, ['deux mots', 'ici']],
    ['abcdefghijkl', 5, ['abcde', 'fghij', 'kl']],
    ['a\n\nb', 5, ['a', '', 'b']],
    ['l’appareil\u00A0réparé', 40, ["l'appareil réparé"]],
    ['e\u0301te\u0301', 3, ['été']],
  ])('couper(%j, %i)', (text, width, expected) => {
    expect(cut(text, width)).toEqual(expected);
  });

  it.each([
    ['Total', '45 000 FCFA', 20, ['Total    45 000 FCFA']],
    ['Solde au retrait', '1 234 567 FCFA', 20, ['Solde au retrait', '      1 234 567 FCFA']],
  ])('paire(%j, %j, %i)', (l, v, w, expected) => {
    expect(pair(l, v, w)).toEqual(expected);
  });
});
