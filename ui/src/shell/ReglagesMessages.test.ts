import { describe, expect, it } from 'vitest';
import { MODELES_DEFAUT } from '../data/customerMessages';
import { reglagesMessages } from './ReglagesMessages';

const defauts = Object.fromEntries(MODELES_DEFAUT.map((m) => [m.cle, m.texte]));

describe('what the settings keep of the customer messages', () => {
  it.each([
    ['the defaults untouched', '7', defauts, { joursNonRetire: 7, messagesClient: {} }],
    [
      'one own text, trimmed',
      '10',
      { ...defauts, pret: '  Prêt : {solde}  ' },
      { joursNonRetire: 10, messagesClient: { pret: 'Prêt : {solde}' } },
    ],
    [
      'an emptied text goes back to the default',
      '3',
      { ...defauts, recu: '' },
      { joursNonRetire: 3, messagesClient: {} },
    ],
    ['an unusable threshold', '0', defauts, { joursNonRetire: 7, messagesClient: {} }],
    ['a threshold as text', 'abc', defauts, { joursNonRetire: 7, messagesClient: {} }],
  ])('%s', (_, jours, textes, out) => expect(reglagesMessages(jours, textes)).toEqual(out));
});
