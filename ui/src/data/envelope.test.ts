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
  ])('a writer that read %j expects %j', (record, expected) => {
    expect(over(record)).toEqual(expected);
  });

  const stored = { version_enregistrement: 3, op_uuid: 'op-3' };
  const cases: [string, { version_enregistrement?: unknown; op_uuid?: unknown } | undefined, Expectation, boolean][] = [
    ['forced over anything', stored, FORCE, true],
    ['forced over nothing', undefined, FORCE, true],
    ['a new record where none is', undefined, { kind: 'absent' }, true],
    ['a new record where one appeared', stored, { kind: 'absent' }, false],
    ['over a record that is gone', undefined, over(stored), false],
    ['over the same operation', stored, over(stored), true],
    ['over the same operation at another version', stored, { kind: 'over', version: 9, op_uuid: 'op-3' }, true],
    ['over another operation at the same version', stored, { kind: 'over', version: 3, op_uuid: 'op-x' }, false],
    ['over the same version, no operation named', stored, { kind: 'over', version: 3 }, true],
    ['over an older version, no operation named', stored, { kind: 'over', version: 2 }, false],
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
  it.each(cases)('%s: holds = %s', (_name, record, expectation, holds) => {
    expect(expectationHolds(record, expectation)).toBe(holds);
  });
});
