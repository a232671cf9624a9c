// The owner set-up wizard shown at the first start: two steps, a draft kept
// between starts (never the PIN), and the account created from either step.
import { useRef, useState } from 'react';
import { Brand } from '../components/AccessFace';
import { Icon } from '../components/Icon';
import { countryByCode } from '../data/countries';
import { CountrySelect } from '../components/CountrySelect';
import type { OrganisationProfile } from '../data/profile';
import type { Account } from './credentials';
import { filterPin } from './lock';
import { installOwner } from './setup';
import { type WizardDraft, writeDraft, readDraft } from './setupDraft';
import { LabelledField } from '../components/LabelledField';

export function SetupWizard({ onTermine }: { onTermine: (compte: Account, profil: OrganisationProfile) => void }) {
  const [brouillon, setBrouillon] = useState<WizardDraft>(() => {
    const b = readDraft();
    return { ...b, paysCode: countryByCode(b.paysCode).code };
  });
  const [pin, setPin] = useState('');
  const [message, setMessage] = useState('');
  const [enCours, setEnCours] = useState(false);

  // The draft as last changed, so that two changes before a redraw both count.
  const dernier = useRef(brouillon);
  const modifier = (patch: Partial<WizardDraft>) => {
    const next = { ...dernier.current, ...patch };
    dernier.current = next;
    writeDraft(next);
    setBrouillon(next);
    setMessage('');
  };

  const soumettre = async (e: React.FormEvent) => {
    e.preventDefault();
    if (enCours) return;
    setEnCours(true);
    try {
      const r = await installOwner(brouillon, pin);
      if (!r.ok) {
        setMessage(r.message);
        setEnCours(false);
        return;
      }
      onTermine(r.compte, r.profil);
    } catch (error) {
      setMessage(`Création du compte impossible : ${error instanceof Error ? error.message : String(error)}`);
      setEnCours(false);
    }
  };

  const boutonCreer = (
    <button type="submit" className="kovari-bouton kovari-bouton-primaire" disabled={enCours}>
      <Icon name="check" size={16} />
      Créer le compte et démarrer
    </button>
  );

  return (
    <div className="kovari-carte-acces kovari-carte-large">
      <Brand subtitle="Initialisation de l'appareil maître">
        <div className="kovari-etapes" aria-hidden="true">
          <span className={`kovari-etape-puce${brouillon.etape === 1 ? ' kovari-actif' : ''}`}>1 · Compte</span>
          <span className={`kovari-etape-puce${brouillon.etape === 2 ? ' kovari-actif' : ''}`}>2 · Structure</span>
        </div>
      </Brand>
      <form className="kovari-formulaire" onSubmit={soumettre} noValidate>
        {brouillon.etape === 1 ? (
          <>
            <LabelledField id="assistant-identifiant" label="Identifiant du Propriétaire" required>
              <input
                autoComplete="username"
                autoCapitalize="none"
                value={brouillon.identifiant}
                onChange={(e) => modifier({ identifiant: e.target.value })}
              />
            </LabelledField>
            <LabelledField id="assistant-pin" label="Code PIN personnel (6 chiffres)" required>
              <input
                type="password"
                inputMode="numeric"
                autoComplete="new-password"
                className="kovari-saisie-pin"
                placeholder="••••••"
                value={pin}
                onChange={(e) => {
                  setPin(filterPin(e.target.value));
                  setMessage('');
                }}
              />
            </LabelledField>
            <LabelledField id="assistant-pays" label="Pays et devise (CFA / RDC hors ligne)" required>
              <CountrySelect
                id="assistant-pays"
                value={brouillon.paysCode}
                onChange={(code) => modifier({ paysCode: code })}
              />
            </LabelledField>
          </>
        ) : (
          <div className="kovari-grille-champs">
            <LabelledField id="assistant-structure" label="Nom de votre structure">
              <input value={brouillon.nomOrganisme} onChange={(e) => modifier({ nomOrganisme: e.target.value })} />
            </LabelledField>
            <LabelledField id="assistant-ville" label="Ville de signature">
              <input value={brouillon.villeSignature} onChange={(e) => modifier({ villeSignature: e.target.value })} />
            </LabelledField>
            <LabelledField id="assistant-signataire" label="Nom complet du signataire">
              <input value={brouillon.signataireNom} onChange={(e) => modifier({ signataireNom: e.target.value })} />
            </LabelledField>
            <LabelledField id="assistant-fonction" label="Fonction du signataire">
              <input
                value={brouillon.signataireFonction}
                onChange={(e) => modifier({ signataireFonction: e.target.value })}
              />
            </LabelledField>
          </div>
        )}
        {message && (
          <p className="kovari-alerte" role="alert">
            {message}
          </p>
        )}
        <div className="kovari-formulaire-actions">
          {brouillon.etape === 1 ? (
            <button type="button" className="kovari-bouton" onClick={() => modifier({ etape: 2 })}>
              Configurer ma structure
              <Icon name="chevron-droite" size={16} />
            </button>
          ) : (
            <button type="button" className="kovari-bouton" onClick={() => modifier({ etape: 1 })}>
              <Icon name="chevron-gauche" size={16} />
              Précédent
            </button>
          )}
          {boutonCreer}
        </div>
      </form>
    </div>
  );
}
