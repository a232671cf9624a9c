import { describe, expect, it } from 'vitest';
import { computeFields, moduleByTable, type RecordValues } from './catalogue';
import {
  customerName,
  customerPhone,
  fillMessage,
  fittingMessage,
  internationalDigits,
  messageTemplates,
  DEFAULT_TEMPLATES,
  smsTo,
  whatsappTo,
} from './customerMessages';
import { defaultProfile } from './profile';
import { READY_STATUS, COLLECTED_STATUS, WORKSHOP_STATUSES } from './dayFigures';

const tickets = moduleByTable('fiches_reparations')!;
const ex = tickets.exemples.map((e, i) => computeFields(tickets, { ...e, id: `t${i + 1}` }));
const profile = { ...defaultProfile(), nomOrganisme: 'Atelier Lumière' };
const at = (y: number, m: number, d: number) => new Date(y, m - 1, d, 9);

describe('the text that fits the status', () => {
  it.each([
    [WORKSHOP_STATUSES[0], {}, 'recu'],
    [WORKSHOP_STATUSES[1], {}, 'devis'],
    [READY_STATUS, { date_pret: '10/12/2026' }, 'pret'],
    [READY_STATUS, { date_pret: '06/12/2026' }, 'pret'], // 7 days: not yet a reminder
    [READY_STATUS, { date_pret: '05/12/2026' }, 'rappel'],
    [READY_STATUS, { date_pret: '', date_retrait: '30/11/2026' }, 'rappel'],
    [COLLECTED_STATUS, {}, 'retire'],
    ['Annulée', {}, 'recu'],
  ])('%s %j → %s', (status, extra, key) => {
    expect(fittingMessage({ ...ex[0], statut: status, ...extra }, at(2026, 12, 13), 7)).toBe(key);
  });
});

describe('filled texts', () => {
  const text = (key: string, t: RecordValues = ex[0], p: typeof profile = profile) =>
    fillMessage(messageTemplates(p).find((m) => m.cle === key)!.texte, t, p);

  it('one text per status from the example tickets and the profile', () => {
    expect(text('recu', ex[1])).toBe(
      'Bonjour Mme Clarisse Okemba, Atelier Lumière a bien reçu votre appareil (Réfrigérateur / Congélateur) sous le ticket TLX-TK-002. Il est en cours de diagnostic, nous vous tenons informé(e). Retrait prévu le 01/12/2026.',
    );
    expect(text('devis', ex[1])).toBe(
      'Bonjour Mme Clarisse Okemba, le devis de votre appareil (Réfrigérateur / Congélateur, ticket TLX-TK-002) est validé : Compresseur, gaz réfrigérant ou thermostat, 55 000 FCFA. Avance reçue : 30 000 FCFA. Reste à régler au retrait : 25 000 FCFA. La réparation est en cours.',
    );
    expect(text('pret')).toBe(
      'Bonjour M. Alphonse Mabiala, votre appareil (Téléviseur LED / Smart TV, ticket TLX-TK-001) est réparé et testé : il est prêt au retrait chez Atelier Lumière. Solde à régler au retrait : 25 000 FCFA.',
    );
    expect(text('rappel', { ...ex[0], date_pret: '01/12/2026' })).toContain('prêt depuis le 01/12/2026');
    expect(text('retire', { ...ex[2], garantie_jours: 30, garantie_fin: '12/01/2027' })).toBe(
      "Bonjour M. Rodrigue Ngoma, merci de votre confiance. Votre appareil (ticket TLX-TK-003) est garanti 30 jours, jusqu'au 12/01/2027. Atelier Lumière",
    );
  });

  it("the shop's own text replaces a default; an empty one does not; the currency follows the profile", () => {
    const p = {
      ...profile,
      devise: 'CDF',
      messagesClient: { pret: 'Salut {client} : {solde} ({inconnu})', recu: '  ' },
    };
    expect(text('pret', ex[0], p)).toBe('Salut M. Alphonse Mabiala : 25 000 CDF ({inconnu})');
    expect(text('recu', ex[0], p)).toBe(fillMessage(DEFAULT_TEMPLATES[0].texte, ex[0], p));
  });

  it('amounts as text and missing values', () => {
    const t = { numero_ticket: 'X', quantite: '2', prix_unitaire: '9 000', montant_verse: '' };
    expect(fillMessage('{total} {avance} {solde} {date_pret} {client}', t, profile)).toBe(
      '18 000 FCFA 0 FCFA 18 000 FCFA — cher client',
    );
  });

  it.each([
    ['M. Alphonse Mabiala (Téléviseur 43 pouces)', 'M. Alphonse Mabiala'],
    ['Awa Diop +242 06 612 34 56', 'Awa Diop'],
    ['', ''],
  ])('customer name of %j', (n, out) => expect(customerName(n)).toBe(out));
});

describe("the customer's number", () => {
  it.each([
    ['+242 06 612 34 56', 'CG', '242066123456'],
    ['00242 06 612 34 56', 'CG', '242066123456'],
    ['06 612 34 56', 'CG', '242066123456'],
    ['081 234 5678', 'CD', '243812345678'],
    ['77 123 45 67', 'SN', '221771234567'],
    ['12 34', 'CG', null],
  ])('%s in %s → %s', (w, country, d) => expect(internationalDigits(w, country)).toBe(d));

  it.each([
    ['a telephone member', { telephone: '06 612 34 56' }, '242066123456'],
    ['a number in the name', { nom_client: 'Awa (TV) 05 555 12 12' }, '242055551212'],
    [
      'an announced number in the observations',
      { observations: 'SN 4512300987 ; Tél. : 04 444 55 66' },
      '242044445566',
    ],
    [
      'an international number in the observations',
      { observations: 'joindre au +225 07 07 07 07 07' },
      '2250707070707',
    ],
    ['only a serial number', { observations: 'N° série 4512300987, garantie 30 jours' }, null],
    ['an example ticket', {}, null],
  ])('%s', (_, extra, digits) => expect(customerPhone({ ...ex[0], ...extra }, 'CG')).toBe(digits));
});

describe('links', () => {
  const msg = 'Bonjour M. A & B : 25 000 FCFA ? #1';
  it('WhatsApp to the number with the URL-encoded text, or to a contact the user picks', () => {
    expect(whatsappTo('242066123456', msg)).toBe(
      'https://wa.me/242066123456?text=Bonjour%20M.%20A%20%26%20B%20%3A%2025%20000%20FCFA%20%3F%20%231',
    );
    expect(whatsappTo(null, 'a b')).toBe('https://wa.me/?text=a%20b');
  });
  it('sms: with the number in international form', () => {
    expect(smsTo('242066123456', msg)).toBe(
      'sms:+242066123456?body=Bonjour%20M.%20A%20%26%20B%20%3A%2025%20000%20FCFA%20%3F%20%231',
    );
    expect(smsTo(null, 'x')).toBe('sms:?body=x');
  });
});
