// Screens whose content comes with their own work: each already has its place,
// its title from the screen registry and its way back.
import { Icone } from '../components/Icone';
import { NOM_PRODUIT, PHRASE_OBJET, VERSION_PUBLIQUE } from '../data/identity';
import type { ModuleDefinition } from './modules';
import { REGISTRE_ECRANS } from './screens';

function EnTeteEcran({ icone, titre }: { icone: string; titre: string }) {
  return (
    <div className="kovari-ecran-attente">
      <span className="kovari-ecran-attente-icone">
        <Icone nom={icone} taille={22} />
      </span>
      <h2 className="kovari-ecran-titre">{titre}</h2>
    </div>
  );
}

function BoutonModule({ module, onClick }: { module: ModuleDefinition; onClick: () => void }) {
  return (
    <button type="button" className="kovari-bouton" onClick={onClick}>
      <Icone nom={module.icone} taille={16} />
      {module.nomCourt}
    </button>
  );
}

function EnAttente({ icone, titre, texte }: { icone: string; titre: string; texte: string }) {
  return (
    <section className="kovari-ecran">
      <EnTeteEcran icone={icone} titre={titre} />
      <div className="kovari-carte">
        <p className="kovari-texte-discret">{texte}</p>
      </div>
    </section>
  );
}

export function EcranFormation({ modules, demarrer }: { modules: readonly ModuleDefinition[]; demarrer: (id: string) => void }) {
  return (
    <section className="kovari-ecran">
      <EnTeteEcran icone="formation" titre={REGISTRE_ECRANS.formation.titreDefaut} />
      <div className="kovari-carte">
        <div className="kovari-rangee-boutons">
          {modules.map((m) => (
            <BoutonModule key={m.id} module={m} onClick={() => demarrer(m.id)} />
          ))}
        </div>
      </div>
    </section>
  );
}

export function EcranAide({
  modules,
  ouvrirModule,
  allerFormation,
}: {
  modules: readonly ModuleDefinition[];
  ouvrirModule: (id: string) => void;
  allerFormation: () => void;
}) {
  return (
    <section className="kovari-ecran">
      <EnTeteEcran icone="aide" titre={REGISTRE_ECRANS.aide.titreDefaut} />
      <div className="kovari-carte">
        <div className="kovari-rangee-boutons">
          {modules.map((m) => (
            <BoutonModule key={m.id} module={m} onClick={() => ouvrirModule(m.id)} />
          ))}
          <button type="button" className="kovari-bouton" onClick={allerFormation}>
            <Icone nom="formation" taille={16} />
            Formation
          </button>
        </div>
      </div>
    </section>
  );
}

export function EcranAPropos() {
  return <EnAttente icone="info" titre={REGISTRE_ECRANS.apropos.titreDefaut} texte={`${NOM_PRODUIT} ${VERSION_PUBLIQUE} — ${PHRASE_OBJET}`} />;
}
