import { describe, expect, it } from 'vitest';
import { DEFAULT_TEMPLATES } from '../data/customerMessages';
import { messageSettings } from './MessageSettings';

const defaults = Object.fromEntries(DEFAULT_TEMPLATES.map((m) => [m.cle, m.texte]));

describe('what the settings keep of the customer messages', () => {
  it.each([
    ['the defaults untouched', '7', defaults, { joursNonRetire: 7, messagesClient: {} }],
    [
      'one own text, trimmed',
      '10',
      { ...defaults, pret: '  Prêt : {solde}  ' },
      { joursNonRetire: 10, messagesClient: { pret: 'Prêt : {solde}' } },
    ],
    [
      'an emptied text goes back to the default',
      '3',
      { ...defaults, recu: '' },
      { joursNonRetire: 3, messagesClient: {} },
    ],
    ['an unusable threshold', '0', defaults, { joursNonRetire: 7, messagesClient: {} }],
    ['a threshold as text', 'abc', defaults, { joursNonRetire: 7, messagesClient: {} }],
  ])('%s', (_, days, texts, out) => expect(messageSettings(days, texts)).toEqual(out));
});
