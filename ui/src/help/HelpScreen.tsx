// The offline help: a fixed "Prise en main" tab, then one tab per module built
// from its definition. It opens on "Prise en main" each time it is entered.
import { useState } from 'react';
import type { ModuleDefinition } from '../data/catalogueTypes';
import { PRODUCT_NAME, SUPPORT_PHONE } from '../data/identity';
import { Icon } from '../components/Icon';
import { helpForModule, START_TAB } from './helpContent';
import './help.css';

export interface HelpScreenProps {
  modules: readonly ModuleDefinition[];
  ouvrirModule: (id: string) => void;
  allerFormation: () => void;
}

function GettingStarted() {
  return (
    <div className="kovari-card-grid">
      <article className="kovari-aide-carte">
        <h3>1. Travail 100 % hors ligne et données locales</h3>
        <p>
          Toutes vos données sont enregistrées directement sur votre appareil. Aucune connexion Internet n&apos;est
          requise pour saisir, rechercher, filtrer, imprimer ou exporter vos documents PDF et CSV.
        </p>
      </article>
      <article className="kovari-aide-carte">
        <h3>2. Sauvegardes chiffrées et sécurité</h3>
        <p>
          Dans <strong>Paramètres</strong>, exportez régulièrement une sauvegarde chiffrée AES-256-GCM protégée par
          votre phrase secrète. Verrouillez votre session en un clic avec le bouton cadenas dans la barre supérieure.
        </p>
      </article>
    </div>
  );
}

function ModuleHelp({ module, ouvrir }: { module: ModuleDefinition; ouvrir: () => void }) {
  const aide = helpForModule(module);
  return (
    <article className="kovari-aide-carte">
      <h3>Module : {module.nom}</h3>
      <p>
        Objet géré : <strong>{aide.objet}</strong> · Document associé : <strong>{aide.document}</strong>.
      </p>
      <ol className="kovari-aide-etapes">
        <li>
          Touchez le bouton carré <strong>« + »</strong> en haut à droite de la liste pour ouvrir le formulaire de
          création.
        </li>
        <li>
          Renseignez les champs obligatoires : <strong>{aide.champs.join(', ')}</strong>.
        </li>
        <li>
          Cliquez sur <strong>Ouvrir</strong> sur n&apos;importe quelle ligne pour consulter la fiche complète,
          modifier, partager sur WhatsApp, afficher l&apos;<strong>Aperçu A4</strong>, <strong>Imprimer</strong> ou{' '}
          <strong>Exporter en PDF</strong>.
        </li>
        <li>
          Utilisez <strong>Fiche vierge</strong> pour imprimer un relevé papier à remplir sur le terrain puis reporter
          sans doublon, ou <strong>CSV</strong> pour exporter / importer vos tableaux.
        </li>
      </ol>
      <div className="kovari-rangee-boutons">
        <button type="button" className="kovari-bouton kovari-bouton-primaire" onClick={ouvrir}>
          <Icon name={module.icone} size={16} />
          Ouvrir {module.nom}
        </button>
      </div>
    </article>
  );
}

export function HelpScreen({ modules, ouvrirModule, allerFormation }: HelpScreenProps) {
  const [onglet, setOnglet] = useState<string>(START_TAB);
  const module = modules.find((m) => m.id === onglet);
  return (
    <section className="kovari-ecran">
      <div className="kovari-carte kovari-aide">
        <div className="kovari-aide-tete">
          <div>
            <h2 className="kovari-ecran-titre">Aide interactive hors ligne — {PRODUCT_NAME}</h2>
            <p className="kovari-texte-discret">
              Guide pas-à-pas disponible sans Internet · Assistance WhatsApp : <strong>{SUPPORT_PHONE}</strong>
            </p>
          </div>
          <button type="button" className="kovari-bouton kovari-bouton-primaire" onClick={allerFormation}>
            <Icon name="formation" size={16} />
            Ouvrir la Formation
          </button>
        </div>
        <div className="kovari-aide-onglets" role="tablist" aria-label="Rubriques de l'aide">
          <button
            type="button"
            role="tab"
            aria-selected={onglet === START_TAB}
            className={onglet === START_TAB ? 'kovari-bouton kovari-bouton-primaire' : 'kovari-bouton'}
            onClick={() => setOnglet(START_TAB)}
          >
            Prise en main
          </button>
          {modules.map((m) => (
            <button
              key={m.id}
              type="button"
              role="tab"
              aria-selected={onglet === m.id}
              title={m.nom}
              className={onglet === m.id ? 'kovari-bouton kovari-bouton-primaire' : 'kovari-bouton'}
              onClick={() => setOnglet(m.id)}
            >
              <Icon name={m.icone} size={15} />
              {m.nomCourt}
            </button>
          ))}
        </div>
        <div role="tabpanel">
          {module ? <ModuleHelp module={module} ouvrir={() => ouvrirModule(module.id)} /> : <GettingStarted />}
        </div>
      </div>
    </section>
  );
}
