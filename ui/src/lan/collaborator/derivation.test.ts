import { describe, expect, it } from 'vitest';
import { hashSecret } from '../../data/secrets';
import { deriverHashes, memoDerivations } from './derivation';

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

describe('hashes derived ahead of the login', () => {
  it('derives each request once, whether asked ahead or at the login', async () => {
    const faits: string[] = [];
    const base = async (d: readonly { secret: string; sel: string }[]) =>
      d.map((x) => (faits.push(x.secret), `h(${x.secret})`));
    const m = memoDerivations(base);
    m.precalculer([{ secret: '111111', sel: 'a' }]);
    m.precalculer([
      { secret: '111111', sel: 'a' },
      { secret: 'mdp', sel: 'a' },
    ]);
    const avancement: number[] = [];
    expect(
      await m.deriver(
        [
          { secret: '111111', sel: 'a' },
          { secret: 'mdp', sel: 'a' },
          { secret: '111111', sel: 'b' },
        ],
        (n) => avancement.push(n),
      ),
    ).toEqual(['h(111111)', 'h(mdp)', 'h(111111)']);
    expect(faits).toEqual(['111111', 'mdp', '111111']);
    expect(avancement).toEqual([1, 2, 3]);
    m.oublier();
    await m.deriver([{ secret: 'mdp', sel: 'a' }]);
    expect(faits).toHaveLength(4);
  });

  it('derives again a request whose derivation failed', async () => {
    let essais = 0;
    const m = memoDerivations(async (d) => {
      if (essais++ === 0) throw new Error('perdu');
      return d.map(() => 'h');
    });
    m.precalculer([{ secret: 'x', sel: 'a' }]);
    await new Promise((ok) => setTimeout(ok, 0));
    expect(await m.deriver([{ secret: 'x', sel: 'a' }])).toEqual(['h']);
  });
});
