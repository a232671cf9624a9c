import { describe, expect, it } from 'vitest';
import { decider, fautDemander, lireAdresse, type Adresse, type ReponseInfo } from './detection';

const adresse = (a: Partial<Adresse>): Adresse => ({
  invite: '',
  cheminRejoindre: false,
  marqueur: false,
  hote: false,
  ...a,
});
const info = (corps: unknown, status = 200, json = true): ReponseInfo => ({ status, json, corps });
const SERVEUR = info({
  mode_principal: true,
  app_nom: 'KOVARI Trelix',
  app_version: '1.0.1',
  structure_nom: 'Atelier',
  revision: 4,
});

describe('telling the devices apart', () => {
  it.each([
    ['the desktop window', adresse({ hote: true, marqueur: false }), false],
    ['the desktop window even with a marker', adresse({ hote: true, marqueur: true }), false],
    ['a plain preview', adresse({}), false],
    ['a page of the LAN server', adresse({ marqueur: true }), true],
    ['the join path', adresse({ cheminRejoindre: true }), true],
    ['an invitation code in the desktop window', adresse({ hote: true, invite: '123456' }), true],
  ])('%s asks the server: %s', (_, a, demande) => expect(fautDemander(a)).toBe(demande));

  it.each([
    ['the server answers', adresse({ marqueur: true }), SERVEUR, 'collaborateur'],
    ['no answer, join path', adresse({ cheminRejoindre: true }), null, 'collaborateur'],
    ['no answer, invite code', adresse({ invite: '123456' }), null, 'collaborateur'],
    ['no answer, marker only', adresse({ marqueur: true }), null, 'proprietaire'],
    ['404, invite code', adresse({ invite: '123456', marqueur: true }), info({}, 404), 'collaborateur'],
    ['404, marker only', adresse({ marqueur: true }), info({}, 404), 'proprietaire'],
    ['an HTML answer', adresse({ cheminRejoindre: true }), info(undefined, 200, false), 'proprietaire'],
    ['not the owner server', adresse({ cheminRejoindre: true }), info({ mode_principal: false }), 'proprietaire'],
  ])('%s: %s', (_, a, r, attendu) => {
    expect(decider(a, r) === null ? 'proprietaire' : 'collaborateur').toBe(attendu);
  });

  it('keeps the invitation code and what the server says for the join screen', () => {
    expect(decider(adresse({ invite: '654321', marqueur: true }), SERVEUR)).toEqual({
      invite: '654321',
      appNom: 'KOVARI Trelix',
      appVersion: '1.0.1',
      structureNom: 'Atelier',
      revision: 4,
    });
  });

  it('reads the code, the join path and the marker from the page', () => {
    const doc = document.implementation.createHTMLDocument('x');
    const a = lireAdresse({ search: '?invite=%20654321%20', pathname: '/rejoindre-equipe' }, doc);
    expect(a).toMatchObject({ invite: '654321', cheminRejoindre: true, marqueur: false, hote: false });
    const meta = doc.createElement('meta');
    meta.name = 'kovari-wifi-host';
    doc.head.append(meta);
    expect(lireAdresse({ search: '', pathname: '/' }, doc)).toMatchObject({
      invite: '',
      cheminRejoindre: false,
      marqueur: true,
    });
  });
});

describe('the owner window', () => {
  it('never asks "/api/wifi/info"', async () => {
    const { detecterAppareil } = await import('./detection');
    const appels: string[] = [];
    const avant = globalThis.fetch;
    globalThis.fetch = (async (u: string) => {
      appels.push(String(u));
      throw new Error('no network');
    }) as typeof fetch;
    try {
      expect(await detecterAppareil(adresse({ hote: true, marqueur: true }))).toBeNull();
      expect(await detecterAppareil(adresse({}))).toBeNull();
      expect(appels).toEqual([]);
      expect(await detecterAppareil(adresse({ cheminRejoindre: true }))).not.toBeNull();
      expect(appels).toEqual(['/api/wifi/info']);
    } finally {
      globalThis.fetch = avant;
    }
  });
});
