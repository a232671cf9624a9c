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
  visuel,
  profil,
  importer,
  basculer,
}: {
  visuel: Visual;
  profil: OrganisationProfile;
  importer: (v: Visual, file: File) => void;
  basculer: (v: Visual, actif: boolean) => void;
}) {
  const image = profil[visuel.champImage];
  return (
    <div className="kovari-visuel-ligne">
      <FilePicker
        accept="image/png,image/jpeg,image/webp"
        label={visuel.bouton}
        onFile={(file) => importer(visuel, file)}
      >
        <Icon name="importer" size={16} />
        {visuel.bouton}
      </FilePicker>
      <label className="kovari-interrupteur">
        <input
          type="checkbox"
          checked={profil[visuel.champSwitch]}
          onChange={(e) => basculer(visuel, e.target.checked)}
        />
        {visuel.interrupteur}
      </label>
      <div className={`kovari-visuel-apercu${visuel.cachet ? ' kovari-cachet' : ''}`}>
        {image ? <img src={image} alt="" /> : <span>Aucun</span>}
      </div>
    </div>
  );
}

export function SettingsScreen({
  profil,
  setProfil,
  compte,
  telephone,
  prefs,
  changerPrefs,
  retablirPrefs,
  avisParametres,
  setAvisParametres,
  recompter,
  echanges,
}: ScreenProps) {
  const [occupe, setOccupe] = useState(false);
  const unite = telephone ? 'dp' : 'px';

  const enregistrer = async (saisi: OrganisationProfile, avis = PROFILE_SAVED_NOTICE) => {
    // A country code missing from the table is saved as the one the choice shows.
    const p = { ...saisi, paysCode: countryByCode(saisi.paysCode).code };
    setProfil(p);
    try {
      await writeProfile(p, compte.identifiant);
      setAvisParametres(avis);
    } catch {
      // A failed write ends the save without a notice; the values stay in memory.
    }
  };

  const importer = async (v: Visual, file: File) => {
    let dataUrl: string | null;
    try {
      // Documents read PNG and JPEG: any other image is turned into PNG now.
      dataUrl = await importedImage(await readDataUrl(file));
    } catch {
      dataUrl = null;
    }
    if (!dataUrl) {
      setAvisParametres(NOTICE_VISUAL_UNREADABLE);
      return;
    }
    await enregistrer({ ...profil, [v.champImage]: dataUrl, [v.champSwitch]: true }, NOTICE_VISUAL_IMPORTED);
  };

  const exemples = async (generer: boolean) => {
    setOccupe(true);
    let avis: string;
    try {
      if (generer) {
        const n = await loadExampleRecords(compte.identifiant);
        avis = `${n} exemples créés.`;
      } else {
        const n = await eraseExampleRecords(compte.identifiant);
        avis = `${n} exemples supprimés (vos fiches réelles sont préservées).`;
      }
    } catch (error) {
      avis = error instanceof Error ? error.message : String(error);
    }
    await recompter();
    setOccupe(false);
    setAvisParametres(avis);
  };

  const champ = (
    key: 'nomOrganisme' | 'villeSignature' | 'signataireFonction' | 'signataireNom' | 'mentionsDroite',
  ) => ({
    value: profil[key],
    onChange: (e: React.ChangeEvent<HTMLInputElement | HTMLTextAreaElement>) =>
      setProfil({ ...profil, [key]: e.target.value }),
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
      <Notice text={avisParametres} onClose={() => setAvisParametres('')} />

      <form
        id="parametres-identite"
        className="kovari-carte kovari-section-parametres"
        onSubmit={(e) => {
          e.preventDefault();
          void enregistrer(profil);
        }}
      >
        <h3 className="kovari-section-titre">Identité de votre entreprise et documents A4</h3>
        <div className="kovari-grille-champs">
          <LabelledField id="param-entreprise" label="Entreprise" required className="kovari-champ-large">
            <input {...champ('nomOrganisme')} />
          </LabelledField>
          <LabelledField id="param-pays" label="Pays & devise" className="kovari-champ-large">
            <CountrySelect
              id="param-pays"
              value={profil.paysCode}
              onChange={(code) => setProfil(applyCountry(profil, code))}
            />
          </LabelledField>
          <LabelledField id="param-ville" label="Ville signature">
            <input {...champ('villeSignature')} />
          </LabelledField>
          <LabelledField id="param-fonction" label="Fonction">
            <input {...champ('signataireFonction')} />
          </LabelledField>
          <LabelledField id="param-signataire" label="Signataire">
            <input {...champ('signataireNom')} />
          </LabelledField>
          <LabelledField id="param-mentions" label="Mentions en-tête A4" className="kovari-champ-large">
            <textarea rows={3} {...champ('mentionsDroite')} />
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
              visuel={v}
              profil={profil}
              importer={(vis, file) => void importer(vis, file)}
              basculer={(vis, actif) => void enregistrer({ ...profil, [vis.champSwitch]: actif })}
            />
          ))}
        </div>
        <div className="kovari-rangee-boutons" style={{ marginTop: 14 }}>
          <button
            type="button"
            className="kovari-bouton"
            onClick={() =>
              void enregistrer({ ...profil, apposerSignature: false, apposerCachet: false }, NOTICE_HANDWRITTEN)
            }
          >
            <Icon name="crayon" size={16} />
            Retour au manuscrit
          </button>
        </div>
      </div>

      <OrientationSettings notify={setAvisParametres} />

      <ReceiptSettings profile={profil} save={(p, avis) => void enregistrer(p, avis)} />

      <div id="parametres-affichage" className="kovari-carte kovari-section-parametres">
        <h3 className="kovari-section-titre">Affichage des formulaires, sauvegardes chiffrées et exemples</h3>
        <div className="kovari-curseurs">
          <LabelledField
            id="param-hauteur"
            label={
              <>
                Hauteur ({prefs.hauteurChampPx} {unite})
              </>
            }
          >
            <input
              type="range"
              min={MIN_HEIGHT}
              max={MAX_HEIGHT}
              step={1}
              value={prefs.hauteurChampPx}
              onChange={(e) => changerPrefs(Number(e.target.value), prefs.espacementLibellePx)}
            />
          </LabelledField>
          <LabelledField
            id="param-ecart"
            label={
              <>
                Écart libellé ({prefs.espacementLibellePx} {unite})
              </>
            }
          >
            <input
              type="range"
              min={MIN_GAP}
              max={MAX_GAP}
              step={1}
              value={prefs.espacementLibellePx}
              onChange={(e) => changerPrefs(prefs.hauteurChampPx, Number(e.target.value))}
            />
          </LabelledField>
        </div>
        <div className="kovari-apercu-affichage">
          <p className="kovari-apercu-affichage-titre">Aperçu immédiat (mémorisé pour votre compte)</p>
          <LabelledField id="param-exemple" label="Exemple de libellé">
            <input
              readOnly
              value={
                telephone
                  ? 'Saisie 40 dp / 2 dp — compacte et confortable'
                  : 'Saisie confortable 16 px — hauteur et espacement appliqués'
              }
            />
          </LabelledField>
        </div>
        <hr className="kovari-separateur" />
        <div className="kovari-rangee-boutons">
          <button type="button" className="kovari-bouton" onClick={retablirPrefs}>
            <Icon name="annuler" size={16} />
            {telephone ? 'Rétablir par défaut (40 dp / 2 dp)' : 'Rétablir les valeurs par défaut'}
          </button>
          <BackupButtons ouvrir={echanges.ouvrirSauvegarde} />
          <button type="button" className="kovari-bouton" disabled={occupe} onClick={() => void exemples(true)}>
            <Icon name="ajouter" size={16} />
            Générer des exemples
          </button>
          <button
            type="button"
            className="kovari-bouton kovari-bouton-destructif kovari-destructif"
            disabled={occupe}
            onClick={() => void exemples(false)}
          >
            <Icon name="corbeille" size={16} />
            Effacer les exemples
          </button>
        </div>
      </div>

      <MessageSettings profil={profil} enregistrer={enregistrer} />
    </section>
  );
}
