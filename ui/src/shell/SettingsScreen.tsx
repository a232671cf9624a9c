// The settings screen: the shop's identity, its images on A4 documents, the
// form display sliders, the encrypted backup and the example records. Every
// action reports in the notice area at the top.
import { useState } from 'react';
import { countryByCode } from '../data/countries';
import { eraseExampleRecords, loadExampleRecords } from '../data/recordStore';
import { Notice } from '../components/Dialogs';
import { MAX_GAP, MIN_GAP, MAX_HEIGHT, MIN_HEIGHT } from './displayPrefs';
import { Icon } from '../components/Icon';
import { BackupButtons } from '../exchange/BackupDialog';
import { CountrySelect } from '../components/CountrySelect';
import { applyCountry, PROFILE_SAVED_NOTICE, writeProfile, type OrganisationProfile } from '../data/profile';
import type { ScreenProps } from './screenProps';
import { OrientationSettings } from '../documents/OrientationSettings';
import { ReceiptSettings } from '../documents/receipts/ReceiptSettings';
import { importedImage } from '../documents/images';
import { MessageSettings } from './MessageSettings';
import { FilePicker } from '../components/FilePicker';
import { LabelledField } from '../components/LabelledField';
import './aujourdhui.css';

export const NOTICE_VISUAL_IMPORTED = 'Visuel importé et activé pour vos documents A4.';
export const NOTICE_VISUAL_UNREADABLE = 'Impossible de charger ce fichier image.';
export const NOTICE_HANDWRITTEN =
  'Retour au manuscrit activé : vos documents laissent un espace libre pour signature manuelle.';

type Visual = {
  bouton: string;
  interrupteur: string;
  champImage: 'logoDataUrl' | 'signatureDataUrl' | 'cachetDataUrl';
  champSwitch: 'afficherLogo' | 'apposerSignature' | 'apposerCachet';
  cachet?: boolean;
};

const VISUALS: Visual[] = [
  {
    bouton: 'Importer mon logo',
    interrupteur: ' Afficher mon logo sur les PDF',
    champImage: 'logoDataUrl',
    champSwitch: 'afficherLogo',
  },
  {
    bouton: 'Importer ma signature',
    interrupteur: ' Apposer ma signature',
    champImage: 'signatureDataUrl',
    champSwitch: 'apposerSignature',
  },
  {
    bouton: 'Importer mon cachet',
    interrupteur: ' Apposer mon cachet',
    champImage: 'cachetDataUrl',
    champSwitch: 'apposerCachet',
    cachet: true,
  },
];

/** Reads a chosen file whole as a data URL. */
export function readDataUrl(file: Blob): Promise<string> {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () =>
      typeof reader.result === 'string' && reader.result !== '' ? resolve(reader.result) : reject(new Error('vide'));
    reader.onerror = () => reject(reader.error ?? new Error('lecture'));
    reader.readAsDataURL(file);
  });
}

function VisualRow({
  visual,
  profile,
  importer: importFile,
  toggle,
}: {
  visual: Visual;
  profile: OrganisationProfile;
  importer: (v: Visual, file: File) => void;
  toggle: (v: Visual, active: boolean) => void;
}) {
  const image = profile[visual.champImage];
  return (
    <div className="kovari-visuel-ligne">
      <FilePicker
        accept="image/png,image/jpeg,image/webp"
        label={visual.bouton}
        onFile={(file) => importFile(visual, file)}
      >
        <Icon name="importer" size={16} />
        {visual.bouton}
      </FilePicker>
      <label className="kovari-interrupteur">
        <input
          type="checkbox"
          checked={profile[visual.champSwitch]}
          onChange={(e) => toggle(visual, e.target.checked)}
        />
        {visual.interrupteur}
      </label>
      <div className={`kovari-visuel-apercu${visual.cachet ? ' kovari-cachet' : ''}`}>
        {image ? <img src={image} alt="" /> : <span>Aucun</span>}
      </div>
    </div>
  );
}

export function SettingsScreen({
  profile,
  setProfile,
  account,
  phone,
  prefs,
  changePrefs,
  restorePrefs,
  avisParametres: settingsNotice,
  setAvisParametres: setSettingsNotice,
  recount,
  echanges: exchanges,
}: ScreenProps) {
  const [busy, setBusy] = useState(false);
  const unit = phone ? 'dp' : 'px';

  const save = async (typed: OrganisationProfile, notice = PROFILE_SAVED_NOTICE) => {
    // A country code missing from the table is saved as the one the choice shows.
    const p = { ...typed, paysCode: countryByCode(typed.paysCode).code };
    setProfile(p);
    try {
      await writeProfile(p, account.identifiant);
      setSettingsNotice(notice);
    } catch {
      // A failed write ends the save without a notice; the values stay in memory.
    }
  };

  const importFile = async (v: Visual, file: File) => {
    let dataUrl: string | null;
    try {
      // Documents read PNG and JPEG: any other image is turned into PNG now.
      dataUrl = await importedImage(await readDataUrl(file));
    } catch {
      dataUrl = null;
    }
    if (!dataUrl) {
      setSettingsNotice(NOTICE_VISUAL_UNREADABLE);
      return;
    }
    await save({ ...profile, [v.champImage]: dataUrl, [v.champSwitch]: true }, NOTICE_VISUAL_IMPORTED);
  };

  const samples = async (generate: boolean) => {
    setBusy(true);
    let notice: string;
    try {
      if (generate) {
        const n = await loadExampleRecords(account.identifiant);
        notice = `${n} exemples créés.`;
      } else {
        const n = await eraseExampleRecords(account.identifiant);
        notice = `${n} exemples supprimés (vos fiches réelles sont préservées).`;
      }
    } catch (error) {
      notice = error instanceof Error ? error.message : String(error);
    }
    await recount();
    setBusy(false);
    setSettingsNotice(notice);
  };

  const field = (
    key: 'nomOrganisme' | 'villeSignature' | 'signataireFonction' | 'signataireNom' | 'mentionsDroite',
  ) => ({
    value: profile[key],
    onChange: (e: React.ChangeEvent<HTMLInputElement | HTMLTextAreaElement>) =>
      setProfile({ ...profile, [key]: e.target.value }),
  });

  return (
    <section className="kovari-ecran kovari-parametres">
      <h2 className="kovari-ecran-titre kovari-cache-telephone">Paramètres</h2>
      <nav className="kovari-ancres kovari-seulement-telephone" aria-label="Rubriques des paramètres">
        <a href="#parametres-identite">Identité</a>
        <a href="#parametres-visuels">Visuels A4</a>
        <a href="#parametres-orientation">Orientation</a>
        <a href="#parametres-affichage">Affichage</a>
      </nav>
      <Notice text={settingsNotice} onClose={() => setSettingsNotice('')} />

      <form
        id="parametres-identite"
        className="kovari-carte kovari-section-parametres"
        onSubmit={(e) => {
          e.preventDefault();
          void save(profile);
        }}
      >
        <h3 className="kovari-section-titre">Identité de votre entreprise et documents A4</h3>
        <div className="kovari-grille-champs">
          <LabelledField id="param-entreprise" label="Entreprise" required className="kovari-champ-large">
            <input {...field('nomOrganisme')} />
          </LabelledField>
          <LabelledField id="param-pays" label="Pays & devise" className="kovari-champ-large">
            <CountrySelect
              id="param-pays"
              value={profile.paysCode}
              onChange={(code) => setProfile(applyCountry(profile, code))}
            />
          </LabelledField>
          <LabelledField id="param-ville" label="Ville signature">
            <input {...field('villeSignature')} />
          </LabelledField>
          <LabelledField id="param-fonction" label="Fonction">
            <input {...field('signataireFonction')} />
          </LabelledField>
          <LabelledField id="param-signataire" label="Signataire">
            <input {...field('signataireNom')} />
          </LabelledField>
          <LabelledField id="param-mentions" label="Mentions en-tête A4" className="kovari-champ-large">
            <textarea rows={3} {...field('mentionsDroite')} />
          </LabelledField>
        </div>
        <div className="kovari-rangee-boutons" style={{ marginTop: 16 }}>
          <button type="submit" className="kovari-bouton kovari-bouton-primaire">
            <Icon name="check" size={16} />
            Enregistrer l'identité
          </button>
        </div>
      </form>

      <div id="parametres-visuels" className="kovari-carte kovari-section-parametres">
        <h3 className="kovari-section-titre">Logo, signature et cachet client sur vos documents A4 (UNI-17)</h3>
        <div className="kovari-visuels">
          {VISUALS.map((v) => (
            <VisualRow
              key={v.champImage}
              visual={v}
              profile={profile}
              importer={(vis, file) => void importFile(vis, file)}
              toggle={(vis, active) => void save({ ...profile, [vis.champSwitch]: active })}
            />
          ))}
        </div>
        <div className="kovari-rangee-boutons" style={{ marginTop: 14 }}>
          <button
            type="button"
            className="kovari-bouton"
            onClick={() => void save({ ...profile, apposerSignature: false, apposerCachet: false }, NOTICE_HANDWRITTEN)}
          >
            <Icon name="crayon" size={16} />
            Retour au manuscrit
          </button>
        </div>
      </div>

      <OrientationSettings notify={setSettingsNotice} />

      <ReceiptSettings profile={profile} save={(p, notice) => void save(p, notice)} />

      <div id="parametres-affichage" className="kovari-carte kovari-section-parametres">
        <h3 className="kovari-section-titre">Affichage des formulaires, sauvegardes chiffrées et exemples</h3>
        <div className="kovari-curseurs">
          <LabelledField
            id="param-hauteur"
            label={
              <>
                Hauteur ({prefs.hauteurChampPx} {unit})
              </>
            }
          >
            <input
              type="range"
              min={MIN_HEIGHT}
              max={MAX_HEIGHT}
              step={1}
              value={prefs.hauteurChampPx}
              onChange={(e) => changePrefs(Number(e.target.value), prefs.espacementLibellePx)}
            />
          </LabelledField>
          <LabelledField
            id="param-ecart"
            label={
              <>
                Écart libellé ({prefs.espacementLibellePx} {unit})
              </>
            }
          >
            <input
              type="range"
              min={MIN_GAP}
              max={MAX_GAP}
              step={1}
              value={prefs.espacementLibellePx}
              onChange={(e) => changePrefs(prefs.hauteurChampPx, Number(e.target.value))}
            />
          </LabelledField>
        </div>
        <div className="kovari-apercu-affichage">
          <p className="kovari-apercu-affichage-titre">Aperçu immédiat (mémorisé pour votre compte)</p>
          <LabelledField id="param-exemple" label="Exemple de libellé">
            <input
              readOnly
              value={
                phone
                  ? 'Saisie 40 dp / 2 dp — compacte et confortable'
                  : 'Saisie confortable 16 px — hauteur et espacement appliqués'
              }
            />
          </LabelledField>
        </div>
        <hr className="kovari-separateur" />
        <div className="kovari-rangee-boutons">
          <button type="button" className="kovari-bouton" onClick={restorePrefs}>
            <Icon name="annuler" size={16} />
            {phone ? 'Rétablir par défaut (40 dp / 2 dp)' : 'Rétablir les valeurs par défaut'}
          </button>
          <BackupButtons ouvrir={exchanges.ouvrirSauvegarde} />
          <button type="button" className="kovari-bouton" disabled={busy} onClick={() => void samples(true)}>
            <Icon name="ajouter" size={16} />
            Générer des exemples
          </button>
          <button
            type="button"
            className="kovari-bouton kovari-bouton-destructif kovari-destructif"
            disabled={busy}
            onClick={() => void samples(false)}
          >
            <Icon name="corbeille" size={16} />
            Effacer les exemples
          </button>
        </div>
      </div>

      <MessageSettings profile={profile} enregistrer={save} />
    </section>
  );
}
