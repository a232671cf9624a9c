import { describe, expect, it } from 'vitest';
import {
  digitsOnly,
  anticipatedRequests,
  invitationInfo,
  readSignIn,
  readJoin,
  readSalt,
  missingCustomisation,
  signInPlan,
  type SignInInput,
  verifyAfterSalt,
  verifyBeforeSalt,
  verifyCode,
} from './joinLogic';

const input = (s: Partial<SignInInput>): SignInInput => ({
  identifiant: 'aline',
  motDePasse: 'initial1',
  pin: '111111',
  nouveauMotDePasse: 'personnel9',
  confirmationMotDePasse: 'personnel9',
  nouveauPin: '246810',
  confirmationPin: '246810',
  ...s,
});

describe('invitation code', () => {
  it.each([
    ['12a3-45 6789', '123456'],
    ['', ''],
    ['٠١٢', ''],
  ])('keeps digits only, six at most: %s', (v, expected) => expect(digitsOnly(v)).toBe(expected));

  it.each([
    ['123456', null],
    ['12345', "Saisissez le code d'invitation à 6 chiffres fourni par le Propriétaire."],
    ['', "Saisissez le code d'invitation à 6 chiffres fourni par le Propriétaire."],
  ])('%s', (code, expected) => expect(verifyCode(code)).toBe(expected));

  it('reads the join answer', () => {
    expect(readJoin(null)).toEqual({
      ok: false,
      erreur: "Impossible de joindre l'appareil maître sur le réseau Wi-Fi local.",
    });
    expect(readJoin({ status: 400, corps: { ok: false, erreur: 'Cette invitation a déjà été utilisée.' } })).toEqual({
      ok: false,
      erreur: 'Cette invitation a déjà été utilisée.',
    });
    expect(readJoin({ status: 200, corps: { ok: true, identifiant: 'aline' } })).toEqual({
      ok: false,
      erreur: "Code d'invitation refusé par l'appareil maître.",
    });
    expect(
      readJoin({
        status: 200,
        corps: { ok: true, identifiant: 'aline', sel_hex: 'ab', a_mot_de_passe: true, premier_acces: true },
      }),
    ).toEqual({
      ok: true,
      invitation: { identifiant: 'aline', nom: 'aline', sel: 'ab', aMotDePasse: true, premierAcces: true },
    });
  });

  it.each([
    ['Aline Kaboré', false, 'Invitation validée pour Aline Kaboré. Saisissez vos identifiants.'],
    ['Aline K.', false, 'Invitation validée pour Aline K. Saisissez vos identifiants.'],
    [
      'Aline K.',
      true,
      'Invitation validée pour Aline K. Connectez-vous et personnalisez immédiatement votre mot de passe et votre PIN.',
    ],
  ])('tells which invitation was validated: %s, first access %s', (name, firstAccess, expected) => {
    expect(
      invitationInfo({ identifiant: 'aline', nom: name, sel: 'ab', aMotDePasse: true, premierAcces: firstAccess }),
    ).toBe(expected);
  });
});

describe('login checks, in their order', () => {
  it.each([
    [{ identifiant: '   ' }, 'Saisissez votre identifiant collaborateur.'],
    [{ identifiant: '', pin: '1' }, 'Saisissez votre identifiant collaborateur.'],
    [{ pin: '11111' }, 'Saisissez votre code PIN à 6 chiffres.'],
    [{ pin: '11111a' }, 'Saisissez votre code PIN à 6 chiffres.'],
  ])('before the salt: %o', (s, expected) => expect(verifyBeforeSalt(input(s))).toBe(expected));

  it.each([
    [{ motDePasse: '' }, true, true, 'Saisissez votre mot de passe.'],
    [{ motDePasse: '' }, false, true, null],
    [
      { nouveauMotDePasse: '12345', confirmationMotDePasse: 'x' },
      true,
      true,
      'Votre nouveau mot de passe personnel doit contenir au moins 6 caractères.',
    ],
    [
      { confirmationMotDePasse: 'personnel8', nouveauPin: '1' },
      true,
      true,
      'La confirmation du nouveau mot de passe ne correspond pas.',
    ],
    [
      { nouveauMotDePasse: 'initial1', confirmationMotDePasse: 'initial1' },
      true,
      true,
      'Choisissez un mot de passe différent du mot de passe initial.',
    ],
    [{ nouveauMotDePasse: 'initial1', confirmationMotDePasse: 'initial1', motDePasse: '' }, false, true, null],
    [
      { nouveauPin: '24681', confirmationPin: 'x' },
      true,
      true,
      'Votre nouveau PIN personnel doit comporter exactement 6 chiffres.',
    ],
    [{ confirmationPin: '246811' }, true, true, 'La confirmation du nouveau PIN ne correspond pas.'],
    [
      { nouveauPin: '111111', confirmationPin: '111111' },
      true,
      true,
      'Choisissez un PIN personnel différent du PIN initial.',
    ],
    [{ nouveauMotDePasse: '' }, true, false, null],
    [{}, true, true, null],
  ])('after the salt: %o (password %s, first access %s)', (s, hasPassword, first, expected) =>
    expect(verifyAfterSalt(input(s), hasPassword, first)).toBe(expected),
  );

  it('asks for the personalisation block when a first access is found and it is empty', () => {
    expect(missingCustomisation(input({ nouveauPin: '' }), true)).toBe(true);
    expect(missingCustomisation(input({ nouveauMotDePasse: '' }), true)).toBe(true);
    expect(missingCustomisation(input({}), true)).toBe(false);
    expect(missingCustomisation(input({ nouveauPin: '' }), false)).toBe(false);
  });
});

describe('the login request', () => {
  const h = (d: { secret: string; sel: string }[]) => d.map((x) => `h(${x.secret}@${x.sel})`);
  const context = {
    sel: 'sel0',
    aMotDePasse: true,
    premierAcces: true,
    codeInvite: '654321',
    deviceLabel: 'iPhone / iPad',
    nouveauSel: () => 'sel1',
  };

  it('hashes the PIN and password under the salt, the new ones under a new salt', () => {
    const plan = signInPlan(input({ identifiant: '  Aline ' }), context);
    expect(plan.demandes).toHaveLength(4);
    expect(plan.corps(h(plan.demandes))).toEqual({
      identifiant: 'aline',
      pin_hash_hex: 'h(111111@sel0)',
      mot_de_passe_hash_hex: 'h(initial1@sel0)',
      code_invite: '654321',
      nouveau_sel_hex: 'sel1',
      nouveau_pin_hash_hex: 'h(246810@sel1)',
      nouveau_mdp_hash_hex: 'h(personnel9@sel1)',
      device_label: 'iPhone / iPad',
    });
  });

  it('sends empty texts for what is not made', () => {
    const withoutPassword = signInPlan(input({}), {
      ...context,
      aMotDePasse: false,
      premierAcces: false,
      codeInvite: '',
    });
    expect(withoutPassword.demandes).toEqual([{ secret: '111111', sel: 'sel0' }]);
    expect(withoutPassword.corps(h(withoutPassword.demandes))).toMatchObject({
      mot_de_passe_hash_hex: '',
      code_invite: '',
      nouveau_sel_hex: '',
      nouveau_pin_hash_hex: '',
      nouveau_mdp_hash_hex: '',
    });
  });

  it('reads the salt look-up and the login answer', () => {
    expect(readSalt(null)).toEqual({
      ok: false,
      erreur: "Erreur de communication avec l'appareil maître sur le Wi-Fi local.",
    });
    expect(readSalt({ status: 404, corps: { ok: false } })).toEqual({
      ok: false,
      erreur: "Compte collaborateur introuvable sur l'appareil maître.",
    });
    expect(
      readSalt({ status: 200, corps: { ok: true, sel_hex: 'ab', a_mot_de_passe: false, premier_acces: true } }),
    ).toEqual({
      ok: true,
      sel: 'ab',
      aMotDePasse: false,
      premierAcces: true,
    });
    expect(readSignIn(null)).toEqual({
      ok: false,
      erreur: "Erreur de communication avec l'appareil maître sur le Wi-Fi local.",
    });
    expect(readSignIn({ status: 401, corps: { ok: false, erreur: 'Code PIN incorrect.' } })).toEqual({
      ok: false,
      erreur: 'Code PIN incorrect.',
    });
    expect(readSignIn({ status: 200, corps: { ok: true, token: 't' } })).toEqual({
      ok: false,
      erreur: "Connexion refusée par l'appareil maître.",
    });
    expect(readSignIn({ status: 200, corps: { ok: true, token: 't', compte: { id: 'a' }, revision: 3 } })).toEqual({
      ok: true,
      connexion: { token: 't', compte: { id: 'a' }, structure: undefined, revision: 3 },
    });
  });
});

describe('hashes derived while typing', () => {
  const c = { sel: 'sel0', aMotDePasse: true, premierAcces: true, nouveauSel: 'sel1' };
  it.each([
    ['everything typed', {}, c, ['111111@sel0', 'initial1@sel0', '246810@sel1', 'personnel9@sel1']],
    ['no salt yet', {}, { ...c, sel: null }, []],
    [
      'a PIN not complete, a confirmation not matching',
      { pin: '11111', confirmationPin: '2' },
      c,
      ['initial1@sel0', 'personnel9@sel1'],
    ],
    [
      'a new password too short',
      { nouveauMotDePasse: 'abc', confirmationMotDePasse: 'abc' },
      c,
      ['111111@sel0', 'initial1@sel0', '246810@sel1'],
    ],
    ['a later login', { motDePasse: '' }, { ...c, premierAcces: false }, ['111111@sel0']],
  ])('%s', (_, s, context, expected) =>
    expect(anticipatedRequests(input(s), context).map((d) => `${d.secret}@${d.sel}`)).toEqual(expected),
  );

  it('asks ahead exactly what the login will ask', () => {
    const ahead = anticipatedRequests(input({}), c);
    const plan = signInPlan(input({}), { ...c, codeInvite: '', deviceLabel: '', nouveauSel: () => 'sel1' });
    expect(plan.demandes).toEqual(ahead);
  });
});
