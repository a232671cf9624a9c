// The two sync packet actions of the team screen. Their messages go to that
// screen's notice box; conflicts go to the shell's conflict queue.
import { useState } from 'react';
import { Icon } from '../components/Icon';
import type { ConflictItem } from './conflicts';
import { readFileText } from './readFile';
import { NOTICE_INVALID_PACKET, createPacketFile, exportNotice, importNotice, importPacketText } from './packet';
import { saveFile } from '../host/saveFile';
import { FilePicker } from '../components/FilePicker';

export interface PacketButtonsProps {
  utilisateur: string;
  /** The save-file operation; tests hand in their own. */
  enregistrer?: typeof saveFile;
  avis: (texte: string) => void;
  conflits: (items: ConflictItem[]) => void;
  /** Refreshes the record counts after an import. */
  recompter: () => Promise<void>;
}

export function PacketButtons({ utilisateur, enregistrer = saveFile, avis, conflits, recompter }: PacketButtonsProps) {
  const [occupe, setOccupe] = useState(false);

  const exporter = async () => {
    setOccupe(true);
    try {
      const f = await createPacketFile();
      const r = await enregistrer(f.nomFichier, f.typeMime, f.contenu, false);
      avis(exportNotice(f.suppressions, r.ok, r.message));
    } catch (error) {
      avis(error instanceof Error && error.message ? error.message : String(error));
    } finally {
      setOccupe(false);
    }
  };

  const importer = async (file: File) => {
    setOccupe(true);
    try {
      const resultat = await importPacketText(await readFileText(file), utilisateur);
      await recompter();
      conflits(resultat.conflits);
      avis(importNotice(resultat));
    } catch {
      // Tombstones already applied before a store error stay applied: show the counts as they are now.
      await recompter().catch(() => undefined);
      avis(NOTICE_INVALID_PACKET);
    } finally {
      setOccupe(false);
    }
  };

  return (
    <>
      <button type="button" className="kovari-bouton" disabled={occupe} onClick={() => void exporter()}>
        <Icon name="exporter" size={16} />
        Exporter paquet sync (.json)
      </button>
      <FilePicker
        accept="application/json"
        label="Importer paquet sync (.json)"
        disabled={occupe}
        onFile={(file) => void importer(file)}
      >
        <Icon name="importer" size={16} />
        Importer paquet sync (.json)
      </FilePicker>
    </>
  );
}
