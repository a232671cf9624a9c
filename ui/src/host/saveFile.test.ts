import { afterEach, describe, expect, it, vi } from 'vitest';
import { appFolderName, base64ToBytes, openExternalLink, saveFile, utf8ToBase64 } from './saveFile';

type Handler = { postMessage(message: string): Promise<unknown> };
const g = globalThis as unknown as { webkit?: { messageHandlers: Record<string, Handler> } };

function installHost(answer: (command: string, args: Record<string, unknown>) => Promise<unknown>) {
  const calls: { command: string; args: Record<string, unknown> }[] = [];
  g.webkit = {
    messageHandlers: {
      kovari: {
        postMessage(message: string) {
          const { command, argsJson } = JSON.parse(message) as { command: string; argsJson: string };
          const args = JSON.parse(argsJson) as Record<string, unknown>;
          calls.push({ command, args });
          return answer(command, args);
        },
      },
    },
  };
  return calls;
}

function blobBytes(blob: Blob): Promise<Uint8Array> {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => resolve(new Uint8Array(reader.result as ArrayBuffer));
    reader.onerror = () => reject(reader.error ?? new Error('lecture impossible'));
    reader.readAsArrayBuffer(blob);
  });
}

afterEach(() => {
  delete g.webkit;
  vi.restoreAllMocks();
  vi.useRealTimers();
});

describe('save-file operation', () => {
  it('on the desktop, hands the file to the host under the product folder', async () => {
    const calls = installHost(async (_c, args) =>
      JSON.stringify(`/home/u/Documents/KOVARI Trelix/${String(args.nomFichier)}`),
    );
    const r = await saveFile('module1-01-12-2026.csv', 'text/csv;charset=utf-8', utf8ToBase64('é;1'));
    expect(calls).toEqual([
      {
        command: 'enregistrer_fichier_local',
        args: {
          dossierApp: 'KOVARI Trelix',
          nomFichier: 'module1-01-12-2026.csv',
          contenuBase64: 'w6k7MQ==',
          ouvrirApres: false,
        },
      },
    ]);
    expect(r).toEqual({
      ok: true,
      chemin: '/home/u/Documents/KOVARI Trelix/module1-01-12-2026.csv',
      message: 'Fichier enregistré dans : /home/u/Documents/KOVARI Trelix/module1-01-12-2026.csv',
    });
  });

  it('on the desktop, turns a host refusal into a message instead of throwing', async () => {
    installHost(async () => {
      throw new Error('Écriture fichier impossible : disque plein');
    });
    const r = await saveFile('a.csv', 'text/csv', '');
    expect(r.ok).toBe(false);
    expect(r.message).toBe("Échec d'enregistrement Windows : Écriture fichier impossible : disque plein");
  });

  it('in a plain browser, downloads the bytes under the file name and releases the address later', async () => {
    vi.useFakeTimers();
    const made: Blob[] = [];
    const revoked: string[] = [];
    vi.spyOn(URL, 'createObjectURL').mockImplementation((b) => {
      made.push(b as Blob);
      return 'blob:x';
    });
    vi.spyOn(URL, 'revokeObjectURL').mockImplementation((u) => void revoked.push(u));
    const clicked: string[] = [];
    vi.spyOn(HTMLAnchorElement.prototype, 'click').mockImplementation(function (this: HTMLAnchorElement) {
      clicked.push(this.download);
    });
    const r = await saveFile('liste.csv', 'text/csv;charset=utf-8', utf8ToBase64('\uFEFFa;b'));
    expect(r).toEqual({ ok: true, chemin: 'liste.csv', message: 'Fichier « liste.csv » téléchargé.' });
    expect(clicked).toEqual(['liste.csv']);
    expect(made[0].type).toBe('text/csv;charset=utf-8');
    expect(revoked).toEqual([]);
    vi.advanceTimersByTime(1499);
    expect(revoked).toEqual([]);
    vi.advanceTimersByTime(1);
    expect(revoked).toEqual(['blob:x']);
    vi.useRealTimers();
    expect(await blobBytes(made[0])).toEqual(new Uint8Array([0xef, 0xbb, 0xbf, 0x61, 0x3b, 0x62]));
  });

  it('takes the bytes themselves: base64 only for the host, unchanged for a download', async () => {
    const bytes = new Uint8Array([0x7b, 0x0a, 0x20, 0x20, 0xc3, 0xa9, 0x00, 0xff]);
    const calls = installHost(async () => JSON.stringify('/home/u/Documents/KOVARI Trelix/s.json'));
    expect((await saveFile('s.json', 'application/json', bytes)).ok).toBe(true);
    expect(calls[0].args.contenuBase64).toBe('ewogIMOpAP8=');
    delete g.webkit;

    const made: Blob[] = [];
    vi.spyOn(URL, 'createObjectURL').mockImplementation((b) => {
      made.push(b as Blob);
      return 'blob:y';
    });
    vi.spyOn(HTMLAnchorElement.prototype, 'click').mockImplementation(() => undefined);
    expect((await saveFile('s.json', 'application/json', bytes)).ok).toBe(true);
    expect(await blobBytes(made[0])).toEqual(bytes);
  });

  it('in a plain browser, reports a broken content as a failed download', async () => {
    const r = await saveFile('x.csv', 'text/csv', '%%%');
    expect(r.ok).toBe(false);
    expect(r.message).toMatch(/^Échec du téléchargement : /);
  });

  it.each([
    ['KOVARI Trelix', 'KOVARI Trelix'],
    ['Élan Réparé', 'Elan Repare'],
    ['  ***  ', 'KOVARI'],
    ['a/b\\c:d', 'abcd'],
  ])('folder of "%s" is "%s"', (name, folder) => {
    expect(appFolderName(name)).toBe(folder);
  });

  it('round-trips UTF-8 text through base64', () => {
    const text = 'Réfrigérateur ; « 45 000 » µF\r\n';
    expect(new TextDecoder().decode(base64ToBytes(utf8ToBase64(text)))).toBe(text);
  });
});

describe('external link', () => {
  it('goes through the host, and falls back to a new window when the host refuses', async () => {
    const opened: string[] = [];
    vi.spyOn(window, 'open').mockImplementation((u) => {
      opened.push(String(u));
      return null;
    });
    const calls = installHost(async () => JSON.stringify(null));
    await openExternalLink('https://wa.me/?text=a');
    expect(calls.map((c) => c.args.url)).toEqual(['https://wa.me/?text=a']);
    expect(opened).toEqual([]);
    installHost(async () => {
      throw new Error('refus');
    });
    await openExternalLink('https://wa.me/?text=b');
    expect(opened).toEqual(['https://wa.me/?text=b']);
  });
});
