// The collaborator's join screen: check the six-digit invitation code, then
// log in with identifier, PIN and password (and on a first access replace the
// initial ones). Only hashes leave the device.
import { useEffect, useMemo, useState } from 'react';
import { PublisherPlate as PlaqueEditeur } from '../../components/AccessFace';
import { Icon as Icone } from '../../components/Icon';
import { PRODUCT_NAME } from '../../data/identity';
import { newSalt as tirerSel } from '../../data/secrets';
import { libelleAppareil } from '../protocol';
import { clientLan, ecrireJeton, type ClientLan } from './client';
import { deriverHashes, memoDerivations, prechaufferDerivation, type Deriver } from './derivation';
import {
  chiffresSeuls,
  type Connexion,
  demandesAnticipees,
  infoInvitation,
  lireConnexion,
  lireRejoindre,
  lireSel,
  MSG_PREMIER_ACCES_DETECTE,
  personnalisationManquante,
  planConnexion,
  type SaisieConnexion,
  verifierApresSel,
  verifierAvantSel,
  verifierCode,
} from './joinLogic';
import './join.css';

export interface ProprietesRejoindre {
  /** The organisation's name found by the detection; empty when none. */
  structureNom: string;
  /** The page address's `invite` member. */
  invite: string;
  /** A message to show at once (why the previous session ended). */
  messageInitial?: string;
  onConnecte: (c: Connexion) => void;
  /** Tests give their own server and a cheaper derivation. */
  client?: ClientLan;
  deriver?: Deriver;
}

type Onglet = 'code' | 'connexion';

const SAISIE_VIDE: SaisieConnexion = {
  identifiant: '',
  motDePasse: '',
  pin: '',
  nouveauMotDePasse: '',
  confirmationMotDePasse: '',
  nouveauPin: '',
  confirmationPin: '',
};

export function EcranRejoindre({
  structureNom,
  invite,
  messageInitial = '',
  onConnecte,
  client: donne,
  deriver,
}: ProprietesRejoindre) {
  const [client] = useState(() => donne ?? clientLan());
  const [onglet, setOnglet] = useState<Onglet>('code');
  const [code, setCode] = useState(() => chiffresSeuls(invite));
  const [codeVerifie, setCodeVerifie] = useState('');
  const [nom, setNom] = useState('');
  const [sel, setSel] = useState<string | null>(null);
  const [aMotDePasse, setAMotDePasse] = useState(true);
  const [premierAcces, setPremierAcces] = useState(false);
  const [saisie, setSaisie] = useState<SaisieConnexion>(SAISIE_VIDE);
  const [info, setInfo] = useState('');
  const [erreur, setErreur] = useState(messageInitial);
  const [enCours, setEnCours] = useState(false);
  const [avancement, setAvancement] = useState('');

  // The new salt of a first access is drawn once; the hashes of what is typed
  // are derived while the user types, so that sending finds them ready.
  const [nouveauSel] = useState(() => tirerSel());
  const calcul = useMemo(() => memoDerivations(deriver ?? deriverHashes), [deriver]);
  // Only where workers take the work: deriving on the page would make typing stutter.
  const anticiper = deriver === undefined && typeof Worker === 'function';
  useEffect(() => prechaufferDerivation(), []);
  useEffect(() => () => calcul.oublier(), [calcul]);
  useEffect(() => {
    if (!anticiper || enCours) return undefined;
    const t = setTimeout(
      () => calcul.precalculer(demandesAnticipees(saisie, { sel, aMotDePasse, premierAcces, nouveauSel })),
      400,
    );
    return () => clearTimeout(t);
  }, [anticiper, enCours, calcul, saisie, sel, aMotDePasse, premierAcces, nouveauSel]);

  const deviceLabel = () => libelleAppareil(typeof navigator === 'undefined' ? '' : navigator.userAgent);
  /** A masked field: the current password, a new one, or a six-digit PIN (digits only). */
  const champMasque = (
    cle: Exclude<keyof SaisieConnexion, 'identifiant'>,
    id: string,
    libelle: string,
    sorte: 'mot-de-passe' | 'nouveau-mot-de-passe' | 'pin',
    placeholder?: string,
  ) => {
    const pin = sorte === 'pin';
    return (
      <div className="kovari-champ">
        <label htmlFor={id}>{libelle}</label>
        <input
          id={id}
          type="password"
          inputMode={pin ? 'numeric' : undefined}
          autoComplete={pin ? 'off' : sorte === 'mot-de-passe' ? 'current-password' : 'new-password'}
          maxLength={pin ? 6 : undefined}
          placeholder={placeholder}
          value={saisie[cle]}
          onChange={(e) => {
            const valeur = pin ? chiffresSeuls(e.target.value) : e.target.value;
            setSaisie((s) => ({ ...s, [cle]: valeur }));
          }}
        />
      </div>
    );
  };

  const connexionDirecte = () => {
    setOnglet('connexion');
    setSel(null);
    setCodeVerifie('');
    setCode('');
    setPremierAcces(false);
    setAMotDePasse(true);
    setErreur('');
  };

  const validerCode = async (e: React.FormEvent) => {
    e.preventDefault();
    if (enCours) return;
    setErreur('');
    setInfo('');
    const refus = verifierCode(code);
    if (refus) {
      setErreur(refus);
      return;
    }
    setEnCours(true);
    const r = lireRejoindre(await client.rejoindre(code.trim(), deviceLabel()));
    setEnCours(false);
    if (!r.ok) {
      setErreur(r.erreur);
      return;
    }
    const i = r.invitation;
    setSaisie((s) => ({ ...s, identifiant: i.identifiant }));
    setNom(i.nom);
    setSel(i.sel);
    setAMotDePasse(i.aMotDePasse);
    setPremierAcces(i.premierAcces);
    setCodeVerifie(code.trim());
    setInfo(infoInvitation(i));
    setOnglet('connexion');
  };

  const seConnecter = async (e: React.FormEvent) => {
    e.preventDefault();
    if (enCours) return;
    setErreur('');
    const avant = verifierAvantSel(saisie);
    if (avant) {
      setErreur(avant);
      return;
    }
    setEnCours(true);
    try {
      let contexte = { sel: sel ?? '', aMotDePasse, premierAcces };
      if (sel === null) {
        const lu = lireSel(await client.sel(saisie.identifiant.trim().toLowerCase()));
        if (!lu.ok) {
          setErreur(lu.erreur);
          return;
        }
        contexte = { sel: lu.sel, aMotDePasse: lu.aMotDePasse, premierAcces: lu.premierAcces };
        setSel(lu.sel);
        setAMotDePasse(lu.aMotDePasse);
        setPremierAcces(lu.premierAcces);
        if (personnalisationManquante(saisie, lu.premierAcces)) {
          setErreur(MSG_PREMIER_ACCES_DETECTE);
          return;
        }
      }
      const apres = verifierApresSel(saisie, contexte.aMotDePasse, contexte.premierAcces);
      if (apres) {
        setErreur(apres);
        return;
      }
      const plan = planConnexion(saisie, {
        sel: contexte.sel,
        aMotDePasse: contexte.aMotDePasse,
        premierAcces: contexte.premierAcces,
        codeInvite: codeVerifie,
        deviceLabel: deviceLabel(),
        nouveauSel: () => nouveauSel,
      });
      const total = plan.demandes.length;
      setAvancement(texteAvancement(0, total));
      const hashes = await calcul.deriver(plan.demandes, (faits) => setAvancement(texteAvancement(faits, total)));
      setAvancement("Connexion à l'appareil maître...");
      const r = lireConnexion(await client.connexion(plan.corps(hashes)));
      if (!r.ok) {
        setErreur(r.erreur);
        return;
      }
      ecrireJeton(r.connexion.token);
      onConnecte(r.connexion);
    } catch (error) {
      setErreur(error instanceof Error ? error.message : String(error));
    } finally {
      setEnCours(false);
      setAvancement('');
    }
  };

  const titre = onglet === 'code' ? "Rejoindre l'équipe" : 'Connexion collaborateur';
  return (
    <div className="kovari-rejoindre">
      <div className="kovari-rejoindre-tete">
        <div className="kovari-rejoindre-images" aria-hidden="true">
          <img className="kovari-rejoindre-icone" src="./favicon.svg" alt="" />
          <PlaqueEditeur className="kovari-plaque-marque" />
        </div>
        <h1 className="kovari-rejoindre-titre">{titre}</h1>
        <p className="kovari-rejoindre-sous-titre">
          {PRODUCT_NAME} · {structureNom || "Réseau Wi-Fi local de l'équipe"}
        </p>
      </div>
      <div className="kovari-rejoindre-onglets" role="tablist">
        <button
          type="button"
          role="tab"
          aria-selected={onglet === 'code'}
          className={`kovari-bouton${onglet === 'code' ? ' kovari-bouton-primaire' : ''}`}
          onClick={() => setOnglet('code')}
        >
          <Icone nom="equipe" taille={16} />
          Code d'invitation (15 min)
        </button>
        <button
          type="button"
          role="tab"
          aria-selected={onglet === 'connexion'}
          className={`kovari-bouton${onglet === 'connexion' ? ' kovari-bouton-primaire' : ''}`}
          onClick={connexionDirecte}
        >
          <Icone nom="cadenas" taille={16} />
          Connexion directe
        </button>
      </div>
      {info && <p className="kovari-rejoindre-info">{info}</p>}
      {erreur && (
        <p className="kovari-alerte" role="alert">
          {erreur}
        </p>
      )}

      {onglet === 'code' ? (
        <form className="kovari-formulaire" onSubmit={validerCode} noValidate>
          <p className="kovari-rejoindre-texte">
            Saisissez le code d'invitation à 6 chiffres (valable 15 minutes) communiqué par le Propriétaire de
            l'appareil maître.
          </p>
          <div className="kovari-champ">
            <label htmlFor="rejoindre-code">Code d'invitation à 6 chiffres *</label>
            <input
              id="rejoindre-code"
              inputMode="numeric"
              autoComplete="one-time-code"
              maxLength={6}
              placeholder="000000"
              value={code}
              onChange={(e) => setCode(chiffresSeuls(e.target.value))}
            />
          </div>
          <button type="submit" className="kovari-bouton kovari-bouton-primaire kovari-bouton-large" disabled={enCours}>
            {enCours ? 'Vérification en cours...' : "Valider le code d'invitation"}
          </button>
        </form>
      ) : (
        <form className="kovari-formulaire" onSubmit={seConnecter} noValidate>
          {nom && (
            <p className="kovari-rejoindre-texte">
              Collaborateur : <strong>{nom}</strong>
            </p>
          )}
          <div className="kovari-champ">
            <label htmlFor="rejoindre-identifiant">Identifiant collaborateur *</label>
            <input
              id="rejoindre-identifiant"
              autoComplete="username"
              autoCapitalize="none"
              readOnly={codeVerifie !== ''}
              value={saisie.identifiant}
              onChange={(e) => {
                setSaisie((s) => ({ ...s, identifiant: e.target.value }));
                setSel(null);
              }}
            />
          </div>
          {aMotDePasse &&
            champMasque(
              'motDePasse',
              'rejoindre-mdp',
              premierAcces ? 'Mot de passe initial (remis par le Propriétaire) *' : 'Mot de passe personnel *',
              'mot-de-passe',
            )}
          {champMasque(
            'pin',
            'rejoindre-pin',
            premierAcces ? 'Code PIN initial à 6 chiffres *' : 'Code PIN personnel à 6 chiffres *',
            'pin',
            '••••••',
          )}
          {premierAcces && (
            <fieldset className="kovari-rejoindre-premier">
              <legend>Premier accès — Personnalisation obligatoire</legend>
              {champMasque(
                'nouveauMotDePasse',
                'rejoindre-nouveau-mdp',
                'Nouveau mot de passe personnel (6+ car.) *',
                'nouveau-mot-de-passe',
              )}
              {champMasque(
                'confirmationMotDePasse',
                'rejoindre-confirmation-mdp',
                'Confirmer le nouveau mot de passe *',
                'nouveau-mot-de-passe',
              )}
              {champMasque('nouveauPin', 'rejoindre-nouveau-pin', 'Nouveau PIN (6 chiffres) *', 'pin')}
              {champMasque('confirmationPin', 'rejoindre-confirmation-pin', 'Confirmer le nouveau PIN *', 'pin')}
            </fieldset>
          )}
          <button type="submit" className="kovari-bouton kovari-bouton-primaire kovari-bouton-large" disabled={enCours}>
            <Icone nom="cadenas" taille={16} />
            {enCours
              ? 'Authentification sécurisée...'
              : premierAcces
                ? "Enregistrer mes accès et ouvrir l'application"
                : "Se connecter à l'équipe"}
          </button>
          {avancement && (
            <p className="kovari-rejoindre-avancement" aria-live="polite">
              {avancement}
            </p>
          )}
        </form>
      )}
    </div>
  );
}

function texteAvancement(faits: number, total: number): string {
  return `Calcul sécurisé de vos accès sur cet appareil : ${faits}/${total} empreinte${total > 1 ? 's' : ''} prête${faits > 1 ? 's' : ''}...`;
}
