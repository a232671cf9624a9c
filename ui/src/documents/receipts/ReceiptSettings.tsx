// Settings section of the counter printer: paper, code page, codes as images,
// the conditions printed on deposit slips, and (on the owner's PC) the printer.
import { useEffect, useState } from 'react';
import type { OrganisationProfile } from '../../data/profile';
import { hasDesktopHost } from '../../host/bridge';
import {
  withTicketSettings,
  DEFAULT_CONDITIONS,
  CODE_PAGES,
  ticketSettings,
  type CodePage,
  type TicketSettings,
} from '../../data/ticketSettings';
import { listPrinters, type Printer } from './ticketActions';
import { LabelledField } from '../../components/LabelledField';
import './tickets.css';

export const NOTICE_RECEIPT_SETTINGS = 'Réglages de l’imprimante de comptoir enregistrés.';

const PAPERS = [
  { valeur: '58', libelle: '58 mm — 32 caractères', reglage: { largeurPapier: 58, colonnes80: 48 } },
  { valeur: '80', libelle: '80 mm — 48 caractères', reglage: { largeurPapier: 80, colonnes80: 48 } },
  {
    valeur: '80-42',
    libelle: '80 mm — 42 caractères (tête de 512 points)',
    reglage: { largeurPapier: 80, colonnes80: 42 },
  },
] as const;

const paperOf = (r: TicketSettings) => (r.largeurPapier === 58 ? '58' : r.colonnes80 === 42 ? '80-42' : '80');

export function ReceiptSettings({
  profile,
  save,
}: {
  profile: OrganisationProfile;
  save(profile: OrganisationProfile, notice: string): void;
}) {
  const [r, setR] = useState<TicketSettings>(() => ticketSettings(profile));
  const [printers, setPrinters] = useState<Printer[] | null>(null);
  const [listError, setListError] = useState('');
  const desktop = hasDesktopHost();

  const refresh = () => {
    setListError('');
    listPrinters()
      .then(setPrinters)
      .catch((e: unknown) =>
        setListError(`Liste des imprimantes indisponible : ${e instanceof Error ? e.message : String(e)}`),
      );
  };
  useEffect(() => {
    if (desktop) refresh();
  }, [desktop]);

  const printerChoice = printers ?? [];
  const unknown = r.imprimante && !printerChoice.some((i) => i.nom === r.imprimante);

  return (
    <div id="parametres-ticket" className="kovari-carte kovari-section-parametres kovari-ticket-reglages">
      <h3 className="kovari-section-titre">Imprimante de comptoir (tickets de dépôt, reçus, étiquettes)</h3>
      <div className="kovari-grille-champs">
        <LabelledField id="ticket-papier" label="Papier">
          <select
            value={paperOf(r)}
            onChange={(e) => {
              const p = PAPERS.find((x) => x.valeur === e.target.value);
              if (p) setR({ ...r, ...p.reglage });
            }}
          >
            {PAPERS.map((p) => (
              <option key={p.valeur} value={p.valeur}>
                {p.libelle}
              </option>
            ))}
          </select>
        </LabelledField>
        <LabelledField id="ticket-page-code" label="Jeu de caractères">
          <select value={r.pageCode} onChange={(e) => setR({ ...r, pageCode: e.target.value as CodePage })}>
            {CODE_PAGES.map((p) => (
              <option key={p.valeur} value={p.valeur}>
                {p.libelle}
              </option>
            ))}
          </select>
        </LabelledField>
        {desktop && (
          <div className="kovari-champ kovari-champ-large">
            <label htmlFor="ticket-imprimante">Imprimante thermique de ce PC</label>
            <div className="kovari-rangee-boutons">
              <select
                id="ticket-imprimante"
                value={r.imprimante}
                onChange={(e) => setR({ ...r, imprimante: e.target.value })}
              >
                <option value="">— Choisir —</option>
                {unknown && <option value={r.imprimante}>{r.imprimante} (introuvable)</option>}
                {printerChoice.map((i) => (
                  <option key={i.nom} value={i.nom}>
                    {i.description && i.description !== i.nom ? `${i.nom} — ${i.description}` : i.nom} ({i.etat})
                  </option>
                ))}
              </select>
              <button type="button" className="kovari-bouton" onClick={refresh}>
                Actualiser la liste
              </button>
            </div>
            {listError && <p className="kovari-texte-discret">{listError}</p>}
          </div>
        )}
        <div className="kovari-champ kovari-champ-large">
          <label className="kovari-interrupteur">
            <input
              type="checkbox"
              checked={r.codesEnImage}
              onChange={(e) => setR({ ...r, codesEnImage: e.target.checked })}
            />{' '}
            QR code et code-barres imprimés en image (imprimantes sans ces commandes)
          </label>
        </div>
        <LabelledField
          id="ticket-conditions"
          label="Conditions imprimées sur le ticket de dépôt"
          className="kovari-champ-large"
        >
          <textarea value={r.conditions} onChange={(e) => setR({ ...r, conditions: e.target.value })} />
        </LabelledField>
      </div>
      <div className="kovari-rangee-boutons" style={{ marginTop: 14 }}>
        <button
          type="button"
          className="kovari-bouton kovari-bouton-primaire"
          onClick={() => save(withTicketSettings(profile, r), NOTICE_RECEIPT_SETTINGS)}
        >
          Enregistrer les réglages du ticket
        </button>
        <button type="button" className="kovari-bouton" onClick={() => setR({ ...r, conditions: DEFAULT_CONDITIONS })}>
          Conditions par défaut
        </button>
      </div>
    </div>
  );
}
