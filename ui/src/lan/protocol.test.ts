import { describe, expect, it } from 'vitest';
import { deviceLabelOf, readSend, readSnapshot } from './protocol';

describe('reading the snapshot answer', () => {
  it.each([
    [
      '401 with the server message',
      { status: 401, corps: { ok: false, erreur: 'Session révoquée par le Propriétaire.' } },
      { ok: false, revoque: true, erreur: 'Session révoquée par le Propriétaire.' },
    ],
    [
      '403 without a message',
      { status: 403, corps: undefined },
      { ok: false, revoque: true, erreur: 'Session expirée ou révoquée par le Propriétaire.' },
    ],
    ['no answer', null, { ok: false, erreur: 'Réseau Wi-Fi temporairement inaccessible.' }],
    [
      'a body that is not JSON',
      { status: 200, corps: undefined },
      { ok: false, erreur: 'Réseau Wi-Fi temporairement inaccessible.' },
    ],
    [
      'a busy server',
      { status: 503, corps: { ok: false, erreur: 'Serveur occupé : réessayez dans un instant.' } },
      { ok: false, erreur: 'Serveur occupé : réessayez dans un instant.' },
    ],
  ])('%s', (_, response, expected) => {
    expect(readSnapshot(response)).toMatchObject(expected);
    expect(Boolean(readSnapshot(response).revoque)).toBe(Boolean((expected as { revoque?: boolean }).revoque));
  });

  it('takes the account, the profile, the tables and the revision of a success', () => {
    const r = readSnapshot({
      status: 200,
      corps: { ok: true, compte: { id: 'a' }, structure: { nomOrganisme: 'X' }, tables: { t: [] }, revision: 7 },
    });
    expect(r).toEqual({
      ok: true,
      erreur: undefined,
      compte: { id: 'a' },
      structure: { nomOrganisme: 'X' },
      tables: { t: [] },
      revision: 7,
    });
  });
});

describe('reading the change answer by status', () => {
  const current = { id: 'r1', version_enregistrement: 5 };
  it.each([
    [
      'accepted',
      200,
      { ok: true, record: { id: 'r1', version_enregistrement: 3 }, revision: 4 },
      { ok: true, record: { id: 'r1', version_enregistrement: 3 } },
    ],
    ['already applied', 200, { ok: true, idempotent: true, revision: 4 }, { ok: true, idempotent: true }],
    [
      '401',
      401,
      { ok: false, erreur: 'Compte collaborateur révoqué.' },
      { ok: false, revoque: true, erreur: 'Compte collaborateur révoqué.' },
    ],
    ['401 without a message', 401, {}, { ok: false, revoque: true, erreur: 'Session révoquée ou expirée.' }],
    [
      '403',
      403,
      { ok: false, erreur: 'Rôle Lecteur : accès strictement en lecture seule.' },
      { ok: false, erreur: 'Rôle Lecteur : accès strictement en lecture seule.' },
    ],
    ['403 without a message', 403, {}, { ok: false, erreur: 'Action refusée pour votre rôle.' }],
    [
      '409',
      409,
      {
        ok: false,
        conflit: true,
        erreur: 'Conflit de version : cette fiche a été modifiée ailleurs.',
        current,
        revision: 9,
      },
      { ok: false, conflit: true, current, revision: 9 },
    ],
    ['409 without a message', 409, { current }, { ok: false, conflit: true, erreur: 'Conflit de version.' }],
    [
      '400',
      400,
      { ok: false, erreur: 'Paramètres de mutation incomplets (table/op_uuid).' },
      { ok: false, erreur: 'Paramètres de mutation incomplets (table/op_uuid).' },
    ],
    // A server error or a body that is not JSON says nothing about the change: it stays to be sent again.
    ['500', 500, { ok: false, erreur: 'x' }, { ok: false, horsLigne: true }],
    [
      '503 busy',
      503,
      { ok: false, erreur: 'Serveur occupé : réessayez dans un instant.' },
      { ok: false, horsLigne: true },
    ],
    ['200 not JSON', 200, undefined, { ok: false, horsLigne: true }],
  ])('%s', (_, status, body, expected) => {
    const r = readSend({ status, corps: body });
    expect(r).toMatchObject(expected);
    for (const flag of ['revoque', 'horsLigne', 'conflit'] as const)
      expect(Boolean(r[flag])).toBe(Boolean((expected as Record<string, unknown>)[flag]));
  });

  it('no answer at all keeps the change for later', () => {
    expect(readSend(null)).toEqual({
      ok: false,
      horsLigne: true,
      erreur: 'Hors ligne : opération mise en attente de synchronisation.',
    });
  });
});

describe('device label', () => {
  it.each([
    [
      'Mozilla/5.0 (Linux; Android 14; SM-A155F) AppleWebKit/537.36 Chrome/126 Mobile Safari/537.36',
      'Téléphone / Tablette Android',
    ],
    ['Mozilla/5.0 (iPhone; CPU iPhone OS 17_5 like Mac OS X) AppleWebKit/605.1.15 Mobile/15E148', 'iPhone / iPad'],
    ['Mozilla/5.0 (iPad; CPU OS 16_0 like Mac OS X)', 'iPhone / iPad'],
    ['Mozilla/5.0 (Windows NT 10.0; Win64; x64) Chrome/126', 'Ordinateur Windows'],
    ['Mozilla/5.0 (Macintosh; Intel Mac OS X 14_5) Safari/605', 'Ordinateur Mac'],
    ['Mozilla/5.0 (X11; Linux x86_64) Chrome/126', 'Navigateur collaborateur'],
    ['', 'Navigateur collaborateur'],
  ])('%s', (ua, label) => expect(deviceLabelOf(ua)).toBe(label));
});
