import { beforeEach, describe, expect, it } from 'vitest';
import { clearAllTables, db, META_INVITATIONS } from '../data/db';
import { OWNER } from './owner.test-util';
import { verifySecret } from './credentials';
import { verifyJournal } from '../data/journal';
import { INVITATION_LIFETIME_MS, TEAM_MESSAGES, type CollaboratorForm, type Invitation } from './team';
import {
  author,
  toggleAccess,
  createCollaborator,
  inviteCollaborator,
  readAccounts,
  readInvitations,
  validateInvitationCode,
} from './teamStore';

const FORM: CollaboratorForm = {
  nomComplet: ' Awa Diallo ',
  identifiant: 'Awa',
  motDePasse: 'atelier1',
  pin: '004217',
  role: 'gestionnaire',
  telephone: ' +242 06 123 45 67 ',
};

const T0 = new Date(Date.UTC(2026, 11, 13, 9, 0, 0));
const CTX = { utilisateur: 'Patron', base: 'http://192.168.1.10:47820/', maintenant: T0 };

const journal = () => db.journal.orderBy('horodatage').toArray();

/** Makes every journal write fail, as a full disk or a broken store would. */
function breakJournalWrites(): () => void {
  const fail = () => {
    throw new Error('écriture journal impossible');
  };
  db.journal.hook('creating', fail);
  return () => db.journal.hook('creating').unsubscribe(fail);
}

beforeEach(async () => {
  await clearAllTables();
  await db.comptes.put(OWNER);
});

describe('creating a collaborator', () => {
  it('stores the account, its first invitation and the journal entry', async () => {
    const r = await createCollaborator(FORM, CTX);
    if (!r.ok) throw new Error(r.message);
    const stored = (await db.comptes.get(r.compte.id))!;
    expect(stored).toMatchObject({
      identifiant: 'awa',
      nom_affiche: 'awa',
      nom_complet: 'Awa Diallo',
      role: 'gestionnaire',
      actif: true,
      premier_acces: true,
      telephone_whatsapp: '+242 06 123 45 67',
      cree_le: '2026-12-13T09:00:00.000Z',
    });
    expect(stored.sel_hex).toMatch(/^[0-9a-f]{32}$/);
    // Both secrets under the one salt, exactly as typed.
    expect(await verifySecret('004217', stored.sel_hex, stored.pin_hash_hex)).toBe(true);
    expect(await verifySecret('atelier1', stored.sel_hex, stored.mot_de_passe_hash_hex!)).toBe(true);
    expect(stored.pin_hash_hex).not.toBe(stored.mot_de_passe_hash_hex);

    expect(r.invitation).toMatchObject({
      collaborateur_id: stored.id,
      identifiant: 'awa',
      nom_complet: 'Awa Diallo',
      telephone_whatsapp: '+242 06 123 45 67',
      lien_local: `http://192.168.1.10:47820/rejoindre-equipe?invite=${r.invitation.code}`,
      statut: 'active',
      expire_le_ms: T0.getTime() + INVITATION_LIFETIME_MS,
    });
    expect(await readInvitations()).toEqual([r.invitation]);
    expect(r.message).toBe(
      `Collaborateur créé (premier accès protégé). Invitation ${r.invitation.code} valable 15 minutes prête.`,
    );
    expect((await journal()).map((e) => [e.utilisateur, e.action, e.cible, e.details])).toEqual([
      ['Patron', 'AJOUT_COLLABORATEUR', 'awa', 'gestionnaire'],
    ]);
  });

  it.each<[string, Partial<CollaboratorForm>, string]>([
    ['an identifier already there in other case', { identifiant: 'PATRON' }, TEAM_MESSAGES.identifiantExistant],
    ['a five-digit PIN', { pin: '12345' }, TEAM_MESSAGES.champsRequis],
  ])('refuses %s and writes nothing', async (_label, change, message) => {
    expect(await createCollaborator({ ...FORM, ...change }, CTX)).toEqual({ ok: false, message });
    expect(await readAccounts()).toEqual([OWNER]);
    expect(await db.meta.get(META_INVITATIONS)).toBeUndefined();
    expect(await journal()).toEqual([]);
  });

  it('refuses the second of two creations of one identifier started together', async () => {
    const [a, b] = await Promise.all([
      createCollaborator(FORM, CTX),
      createCollaborator({ ...FORM, identifiant: 'AWA' }, CTX),
    ]);
    expect([a.ok, b.ok].sort()).toEqual([false, true]);
    expect((await readAccounts()).filter((c) => c.identifiant === 'awa')).toHaveLength(1);
    expect(await readInvitations()).toHaveLength(1);
    expect(await journal()).toHaveLength(1);
  });

  it('keeps nothing when the journal cannot be written', async () => {
    const restore = breakJournalWrites();
    try {
      await expect(createCollaborator(FORM, CTX)).rejects.toThrow();
    } finally {
      restore();
    }
    expect(await readAccounts()).toEqual([OWNER]);
    expect(await readInvitations()).toEqual([]);
  });
});

describe('invitations, revocation and codes checked by hand', () => {
  async function awa() {
    const r = await createCollaborator(FORM, CTX);
    if (!r.ok) throw new Error(r.message);
    return r;
  }

  it('puts a new invitation first and leaves the older one valid', async () => {
    const created = await awa();
    const later = { ...CTX, maintenant: new Date(T0.getTime() + 60_000) };
    const r = await inviteCollaborator(created.compte.id, later);
    if (!r.ok) throw new Error(r.message);
    expect(r.message).toBe(`Nouvelle invitation 15 minutes générée pour Awa Diallo : code ${r.invitation.code}.`);
    expect(r.invitation.code).not.toBe(created.invitation.code);
    expect(r.invitation.telephone_whatsapp).toBe('+242 06 123 45 67');
    const list = await readInvitations();
    expect(list.map((i) => i.code)).toEqual([r.invitation.code, created.invitation.code]);
    expect(list.map((i) => i.statut)).toEqual(['active', 'active']);
  });

  it('revokes and reactivates a collaborator, never the owner', async () => {
    const { compte } = await awa();
    expect(await toggleAccess(compte.id, 'Patron')).toMatchObject({
      ok: true,
      message: 'Accès de awa révoqué immédiatement.',
    });
    expect((await db.comptes.get(compte.id))!.actif).toBe(false);
    expect(await inviteCollaborator(compte.id, CTX)).toEqual({
      ok: false,
      message: TEAM_MESSAGES.invitationImpossible,
    });
    expect(await toggleAccess(compte.id, 'Patron')).toMatchObject({ ok: true, message: 'Compte awa réactivé.' });
    expect((await db.comptes.get(compte.id))!.actif).toBe(true);
    expect(await toggleAccess(OWNER.id, 'Patron')).toEqual({ ok: false, message: TEAM_MESSAGES.compteMaitre });
    expect(await inviteCollaborator(OWNER.id, CTX)).toEqual({
      ok: false,
      message: TEAM_MESSAGES.invitationImpossible,
    });
    expect((await db.comptes.get(OWNER.id))!.actif).toBe(true);
    expect((await journal()).map((e) => [e.utilisateur, e.action, e.cible, e.details]).slice(1)).toEqual([
      ['Patron', 'REVOCATION_COLLAB', 'awa', 'gestionnaire'],
      ['Patron', 'REACTIVATION_COLLAB', 'awa', 'gestionnaire'],
    ]);
  });

  it("uses up every invitation of a code and journals it in the collaborator's name", async () => {
    const created = await awa();
    // A second stored invitation with the same code (as an older list may hold).
    const twin: Invitation = { ...created.invitation, cree_le: 'older' };
    await db.meta.put({ cle: META_INVITATIONS, valeur: [created.invitation, twin] });
    const at = new Date(T0.getTime() + 14 * 60_000 + 59_000);
    const r = await validateInvitationCode(` ${created.invitation.code} `, at);
    expect(r).toMatchObject({
      ok: true,
      message: `Invitation ${created.invitation.code} vérifiée et validée pour Awa Diallo (awa). Ce collaborateur peut se connecter.`,
    });
    expect((await readInvitations()).map((i) => i.statut)).toEqual(['consommee', 'consommee']);
    expect((await journal()).at(-1)).toMatchObject({
      utilisateur: 'awa',
      action: 'INVITATION_VALIDEE',
      cible: created.invitation.code,
      details: '15min_ok',
    });
    expect(await validateInvitationCode(created.invitation.code, at)).toEqual({
      ok: false,
      message: TEAM_MESSAGES.invitationUtilisee,
    });
    expect(await journal()).toHaveLength(2);
    expect(await verifyJournal()).toEqual({ intact: true, total: 2 });
  });

  it('refuses an expired code and writes nothing', async () => {
    const created = await awa();
    const late = new Date(T0.getTime() + 15 * 60_000 + 1000);
    expect(await validateInvitationCode(created.invitation.code, late)).toEqual({
      ok: false,
      message: TEAM_MESSAGES.invitationExpiree,
    });
    expect((await readInvitations())[0].statut).toBe('active');
    expect(await journal()).toHaveLength(1);
  });
});

describe('who acts', () => {
  it('is the current identifier, or "proprietaire" when none is current', () => {
    expect(author(OWNER)).toBe('Patron');
    expect(author(null)).toBe('proprietaire');
  });
});
