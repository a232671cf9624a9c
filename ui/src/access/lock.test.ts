import { describe, expect, it } from 'vitest';
import {
  type AccessAccount,
  offeredAccounts,
  checkBeforeHash,
  startDecision,
  filterPin,
  initialIdentifier,
  accountLabel,
  tryUnlock,
  pinStateText,
} from './lock';
import { REASON_START } from './session';

// A cheap stand-in hash keeps these rules fast; the real derivation has its own tests.
const hash = async (secret: string, sel: string) => `${sel}:${secret}`;

function compte(id: string, identifiant: string, pin: string, extra: Partial<AccessAccount> = {}): AccessAccount {
  return {
    id,
    identifiant,
    nom_complet: `Nom ${identifiant}`,
    actif: true,
    sel_hex: `s${id}`,
    pin_hash_hex: `s${id}:${pin}`,
    ...extra,
  };
}

const owner = compte('b-2', 'Proprietaire', '123456', { role: 'proprietaire' });
const manager = compte('a-1', 'awa', '000000', { role: 'gestionnaire' });
const revoque = compte('c-3', 'moussa', '111111', { role: 'operateur', actif: false });

describe('start-up decision', () => {
  it.each([
    ['no account: the set-up', [], 'x', null, false, ''],
    ['a marker naming an active account: unlocked', [owner, manager], 'b-2', 'b-2', false, ''],
    ['no marker: first account by id, locked', [owner, manager], null, 'a-1', true, REASON_START],
    ['a marker of a revoked account: locked', [owner, revoque], 'c-3', 'b-2', true, REASON_START],
    ['a marker of an unknown account: locked', [owner], 'zz', 'b-2', true, REASON_START],
  ])('%s', (_name, comptes, marqueur, courant, verrouille, raison) => {
    const d = startDecision(comptes as AccessAccount[], marqueur);
    expect(d.courant?.id ?? null).toBe(courant);
    expect(d.verrouille).toBe(verrouille);
    expect(d.raison).toBe(raison);
  });
});

describe('PIN field and status', () => {
  it.each([
    ['12a3-4', '1234'],
    ['1234567890', '123456'],
    ['000000', '000000'],
    ['', ''],
  ])('filters %j to %j', (input, out) => expect(filterPin(input)).toBe(out));

  it.each([
    ['', false, 'Saisissez vos 6 chiffres'],
    ['1', false, '1 / 6 chiffres saisis'],
    ['12345', false, '5 / 6 chiffres saisis'],
    ['123456', false, 'PIN complet — prêt à déverrouiller'],
    ['123456', true, 'Vérification sécurisée…'],
  ])('%j (checking %s) reads %j', (pin, verif, text) => expect(pinStateText(pin, verif)).toBe(text));
});

describe('account field', () => {
  it('lists only active accounts, in id order, and starts on the first active one', () => {
    expect(offeredAccounts([revoque, owner, manager]).map((c) => c.id)).toEqual(['a-1', 'b-2']);
    expect(initialIdentifier([revoque, owner])).toBe('Proprietaire');
    expect(initialIdentifier([revoque])).toBe('moussa');
    expect(initialIdentifier([])).toBe('');
    expect(accountLabel(manager)).toBe('Nom awa (awa)');
  });
});

describe('unlock attempt', () => {
  const comptes = [owner, manager, revoque];
  it.each([
    ['empty identifier', '   ', '123456', 'Sélectionnez ou saisissez votre identifiant.'],
    ['short PIN', 'proprietaire', '12345', 'Saisissez votre code PIN personnel à 6 chiffres.'],
    ['non-digit PIN', 'proprietaire', '12345a', 'Saisissez votre code PIN personnel à 6 chiffres.'],
    ['unknown identifier', 'inconnu', '123456', 'Identifiant introuvable sur cet appareil.'],
    ['revoked account, right PIN', 'moussa', '111111', 'Ce compte a été révoqué par le Propriétaire.'],
    ['wrong PIN', 'proprietaire', '654321', 'Code PIN incorrect. Veuillez réessayer.'],
  ])('%s is refused', async (_name, id, pin, message) => {
    expect(await tryUnlock(id, pin, comptes, hash)).toEqual({ ok: false, message });
  });

  it('finds the account whatever the letter case typed, and keeps the stored case', async () => {
    const r = await tryUnlock('  PROPRIETAIRE ', '123456', comptes, hash);
    expect(r).toEqual({ ok: true, compte: owner });
  });

  it('unlocks a collaborator with its own PIN and a PIN of zeros', async () => {
    const r = await tryUnlock('Awa', '000000', comptes, hash);
    expect(r.ok && r.compte.id).toBe('a-1');
  });

  it('does not derive anything when the fields are refused', async () => {
    let calls = 0;
    const counting = async (s: string, sel: string) => {
      calls += 1;
      return hash(s, sel);
    };
    await tryUnlock('moussa', '111111', comptes, counting);
    expect(checkBeforeHash('', '1', comptes).ok).toBe(false);
    expect(calls).toBe(0);
  });
});
