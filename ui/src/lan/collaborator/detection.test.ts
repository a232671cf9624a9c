import { describe, expect, it } from 'vitest';
import { decide, mustAsk, readAddress, type Address, type InfoResponse } from './detection';

const address = (a: Partial<Address>): Address => ({
  invite: '',
  cheminRejoindre: false,
  marqueur: false,
  hote: false,
  ...a,
});
const info = (body: unknown, status = 200, json = true): InfoResponse => ({ status, json, corps: body });
const SERVER = info({
  mode_principal: true,
  app_nom: 'KOVARI Trelix',
  app_version: '1.0.1',
  structure_nom: 'Atelier',
  revision: 4,
});

describe('telling the devices apart', () => {
  it.each([
    ['the desktop window', address({ hote: true, marqueur: false }), false],
    ['the desktop window even with a marker', address({ hote: true, marqueur: true }), false],
    ['a plain preview', address({}), false],
    ['a page of the LAN server', address({ marqueur: true }), true],
    ['the join path', address({ cheminRejoindre: true }), true],
    ['an invitation code in the desktop window', address({ hote: true, invite: '123456' }), true],
  ])('%s asks the server: %s', (_, a, request) => expect(mustAsk(a)).toBe(request));

  it.each([
    ['the server answers', address({ marqueur: true }), SERVER, 'collaborateur'],
    ['no answer, join path', address({ cheminRejoindre: true }), null, 'collaborateur'],
    ['no answer, invite code', address({ invite: '123456' }), null, 'collaborateur'],
    ['no answer, marker only', address({ marqueur: true }), null, 'proprietaire'],
    ['404, invite code', address({ invite: '123456', marqueur: true }), info({}, 404), 'collaborateur'],
    ['404, marker only', address({ marqueur: true }), info({}, 404), 'proprietaire'],
    ['an HTML answer', address({ cheminRejoindre: true }), info(undefined, 200, false), 'proprietaire'],
    ['not the owner server', address({ cheminRejoindre: true }), info({ mode_principal: false }), 'proprietaire'],
  ])('%s: %s', (_, a, r, expected) => {
    expect(decide(a, r) === null ? 'proprietaire' : 'collaborateur').toBe(expected);
  });

  it('keeps the invitation code and what the server says for the join screen', () => {
    expect(decide(address({ invite: '654321', marqueur: true }), SERVER)).toEqual({
      invite: '654321',
      appNom: 'KOVARI Trelix',
      appVersion: '1.0.1',
      structureNom: 'Atelier',
      revision: 4,
    });
  });

  it('reads the code, the join path and the marker from the page', () => {
    const doc = document.implementation.createHTMLDocument('x');
    const a = readAddress({ search: '?invite=%20654321%20', pathname: '/rejoindre-equipe' }, doc);
    expect(a).toMatchObject({ invite: '654321', cheminRejoindre: true, marqueur: false, hote: false });
    const meta = doc.createElement('meta');
    meta.name = 'kovari-wifi-host';
    doc.head.append(meta);
    expect(readAddress({ search: '', pathname: '/' }, doc)).toMatchObject({
      invite: '',
      cheminRejoindre: false,
      marqueur: true,
    });
  });
});

describe('the owner window', () => {
  it('never asks "/api/wifi/info"', async () => {
    const { detectDevice } = await import('./detection');
    const calls: string[] = [];
    const before = globalThis.fetch;
    globalThis.fetch = (async (u: string) => {
      calls.push(String(u));
      throw new Error('no network');
    }) as typeof fetch;
    try {
      expect(await detectDevice(address({ hote: true, marqueur: true }))).toBeNull();
      expect(await detectDevice(address({}))).toBeNull();
      expect(calls).toEqual([]);
      expect(await detectDevice(address({ cheminRejoindre: true }))).not.toBeNull();
      expect(calls).toEqual(['/api/wifi/info']);
    } finally {
      globalThis.fetch = before;
    }
  });
});
