// A conflict reported by the owner's LAN server is settled with that server
// only: on a device without a session it is never written into this browser's
// own tables.
import { act, cleanup, render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, beforeEach, expect, it, vi } from 'vitest';
import { clearAllTables, db } from '../data/db';
import { defaultProfile } from '../data/profile';
import type { ConflictItem } from '../exchange/conflicts';
import { ExchangeLayers, useExchanges, type ExchangesContext } from './useExchanges';

beforeEach(async () => clearAllTables());
afterEach(() => cleanup());

const conflict: ConflictItem = {
  table: 'fiches_reparations',
  id: 'r1',
  local: { id: 'r1', appareil: 'TV 43', version_enregistrement: 4 },
  distant: { id: 'r1', appareil: 'TV 55', version_enregistrement: 4 },
  source: 'wifi',
};

function Bench({ resoudreWifi: resolveWifi }: { resoudreWifi?: ExchangesContext['resolveWifi'] }) {
  const exchanges = useExchanges();
  return (
    <>
      <button type="button" onClick={() => exchanges.addConflicts([conflict])}>
        ajouter
      </button>
      <ExchangeLayers
        echanges={exchanges}
        profile={defaultProfile()}
        context={{
          account: null,
          recount: async () => undefined,
          setProfile: () => undefined,
          setAvisParametres: () => undefined,
          resolveWifi,
        }}
      />
    </>
  );
}

it('keeps a LAN conflict without a session instead of writing the local table', async () => {
  render(<Bench />);
  await userEvent.click(screen.getByRole('button', { name: 'ajouter' }));
  await userEvent.click(await screen.findByRole('button', { name: 'Garder ma version locale' }));
  expect(await screen.findByText(/reconnectez-vous à l'équipe pour résoudre ce conflit/)).toBeInTheDocument();
  expect(screen.getByRole('dialog')).toBeInTheDocument();
  expect(await db.fiches_reparations.toArray()).toEqual([]);
});

it('hands a LAN conflict to the collaborator session when there is one', async () => {
  const resolveWifi = vi.fn(async () => undefined);
  render(<Bench resoudreWifi={resolveWifi} />);
  await userEvent.click(screen.getByRole('button', { name: 'ajouter' }));
  await userEvent.click(await screen.findByRole('button', { name: 'Prendre la version distante' }));
  await act(async () => undefined);
  expect(resolveWifi).toHaveBeenCalledWith(conflict, 'distant');
  expect(screen.queryByRole('dialog')).toBeNull();
  expect(await db.fiches_reparations.toArray()).toEqual([]);
});
