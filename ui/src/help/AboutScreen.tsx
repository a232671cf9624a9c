// The about screen: the product's identity and version, the maker's contact and
// seal, and the licence notices of the third-party code the program carries.
import { NOTICES_TIERS } from 'virtual:kovari-notices';
import {
  ADRESSE_WEB_EDITEUR,
  MOT_EDITEUR,
  NOM_MANAGER,
  NOM_PRODUIT,
  PHRASE_OBJET,
  SLOGAN_EDITEUR,
  TELEPHONE_SUPPORT,
  TITRE_MANAGER,
  VERSION_PUBLIQUE,
} from '../data/identity';
import { CACHET_EDITEUR, LOGO_EDITEUR, SIGNATURE_MANAGER } from '../data/makerImages';
import './help.css';

function ThirdPartyNotices() {
  return (
    <section className="kovari-carte" aria-labelledby="kovari-notices-titre">
      <h3 id="kovari-notices-titre" className="kovari-section-titre">
        Licences des composants tiers
      </h3>
      <p className="kovari-texte-discret">
        {NOM_PRODUIT} intègre les logiciels libres suivants ; leurs licences sont reproduites ci-dessous.
      </p>
      <div className="kovari-notices-liste">
        {NOTICES_TIERS.paquets.map((p) => (
          <details key={`${p.nom}@${p.version}`}>
            <summary>
              {p.nom} {p.version} — {p.licence}
            </summary>
            <pre>{p.avis ? `${p.texte}\n\nNOTICE:\n\n${p.avis}` : p.texte}</pre>
          </details>
        ))}
        {NOTICES_TIERS.autres.map((texte, i) => (
          <details key={i}>
            <summary>{texte.split('\n')[0].replace(/^#+\s*/, '')}</summary>
            <pre>{texte}</pre>
          </details>
        ))}
      </div>
    </section>
  );
}

export function AboutScreen() {
  return (
    <section className="kovari-ecran">
      <div className="kovari-carte kovari-apropos">
        <div className="kovari-apropos-tete">
          <img className="kovari-apropos-icone" src="./favicon.svg" alt="" aria-hidden="true" />
          <span className="kovari-apropos-logo">
            <img src={LOGO_EDITEUR.dataUrl} alt={`Logo ${MOT_EDITEUR}`} />
          </span>
          <div>
            <h2 className="kovari-ecran-titre">À propos — {NOM_PRODUIT}</h2>
            <p className="kovari-apropos-version">Version publique {VERSION_PUBLIQUE}</p>
          </div>
        </div>
        <p>{PHRASE_OBJET}</p>
        <p className="kovari-apropos-lignes">
          <strong>Version publique :</strong> {VERSION_PUBLIQUE}
          <br />
          <strong>Assistance officielle KOVARI (WhatsApp) :</strong> {TELEPHONE_SUPPORT}
          <br />
          <strong>Portail officiel :</strong> {ADRESSE_WEB_EDITEUR}
        </p>
        <hr className="kovari-apropos-regle" />
        <div className="kovari-editeur">
          <p className="kovari-editeur-titre">Éditeur officiel</p>
          <p className="kovari-editeur-slogan">{SLOGAN_EDITEUR}</p>
          <div className="kovari-editeur-centre">
            <span className="kovari-editeur-pour">POUR {MOT_EDITEUR}</span>
            <span className="kovari-editeur-manager">{TITRE_MANAGER}</span>
            <div className="kovari-editeur-images">
              <img
                className="kovari-editeur-paraphe"
                src={SIGNATURE_MANAGER.dataUrl}
                alt={`Signature du manager ${MOT_EDITEUR}`}
              />
              <img className="kovari-editeur-cachet" src={CACHET_EDITEUR.dataUrl} alt={`Cachet ${MOT_EDITEUR}`} />
            </div>
            <span className="kovari-editeur-trait" aria-hidden="true" />
            <span className="kovari-editeur-nom">{NOM_MANAGER}</span>
          </div>
        </div>
      </div>
      <ThirdPartyNotices />
    </section>
  );
}
