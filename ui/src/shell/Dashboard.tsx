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
export function recordTotal(counts: Record<string, number>): number {
  return SHELL_MODULES.reduce((sum, m) => sum + (counts[m.id] ?? 0), 0);
}

/** "Charger des exemples (5 modules)" is offered on an empty owner's device to a role that writes. */
export function samplesOffered(total: number, collaborator: boolean, canWrite: boolean): boolean {
  return total === 0 && !collaborator && canWrite;
}

export function Dashboard({
  profile,
  account,
  perms,
  collaborateur: collaborator,
  counts,
  recount,
  actions,
  remote,
  openRecord,
}: ScreenProps & { openRecord: (moduleId: string, id: string) => void }) {
  const [loading, setLoading] = useState(false);
  const [error, setError] = useState('');
  const total = recordTotal(counts);
  const country = countryByCode(profile.paysCode).name;
  const role = roleLabel(account.role);

  const loadSamples = async () => {
    setLoading(true);
    setError('');
    try {
      await loadExampleRecords(account.identifiant);
    } catch (error) {
      setError(`Chargement des exemples impossible : ${error instanceof Error ? error.message : String(error)}`);
    }
    await recount();
    setLoading(false);
  };

  return (
    <section className="kovari-ecran kovari-tableau-de-bord">
      <div className="kovari-tableau-entete">
        <div className="kovari-tableau-entete-texte">
          <h2 className="kovari-ecran-titre">Tableau de bord — {profile.nomOrganisme}</h2>
          <p className="kovari-ligne-session">
            {country} · {profile.devise} · Session : <strong>{account.nom_complet}</strong> ({role})
          </p>
          <div className="kovari-puces">
            <span className="kovari-puce">
              {country} · {profile.devise}
            </span>
            <span className="kovari-puce">
              {account.nom_complet} ({role})
            </span>
          </div>
        </div>
        <div className="kovari-rangee-boutons">
          {samplesOffered(total, collaborator, perms.canWrite) && (
            <button
              type="button"
              className="kovari-bouton kovari-bouton-primaire"
              disabled={loading}
              onClick={() => void loadSamples()}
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
      {error && (
        <p className="kovari-alerte" role="alert">
          {error}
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
        {collaborator && (
          <div className="kovari-carte-chiffre">
            <span className="kovari-carte-chiffre-libelle">Mode collaborateur</span>
            <span className="kovari-carte-chiffre-valeur kovari-carte-chiffre-texte">
              {remote?.enLigne ? 'Wi-Fi synchronisé' : 'Hors ligne'}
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
              <span className="kovari-badge">{counts[m.id] ?? 0}</span>
            </button>
          ))}
        </div>
      </div>
      {/* The day's figures come after the quick access, which must stay where a thumb expects it while they load. */}
      <Today profile={profile} remotes={remote?.tables} openTicket={(id) => openRecord(TICKETS_MODULE, id)} />
    </section>
  );
}
