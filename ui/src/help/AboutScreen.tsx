// The about screen: the product's identity and version, the maker's contact and
// seal, and the licence notices of the third-party code the program carries.
import { NOTICES_TIERS } from 'virtual:kovari-notices';
import {
  MAKER_WEB_ADDRESS,
  MAKER_WORD,
  MANAGER_NAME,
  PRODUCT_NAME,
  PURPOSE_SENTENCE,
  MAKER_SLOGAN,
  SUPPORT_PHONE,
  MANAGER_TITLE,
  PUBLIC_VERSION,
} from '../data/identity';
import { MAKER_STAMP, MAKER_LOGO, SIGNATURE_MANAGER } from '../data/makerImages';
import './help.css';

function ThirdPartyNotices() {
  return (
    <section className="kovari-carte" aria-labelledby="kovari-notices-titre">
      <h3 id="kovari-notices-titre" className="kovari-section-titre">
        Licences des composants tiers
      </h3>
      <p className="kovari-texte-discret">
        {PRODUCT_NAME} intègre les logiciels libres suivants ; leurs licences sont reproduites ci-dessous.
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
            <img src={MAKER_LOGO.dataUrl} alt={`Logo ${MAKER_WORD}`} />
          </span>
          <div>
            <h2 className="kovari-ecran-titre">À propos — {PRODUCT_NAME}</h2>
            <p className="kovari-apropos-version">Version publique {PUBLIC_VERSION}</p>
          </div>
        </div>
        <p>{PURPOSE_SENTENCE}</p>
        <p className="kovari-apropos-lignes">
          <strong>Version publique :</strong> {PUBLIC_VERSION}
          <br />
          <strong>Assistance officielle KOVARI (WhatsApp) :</strong> {SUPPORT_PHONE}
          <br />
          <strong>Portail officiel :</strong> {MAKER_WEB_ADDRESS}
        </p>
        <hr className="kovari-apropos-regle" />
        <div className="kovari-editeur">
          <p className="kovari-editeur-titre">Éditeur officiel</p>
          <p className="kovari-editeur-slogan">{MAKER_SLOGAN}</p>
          <div className="kovari-editeur-centre">
            <span className="kovari-editeur-pour">POUR {MAKER_WORD}</span>
            <span className="kovari-editeur-manager">{MANAGER_TITLE}</span>
            <div className="kovari-editeur-images">
              <img
                className="kovari-editeur-paraphe"
                src={SIGNATURE_MANAGER.dataUrl}
                alt={`Signature du manager ${MAKER_WORD}`}
              />
              <img className="kovari-editeur-cachet" src={MAKER_STAMP.dataUrl} alt={`Cachet ${MAKER_WORD}`} />
            </div>
            <span className="kovari-editeur-trait" aria-hidden="true" />
            <span className="kovari-editeur-nom">{MANAGER_NAME}</span>
          </div>
        </div>
      </div>
      <ThirdPartyNotices />
    </section>
  );
}
