// The home screen: the shop's heading, the session line, figure cards and the
// quick access to the five modules with their record counts.
import { useState } from 'react';
import { roleLabel } from '../data/roles';
import { loadExampleRecords } from '../data/recordStore';
import { Icon } from '../components/Icon';
import { SHELL_MODULES } from './modules';
import { countryByCode } from '../data/countries';
import type { ScreenProps } from './screenProps';
import { Today, TICKETS_TABLE } from './Today';
import { moduleByTable } from '../data/catalogue';

const TICKETS_MODULE = moduleByTable(TICKETS_TABLE)?.id ?? 'module1';

/** The total of the per-module counts. */
export function recordTotal(comptages: Record<string, number>): number {
  return SHELL_MODULES.reduce((sum, m) => sum + (comptages[m.id] ?? 0), 0);
}

/** "Charger des exemples (5 modules)" is offered on an empty owner's device to a role that writes. */
export function samplesOffered(total: number, collaborateur: boolean, peutEcrire: boolean): boolean {
  return total === 0 && !collaborateur && peutEcrire;
}

export function Dashboard({
  profil,
  compte,
  perms,
  collaborateur,
  comptages,
  recompter,
  actions,
  distant,
  ouvrirFiche,
}: ScreenProps & { ouvrirFiche: (moduleId: string, id: string) => void }) {
  const [chargement, setChargement] = useState(false);
  const [erreur, setErreur] = useState('');
  const total = recordTotal(comptages);
  const pays = countryByCode(profil.paysCode).name;
  const role = roleLabel(compte.role);

  const chargerExemples = async () => {
    setChargement(true);
    setErreur('');
    try {
      await loadExampleRecords(compte.identifiant);
    } catch (error) {
      setErreur(`Chargement des exemples impossible : ${error instanceof Error ? error.message : String(error)}`);
    }
    await recompter();
    setChargement(false);
  };

  return (
    <section className="kovari-ecran kovari-tableau-de-bord">
      <div className="kovari-tableau-entete">
        <div className="kovari-tableau-entete-texte">
          <h2 className="kovari-ecran-titre">Tableau de bord — {profil.nomOrganisme}</h2>
          <p className="kovari-ligne-session">
            {pays} · {profil.devise} · Session : <strong>{compte.nom_complet}</strong> ({role})
          </p>
          <div className="kovari-puces">
            <span className="kovari-puce">
              {pays} · {profil.devise}
            </span>
            <span className="kovari-puce">
              {compte.nom_complet} ({role})
            </span>
          </div>
        </div>
        <div className="kovari-rangee-boutons">
          {samplesOffered(total, collaborateur, perms.canWrite) && (
            <button
              type="button"
              className="kovari-bouton kovari-bouton-primaire"
              disabled={chargement}
              onClick={() => void chargerExemples()}
            >
              <Icon name="ajouter" size={16} />
              Charger des exemples <span className="kovari-insecable">(5 modules)</span>
            </button>
          )}
          <button type="button" className="kovari-bouton" onClick={() => actions.allerA('aide')}>
            <Icon name="aide" size={16} />
            Guide interactif
          </button>
        </div>
      </div>
      {erreur && (
        <p className="kovari-alerte" role="alert">
          {erreur}
        </p>
      )}
      <div className="kovari-cartes-chiffres">
        <div className="kovari-carte-chiffre">
          <span className="kovari-carte-chiffre-libelle">Total enregistrements</span>
          <span className="kovari-carte-chiffre-valeur" data-testid="total-enregistrements">
            {total}
          </span>
        </div>
        <div className="kovari-carte-chiffre">
          <span className="kovari-carte-chiffre-libelle">Modules intégrés</span>
          <span className="kovari-carte-chiffre-valeur">{SHELL_MODULES.length}</span>
        </div>
        {collaborateur && (
          <div className="kovari-carte-chiffre">
            <span className="kovari-carte-chiffre-libelle">Mode collaborateur</span>
            <span className="kovari-carte-chiffre-valeur kovari-carte-chiffre-texte">
              {distant?.enLigne ? 'Wi-Fi synchronisé' : 'Hors ligne'}
            </span>
          </div>
        )}
      </div>
      <div>
        <h3 className="kovari-section-titre">Accès rapide aux cinq modules</h3>
        <div className="kovari-acces-rapide">
          {SHELL_MODULES.map((m) => (
            <button key={m.id} type="button" className="kovari-acces-module" onClick={() => actions.ouvrirModule(m.id)}>
              <span className="kovari-acces-module-icone">
                <Icon name={m.icone} />
              </span>
              <span className="kovari-acces-module-nom">
                <span className="kovari-large-640">{m.nom}</span>
                <span className="kovari-etroit-640">{m.nomCourt}</span>
              </span>
              <span className="kovari-badge">{comptages[m.id] ?? 0}</span>
            </button>
          ))}
        </div>
      </div>
      {/* The day's figures come after the quick access, which must stay where a thumb expects it while they load. */}
      <Today profil={profil} distantes={distant?.tables} ouvrirTicket={(id) => ouvrirFiche(TICKETS_MODULE, id)} />
    </section>
  );
}
