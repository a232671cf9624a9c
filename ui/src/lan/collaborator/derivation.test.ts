import { describe, expect, it } from 'vitest';
import { hashSecret } from '../../data/secrets';
import { deriverHashes } from './derivation';

describe('deriving a login hashes', () => {
  it('gives the secret hash of each request, in order, where no worker can start', async () => {
    const demandes = [
      { secret: '111111', sel: '00112233445566778899aabbccddeeff' },
      { secret: 'mot de passe é', sel: '00112233445566778899aabbccddeeff' },
      { secret: '246810', sel: 'ffeeddccbbaa99887766554433221100' },
    ];
    const faits: number[] = [];
    const hashes = await deriverHashes(demandes, (n) => faits.push(n), 1000);
    expect(hashes).toEqual(await Promise.all(demandes.map((d) => hashSecret(d.secret, d.sel, 1000))));
    expect(faits.sort()).toEqual([1, 2, 3]);
  });
});
