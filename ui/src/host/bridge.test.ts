import { afterEach, describe, expect, it } from 'vitest';
import { hasDesktopHost, invoke } from './bridge';

type Handler = { postMessage(message: string): Promise<unknown> };
const globalWithWebkit = globalThis as unknown as { webkit?: { messageHandlers: Record<string, Handler> } };

function installHost(answer: (command: string, args: unknown) => Promise<unknown>) {
  const seen: string[] = [];
  globalWithWebkit.webkit = {
    messageHandlers: {
      kovari: {
        postMessage(message: string) {
          seen.push(message);
          const { command, argsJson } = JSON.parse(message) as { command: string; argsJson: string };
          return answer(command, JSON.parse(argsJson));
        },
      },
    },
  };
  return seen;
}

afterEach(() => {
  delete globalWithWebkit.webkit;
});

describe('bridge to the desktop host', () => {
  it('is absent in a plain browser, and invoke then refuses', async () => {
    expect(hasDesktopHost()).toBe(false);
    await expect(invoke('ouvrir_url_externe', { url: 'https://wa.me/1' })).rejects.toThrow(/application de bureau/);
  });

  it('sends the command with its arguments as JSON text and parses the JSON reply', async () => {
    const seen = installHost(async (_command, args) =>
      JSON.stringify(`/home/u/Documents/${(args as { nomFichier: string }).nomFichier}`),
    );
    expect(hasDesktopHost()).toBe(true);
    const path = await invoke('enregistrer_fichier_local', {
      dossierApp: 'KOVARI Trelix',
      nomFichier: 'a.pdf',
      contenuBase64: '',
      ouvrirApres: false,
    });
    expect(path).toBe('/home/u/Documents/a.pdf');
    expect(JSON.parse(seen[0])).toEqual({
      command: 'enregistrer_fichier_local',
      argsJson: JSON.stringify({
        dossierApp: 'KOVARI Trelix',
        nomFichier: 'a.pdf',
        contenuBase64: '',
        ouvrirApres: false,
      }),
    });
    installHost(async () => 'null');
    await expect(invoke('ouvrir_url_externe', { url: 'https://wa.me/1' })).resolves.toBeNull();
  });

  it('rejects with the French error text of the host', async () => {
    installHost(async () => {
      throw new Error('Caractère base64 invalide');
    });
    await expect(
      invoke('enregistrer_fichier_local', { dossierApp: '', nomFichier: '', contenuBase64: '*', ouvrirApres: false }),
    ).rejects.toThrow(/^Caractère base64 invalide$/);
    installHost(async () => 42);
    await expect(invoke('etat_serveur_wifi', {})).rejects.toThrow(/Réponse invalide/);
  });
});
