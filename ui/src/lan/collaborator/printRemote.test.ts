import { describe, expect, it } from 'vitest';
import { PC_UNREACHABLE_NOTICE, printOnOwnerPc } from './printRemote';

describe('a phone printing on the owner PC', () => {
  it.each([
    [
      'printed',
      { status: 200, corps: { ok: true, imprime: true, message: 'Ticket imprimé sur « caisse ».' } },
      'Ticket imprimé sur « caisse ».',
    ],
    [
      'printer error',
      { status: 502, corps: { ok: false, erreur: 'Imprimante « caisse » arrêtée.' } },
      'Ticket non imprimé : Imprimante « caisse » arrêtée.',
    ],
    [
      'reader refused',
      { status: 403, corps: { ok: false, erreur: 'Rôle Lecteur : refusé.' } },
      'Ticket non imprimé : Rôle Lecteur : refusé.',
    ],
    ['a 200 that does not say printed', { status: 200, corps: { ok: true } }, 'Ticket non imprimé (erreur 200).'],
    ['no answer', null, PC_UNREACHABLE_NOTICE],
  ])('%s', async (_name, response, expected) => {
    const sends: unknown[] = [];
    const text = await printOnOwnerPc(
      new Uint8Array([0x1b, 0x40, 0xe9]),
      async (path, r) => {
        sends.push([path, r]);
        return response;
      },
      'jeton-1',
    );
    expect(text).toBe(expected);
    expect(sends).toEqual([['/api/wifi/imprimer', { jeton: 'jeton-1', corps: { contenuBase64: 'G0Dp' } }]]);
  });
});
