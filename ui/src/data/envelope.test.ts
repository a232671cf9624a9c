import { describe, expect, it } from 'vitest';
import { expectationHolds, FORCE, over, versionOf, type Expectation } from './envelope';

describe('the record envelope', () => {
  it.each([
    [{ version_enregistrement: 4 }, 4],
    [{ version_enregistrement: '7' }, 7],
    [{ version_enregistrement: 3.9 }, 3],
    [{ version_enregistrement: 0 }, 0],
    [{ version_enregistrement: -2 }, 0],
    [{ version_enregistrement: 'abc' }, 0],
    [{ version_enregistrement: Infinity }, 0],
    [{}, 0],
    [null, 0],
    [undefined, 0],
  ])('reads the version of %j as %i', (record, version) => {
    expect(versionOf(record)).toBe(version);
  });

  it.each([
    [undefined, { kind: 'absent' }],
    [
      { version_enregistrement: 2, op_uuid: 'op-a' },
      { kind: 'over', version: 2, op_uuid: 'op-a' },
    ],
    [
      { version_enregistrement: 2, op_uuid: '' },
      { kind: 'over', version: 2, op_uuid: undefined },
    ],
    [
      { version_enregistrement: 2, op_uuid: 42 },
      { kind: 'over', version: 2, op_uuid: undefined },
    ],
  ])('a writer that read %j expects %j', (record, attendu) => {
    expect(over(record)).toEqual(attendu);
  });

  const stocke = { version_enregistrement: 3, op_uuid: 'op-3' };
  const cas: [string, { version_enregistrement?: unknown; op_uuid?: unknown } | undefined, Expectation, boolean][] = [
    ['forced over anything', stocke, FORCE, true],
    ['forced over nothing', undefined, FORCE, true],
    ['a new record where none is', undefined, { kind: 'absent' }, true],
    ['a new record where one appeared', stocke, { kind: 'absent' }, false],
    ['over a record that is gone', undefined, over(stocke), false],
    ['over the same operation', stocke, over(stocke), true],
    ['over the same operation at another version', stocke, { kind: 'over', version: 9, op_uuid: 'op-3' }, true],
    ['over another operation at the same version', stocke, { kind: 'over', version: 3, op_uuid: 'op-x' }, false],
    ['over the same version, no operation named', stocke, { kind: 'over', version: 3 }, true],
    ['over an older version, no operation named', stocke, { kind: 'over', version: 2 }, false],
    [
      'over a version, the stored record names no operation',
      { version_enregistrement: 3 },
      { kind: 'over', version: 3, op_uuid: 'op-3' },
      true,
    ],
    [
      'over another version, the stored record names no operation',
      { version_enregistrement: 4 },
      { kind: 'over', version: 3, op_uuid: 'op-3' },
      false,
    ],
    [
      'over a version, the stored operation is empty',
      { version_enregistrement: 4, op_uuid: '' },
      { kind: 'over', version: 3, op_uuid: 'op-3' },
      false,
    ],
    [
      'over the same version, the stored operation is empty',
      { version_enregistrement: 3, op_uuid: '' },
      { kind: 'over', version: 3, op_uuid: 'op-3' },
      true,
    ],
    [
      'over the same version, the stored operation is not text',
      { version_enregistrement: 3, op_uuid: 42 },
      { kind: 'over', version: 3, op_uuid: 'op-3' },
      true,
    ],
  ];
  it.each(cas)('%s: holds = %s', (_cas, record, attente, tient) => {
    expect(expectationHolds(record, attente)).toBe(tient);
  });
});
