import { beforeEach, describe, expect, it, vi } from 'vitest';

const calls: { command: string; args: Record<string, unknown> }[] = [];
let responses: Record<string, (args: Record<string, unknown>) => unknown> = {};
vi.mock('../../host/bridge', () => ({
  invoke: async (command: string, args: Record<string, unknown>) => {
    calls.push({ command, args });
    const r = responses[command];
    if (!r) throw new Error(`commande inconnue ${command}`);
    return r(args);
  },
}));

const { relayPrints, NO_PC_PRINTER_NOTICE } = await import('./printRelay');

const jobs = JSON.stringify([
  { id: 'imp-1', contenuBase64: 'QQ==', utilisateur: 'ama' },
  { id: 'imp-2', contenuBase64: 'Qg==', utilisateur: 'ama' },
]);

describe('relaying phone tickets to the printer of the owner PC', () => {
  beforeEach(() => {
    calls.length = 0;
    responses = { tirer_impressions_wifi: () => jobs, resultat_impression_wifi: () => true };
  });

  it('prints each job on the chosen printer and reports each outcome, failures included', async () => {
    responses.imprimer_ticket_brut = (a) => {
      if (a.contenuBase64 === 'Qg==') throw new Error('Imprimante « caisse » arrêtée : rien n’a été imprimé.');
      return 'Ticket imprimé sur « caisse ».';
    };
    expect(await relayPrints(async () => 'caisse')).toBe(2);
    expect(calls.map((a) => [a.command, a.args])).toEqual([
      ['tirer_impressions_wifi', {}],
      ['imprimer_ticket_brut', { imprimante: 'caisse', contenuBase64: 'QQ==' }],
      ['resultat_impression_wifi', { id: 'imp-1', imprime: true, message: 'Ticket imprimé sur « caisse ».' }],
      ['imprimer_ticket_brut', { imprimante: 'caisse', contenuBase64: 'Qg==' }],
      [
        'resultat_impression_wifi',
        { id: 'imp-2', imprime: false, message: 'Imprimante « caisse » arrêtée : rien n’a été imprimé.' },
      ],
    ]);
  });

  it('without a chosen printer nothing is sent and each phone is told why', async () => {
    await relayPrints(async () => '');
    expect(calls.some((a) => a.command === 'imprimer_ticket_brut')).toBe(false);
    expect(calls.filter((a) => a.command === 'resultat_impression_wifi').map((a) => a.args)).toEqual([
      { id: 'imp-1', imprime: false, message: NO_PC_PRINTER_NOTICE },
      { id: 'imp-2', imprime: false, message: NO_PC_PRINTER_NOTICE },
    ]);
  });
});
