import { describe, expect, it } from 'vitest';
import {
  INVITATION_LIFETIME_MS,
  TEAM_MESSAGES,
  addInvitation,
  codeFromDraw,
  invitationLink,
  whatsAppLink,
  readInvitationList,
  invitationMessage,
  newCode,
  newInvitation,
  validateCollaborator,
  checkManualCode,
  checkInvitation,
  type CollaboratorForm,
  type Invitation,
} from './team';

const T0 = Date.UTC(2026, 11, 13, 9, 0, 0);
const MIN = 60_000;

function invitation(over: Partial<Invitation> = {}): Invitation {
  return {
    code: '042917',
    collaborateur_id: 'c1',
    identifiant: 'awa',
    nom_complet: 'Awa Diallo',
    telephone_whatsapp: '+242 06 123 45 67',
    lien_local: 'http://192.168.1.10:47820/rejoindre-equipe?invite=042917',
    cree_le: new Date(T0).toISOString(),
    expire_le: new Date(T0 + INVITATION_LIFETIME_MS).toISOString(),
    expire_le_ms: T0 + INVITATION_LIFETIME_MS,
    statut: 'active',
    ...over,
  };
}

describe('collaborator form', () => {
  const base: CollaboratorForm = {
    nomComplet: '  Awa Diallo ',
    identifiant: ' Awa.Diallo ',
    motDePasse: 'secret',
    pin: '012345',
    role: 'operateur',
    telephone: ' +242 06 123 45 67 ',
  };
  const comptes = [{ identifiant: 'Patron' }, { identifiant: 'moussa' }];

  it('gives trimmed values, a lower-case identifier and the secrets as typed', () => {
    expect(validateCollaborator({ ...base, motDePasse: ' pass ' }, comptes)).toEqual({
      ok: true,
      valeurs: {
        nomComplet: 'Awa Diallo',
        identifiant: 'awa.diallo',
        motDePasse: ' pass ',
        pin: '012345',
        role: 'operateur',
        telephone: '+242 06 123 45 67',
      },
    });
  });

  it.each<[string, Partial<CollaboratorForm>, string]>([
    ['empty name', { nomComplet: '   ' }, TEAM_MESSAGES.champsRequis],
    ['empty identifier', { identifiant: ' ' }, TEAM_MESSAGES.champsRequis],
    ['5-character password', { motDePasse: 'abcde' }, TEAM_MESSAGES.champsRequis],
    ['5-digit PIN', { pin: '12345' }, TEAM_MESSAGES.champsRequis],
    ['7-digit PIN', { pin: '1234567' }, TEAM_MESSAGES.champsRequis],
    ['PIN with a letter', { pin: '12345a' }, TEAM_MESSAGES.champsRequis],
    ['PIN with a space', { pin: ' 12345' }, TEAM_MESSAGES.champsRequis],
    ['identifier of the owner in other case', { identifiant: 'PATRON' }, TEAM_MESSAGES.identifiantExistant],
    ['identifier taken, with spaces', { identifiant: ' Moussa ' }, TEAM_MESSAGES.identifiantExistant],
    ['owner role', { role: 'proprietaire' }, TEAM_MESSAGES.roleInconnu],
    ['unknown role', { role: 'admin' }, TEAM_MESSAGES.roleInconnu],
  ])('refuses %s', (_label, change, message) => {
    expect(validateCollaborator({ ...base, ...change }, comptes)).toEqual({ ok: false, message });
  });

  it('checks the fields before looking for a duplicate', () => {
    expect(validateCollaborator({ ...base, identifiant: 'moussa', pin: '1' }, comptes)).toEqual({
      ok: false,
      message: TEAM_MESSAGES.champsRequis,
    });
  });

  it('counts password characters, not bytes', () => {
    expect(validateCollaborator({ ...base, motDePasse: 'ééééé' }, comptes).ok).toBe(false);
    expect(validateCollaborator({ ...base, motDePasse: 'éééééé' }, comptes).ok).toBe(true);
  });
});

describe('invitation codes', () => {
  it.each([
    [0, '000000'],
    [7, '000007'],
    [99_999, '099999'],
    [1_000_000, '000000'],
    [123_456_789, '456789'],
    [0xffffffff, '967295'],
  ])('draw %i gives %s', (draw, code) => {
    expect(codeFromDraw(draw)).toBe(code);
  });

  it('draws again while the code belongs to an invitation still in course', () => {
    const draws = [42917, 42917 + 1_000_000, 555, 77];
    const live = [invitation({ code: '042917' }), invitation({ code: '000555', statut: 'reservee' })];
    expect(newCode(live, T0, () => draws.shift()!)).toBe('000077');
  });

  it('reuses a code whose invitation has ended', () => {
    const ended = [
      invitation({ code: '000001', statut: 'consommee' }),
      invitation({ code: '000002', statut: 'annulee' }),
      invitation({ code: '000003', statut: 'expiree' }),
      invitation({ code: '000004' }),
    ];
    const at = T0 + INVITATION_LIFETIME_MS + 1;
    for (const code of ['000001', '000002', '000003', '000004']) {
      expect(newCode(ended, at, () => Number(code))).toBe(code);
    }
  });

  it('gives up instead of looping forever', () => {
    expect(() => newCode([invitation({ code: '000009' })], T0, () => 9)).toThrow();
  });

  it('builds the record with a 15-minute expiry and the link on the base address', () => {
    const now = new Date(T0);
    const inv = newInvitation(
      { id: 'c1', identifiant: 'awa', nom_complet: 'Awa Diallo' },
      '+242 06',
      'http://192.168.1.10:47820/',
      [],
      now,
      () => 17,
    );
    expect(inv).toEqual({
      code: '000017',
      collaborateur_id: 'c1',
      identifiant: 'awa',
      nom_complet: 'Awa Diallo',
      telephone_whatsapp: '+242 06',
      lien_local: 'http://192.168.1.10:47820/rejoindre-equipe?invite=000017',
      cree_le: '2026-12-13T09:00:00.000Z',
      expire_le: '2026-12-13T09:15:00.000Z',
      expire_le_ms: T0 + 900_000,
      statut: 'active',
    });
    expect(invitationLink('http://h:1', '123456')).toBe('http://h:1/rejoindre-equipe?invite=123456');
  });

  it('keeps the 30 newest, newest first', () => {
    let list: Invitation[] = [];
    for (let i = 1; i <= 31; i++) list = addInvitation(list, invitation({ code: String(i).padStart(6, '0') }));
    expect(list).toHaveLength(30);
    expect(list[0].code).toBe('000031');
    expect(list[29].code).toBe('000002');
  });

  it('reads a stored list leniently', () => {
    expect(readInvitationList(undefined)).toEqual([]);
    expect(readInvitationList('x')).toEqual([]);
    expect(readInvitationList([null, 3, { code: 5 }, invitation()])).toEqual([invitation()]);
  });
});

describe('invitation check', () => {
  it.each<[string, Partial<Invitation>, string, number, string | null]>([
    ['fresh and right', {}, '042917', T0, null],
    ['code with spaces', {}, ' 042917 ', T0 + MIN, null],
    ['at 14 min 59 s', {}, '042917', T0 + 14 * MIN + 59_000, null],
    ['at exactly 15 min', {}, '042917', T0 + 15 * MIN, null],
    ['at 15 min 1 s', {}, '042917', T0 + 15 * MIN + 1000, TEAM_MESSAGES.invitationExpiree],
    ['reserved by a join', { statut: 'reservee' }, '042917', T0, null],
    ['wrong code', {}, '042918', T0, TEAM_MESSAGES.codeIncorrect],
    ['cancelled before used', { statut: 'annulee' }, '000000', T0 + 60 * MIN, TEAM_MESSAGES.invitationAnnulee],
    ['used before expired', { statut: 'consommee' }, '000000', T0 + 60 * MIN, TEAM_MESSAGES.invitationUtilisee],
    ['expired before wrong code', {}, '000000', T0 + 60 * MIN, TEAM_MESSAGES.invitationExpiree],
    ['expiry only as text', { expire_le_ms: undefined }, '042917', T0 + 15 * MIN + 1, TEAM_MESSAGES.invitationExpiree],
    ['no readable expiry', { expire_le_ms: NaN, expire_le: 'n/a' }, '042917', T0, TEAM_MESSAGES.invitationExpiree],
  ])('%s', (_label, change, typed, now, raison) => {
    expect(checkInvitation(invitation(change), typed, now)).toEqual(
      raison === null ? { valide: true } : { valide: false, raison },
    );
  });
});

describe('code checked by hand', () => {
  const older = invitation({ identifiant: 'awa', nom_complet: 'Awa Diallo' });
  const newer = invitation({ code: '042917', identifiant: 'awa', nom_complet: 'Awa Diallo', cree_le: 'later' });
  const other = invitation({ code: '111111', identifiant: 'ben', nom_complet: 'Ben' });

  it('uses up every invitation with the code and names the collaborator', () => {
    const r = checkManualCode([newer, other, older], ' 042917', T0 + MIN);
    expect(r).toMatchObject({
      ok: true,
      invitation: newer,
      message: 'Invitation 042917 vérifiée et validée pour Awa Diallo (awa). Ce collaborateur peut se connecter.',
    });
    if (!r.ok) throw new Error('refused');
    expect(r.liste.map((i) => i.statut)).toEqual(['consommee', 'active', 'consommee']);
    // A second time the code is used up.
    expect(checkManualCode(r.liste, '042917', T0 + MIN)).toEqual({
      ok: false,
      message: TEAM_MESSAGES.invitationUtilisee,
    });
  });

  it.each([
    ['12345', TEAM_MESSAGES.codeASixChiffres],
    ['12345a', TEAM_MESSAGES.codeASixChiffres],
    ['', TEAM_MESSAGES.codeASixChiffres],
    ['999999', TEAM_MESSAGES.codeIntrouvable],
  ])('refuses %j', (typed, message) => {
    expect(checkManualCode([older], typed, T0)).toEqual({ ok: false, message });
  });

  it('decides on the newest invitation with the code', () => {
    const expiredNewest = invitation({ statut: 'annulee' });
    expect(checkManualCode([expiredNewest, older], '042917', T0)).toEqual({
      ok: false,
      message: TEAM_MESSAGES.invitationAnnulee,
    });
  });
});

describe('hand-over message and WhatsApp address', () => {
  // A local instant, so the expected hour holds in any time zone.
  const expire = new Date(2026, 11, 13, 14, 5, 30);
  const inv = invitation({ expire_le: expire.toISOString(), code: '004217', identifiant: 'awa' });
  inv.lien_local = 'http://192.168.1.10:47820/rejoindre-equipe?invite=004217';

  it('is the 18-line text with name, link, code, local hour and owner', () => {
    const text = invitationMessage({
      produit: 'KOVARI Trelix',
      invitation: inv,
      wifi: 'Atelier 5G',
      proprietaire: 'Jean Mbemba',
    });
    expect(text.split('\n')).toEqual([
      "*KOVARI | Invitation à rejoindre l'équipe*",
      '',
      'Bonjour *Awa Diallo*,',
      '',
      'Votre accès collaborateur à *KOVARI Trelix* est prêt.',
      '',
      "*1. Rejoignez le Wi-Fi de l'équipe*",
      "Connectez votre appareil à Atelier 5G. L'appareil maître doit être allumé et le partage local actif.",
      '',
      '*2. Ouvrez votre invitation*',
      'http://192.168.1.10:47820/rejoindre-equipe?invite=004217',
      "Code d'invitation : *004217*",
      "Valable jusqu'à *14:05*, soit 15 minutes après sa génération.",
      '',
      '*3. Connectez-vous à votre compte*',
      "Sur « Rejoindre l'équipe », saisissez le code d'invitation. Sur « Connexion collaborateur », utilisez votre identifiant *awa*, votre mot de passe et votre PIN personnel à six chiffres.",
      '',
      'Si votre invitation a expiré, demandez-en une nouvelle à Jean Mbemba.',
    ]);
  });

  it('names the team network when the Wi-Fi field is empty', () => {
    const text = invitationMessage({ produit: 'P', invitation: inv, wifi: '  ', proprietaire: 'X' });
    expect(text.split('\n')[7]).toBe(
      "Connectez votre appareil à le réseau Wi-Fi de l'équipe. L'appareil maître doit être allumé et le partage local actif.",
    );
  });

  it.each([
    ['+242 06 123 45 67', 'https://wa.me/242061234567?text='],
    ['00243 81 000 0000', 'https://wa.me/00243810000000?text='],
    ['', 'https://wa.me/?text='],
    ['   ', 'https://wa.me/?text='],
    ['+242 ', 'https://wa.me/?text='],
    ['+237', 'https://wa.me/?text='],
  ])('number %j opens %s', (telephone, start) => {
    const url = whatsAppLink(telephone, 'Bonjour *Awa* & co\nhttp://h/?invite=1');
    expect(url).toBe(start + 'Bonjour%20*Awa*%20%26%20co%0Ahttp%3A%2F%2Fh%2F%3Finvite%3D1');
  });
});
