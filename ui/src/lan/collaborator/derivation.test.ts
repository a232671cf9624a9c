import { describe, expect, it } from 'vitest';
import { hashSecret } from '../../data/secrets';
import { deriveHashes, derivationMemo } from './derivation';

describe('deriving a login hashes', () => {
  it('gives the secret hash of each request, in order, where no worker can start', async () => {
    const requests = [
      { secret: '111111', sel: '00112233445566778899aabbccddeeff' },
      { secret: 'mot de passe é', sel: '00112233445566778899aabbccddeeff' },
      { secret: '246810', sel: 'ffeeddccbbaa99887766554433221100' },
    ];
    const done: number[] = [];
    const hashes = await deriveHashes(requests, (n) => done.push(n), 1000);
    expect(hashes).toEqual(await Promise.all(requests.map((d) => hashSecret(d.secret, d.sel, 1000))));
    expect(done.sort()).toEqual([1, 2, 3]);
  });
});

describe('hashes derived ahead of the login', () => {
  it('derives each request once, whether asked ahead or at the login', async () => {
    const done: string[] = [];
    const base = async (d: readonly { secret: string; sel: string }[]) =>
      d.map((x) => (done.push(x.secret), `h(${x.secret})`));
    const m = derivationMemo(base);
    m.precompute([{ secret: '111111', sel: 'a' }]);
    m.precompute([
      { secret: '111111', sel: 'a' },
      { secret: 'mdp', sel: 'a' },
    ]);
    const progress: number[] = [];
    expect(
      await m.derive(
        [
          { secret: '111111', sel: 'a' },
          { secret: 'mdp', sel: 'a' },
          { secret: '111111', sel: 'b' },
        ],
        (n) => progress.push(n),
      ),
    ).toEqual(['h(111111)', 'h(mdp)', 'h(111111)']);
    expect(done).toEqual(['111111', 'mdp', '111111']);
    expect(progress).toEqual([1, 2, 3]);
    m.forget();
    await m.derive([{ secret: 'mdp', sel: 'a' }]);
    expect(done).toHaveLength(4);
  });

  it('derives again a request whose derivation failed', async () => {
    let attempts = 0;
    const m = derivationMemo(async (d) => {
      if (attempts++ === 0) throw new Error('perdu');
      return d.map(() => 'h');
    });
    m.precompute([{ secret: 'x', sel: 'a' }]);
    await new Promise((ok) => setTimeout(ok, 0));
    expect(await m.derive([{ secret: 'x', sel: 'a' }])).toEqual(['h']);
  });
});
