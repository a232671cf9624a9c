import { describe, expect, it } from 'vitest';
import {
  type CompteAcces,
  comptesProposes,
  controlerAvantHash,
  decisionDemarrage,
  filtrerPin,
  identifiantInitial,
  libelleCompte,
  tenterDeverrouillage,
  texteEtatPin,
} from './lock';
import { RAISON_DEMARRAGE } from './session';

// A cheap stand-in hash keeps these rules fast; the real derivation has its own tests.
const hacher = async (secret: string, sel: string) => `${sel}:${secret}`;

function compte(id: string, identifiant: string, pin: string, extra: Partial<CompteAcces> = {}): CompteAcces {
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
const gest = compte('a-1', 'awa', '000000', { role: 'gestionnaire' });
const revoque = compte('c-3', 'moussa', '111111', { role: 'operateur', actif: false });

describe('start-up decision', () => {
  it.each([
    ['no account: the set-up', [], 'x', null, false, ''],
    ['a marker naming an active account: unlocked', [owner, gest], 'b-2', 'b-2', false, ''],
    ['no marker: first account by id, locked', [owner, gest], null, 'a-1', true, RAISON_DEMARRAGE],
    ['a marker of a revoked account: locked', [owner, revoque], 'c-3', 'b-2', true, RAISON_DEMARRAGE],
    ['a marker of an unknown account: locked', [owner], 'zz', 'b-2', true, RAISON_DEMARRAGE],
  ])('%s', (_name, comptes, marqueur, courant, verrouille, raison) => {
    const d = decisionDemarrage(comptes as CompteAcces[], marqueur);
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
  ])('filters %j to %j', (input, out) => expect(filtrerPin(input)).toBe(out));

  it.each([
    ['', false, 'Saisissez vos 6 chiffres'],
    ['1', false, '1 / 6 chiffres saisis'],
    ['12345', false, '5 / 6 chiffres saisis'],
    ['123456', false, 'PIN complet — prêt à déverrouiller'],
    ['123456', true, 'Vérification sécurisée…'],
  ])('%j (checking %s) reads %j', (pin, verif, text) => expect(texteEtatPin(pin, verif)).toBe(text));
});

describe('account field', () => {
  it('lists only active accounts, in id order, and starts on the first active one', () => {
    expect(comptesProposes([revoque, owner, gest]).map((c) => c.id)).toEqual(['a-1', 'b-2']);
    expect(identifiantInitial([revoque, owner])).toBe('Proprietaire');
    expect(identifiantInitial([revoque])).toBe('moussa');
    expect(identifiantInitial([])).toBe('');
    expect(libelleCompte(gest)).toBe('Nom awa (awa)');
  });
});

describe('unlock attempt', () => {
  const comptes = [owner, gest, revoque];
  it.each([
    ['empty identifier', '   ', '123456', 'Sélectionnez ou saisissez votre identifiant.'],
    ['short PIN', 'proprietaire', '12345', 'Saisissez votre code PIN personnel à 6 chiffres.'],
    ['non-digit PIN', 'proprietaire', '12345a', 'Saisissez votre code PIN personnel à 6 chiffres.'],
    ['unknown identifier', 'inconnu', '123456', 'Identifiant introuvable sur cet appareil.'],
    ['revoked account, right PIN', 'moussa', '111111', 'Ce compte a été révoqué par le Propriétaire.'],
    ['wrong PIN', 'proprietaire', '654321', 'Code PIN incorrect. Veuillez réessayer.'],
  ])('%s is refused', async (_name, id, pin, message) => {
    expect(await tenterDeverrouillage(id, pin, comptes, hacher)).toEqual({ ok: false, message });
  });

  it('finds the account whatever the letter case typed, and keeps the stored case', async () => {
    const r = await tenterDeverrouillage('  PROPRIETAIRE ', '123456', comptes, hacher);
    expect(r).toEqual({ ok: true, compte: owner });
  });

  it('unlocks a collaborator with its own PIN and a PIN of zeros', async () => {
    const r = await tenterDeverrouillage('Awa', '000000', comptes, hacher);
    expect(r.ok && r.compte.id).toBe('a-1');
  });

  it('does not derive anything when the fields are refused', async () => {
    let calls = 0;
    const counting = async (s: string, sel: string) => {
      calls += 1;
      return hacher(s, sel);
    };
    await tenterDeverrouillage('moussa', '111111', comptes, counting);
    expect(controlerAvantHash('', '1', comptes).ok).toBe(false);
    expect(calls).toBe(0);
  });
});
