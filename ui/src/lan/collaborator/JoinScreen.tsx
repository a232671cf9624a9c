// The collaborator's join screen: check the six-digit invitation code, then
// log in with identifier, PIN and password (and on a first access replace the
// initial ones). Only hashes leave the device.
import { useEffect, useMemo, useState } from 'react';
import { PublisherPlate } from '../../components/AccessFace';
import { Icon } from '../../components/Icon';
import { PRODUCT_NAME } from '../../data/identity';
import { newSalt as drawSalt } from '../../data/secrets';
import { LabelledField } from '../../components/LabelledField';
import { deviceLabelOf } from '../protocol';
import { lanClient, writeToken, type LanClient } from './client';
import { deriveHashes, derivationMemo, warmUpDerivation, type Derive } from './derivation';
import {
  digitsOnly,
  type SignIn,
  anticipatedRequests,
  invitationInfo,
  readSignIn,
  readJoin,
  readSalt,
  FIRST_ACCESS_DETECTED_MESSAGE,
  missingCustomisation,
  signInPlan,
  type SignInInput,
  verifyAfterSalt,
  verifyBeforeSalt,
  verifyCode,
} from './joinLogic';
import './join.css';

export interface JoinScreenProps {
  /** The organisation's name found by the detection; empty when none. */
  organisationName: string;
  /** The page address's `invite` member. */
  invite: string;
  /** A message to show at once (why the previous session ended). */
  initialMessage?: string;
  onSignedIn: (c: SignIn) => void;
  /** Tests give their own server and a cheaper derivation. */
  client?: LanClient;
  derive?: Derive;
}

type Tab = 'code' | 'signIn';

const EMPTY_INPUT: SignInInput = {
  identifiant: '',
  motDePasse: '',
  pin: '',
  nouveauMotDePasse: '',
  confirmationMotDePasse: '',
  nouveauPin: '',
  confirmationPin: '',
};

export function JoinScreen({
  organisationName,
  invite: invitation,
  initialMessage = '',
  onSignedIn,
  client: given,
  derive,
}: JoinScreenProps) {
  const [client] = useState(() => given ?? lanClient());
  const [tab, setTab] = useState<Tab>('code');
  const [code, setCode] = useState(() => digitsOnly(invitation));
  const [codeChecked, setCodeChecked] = useState('');
  const [name, setName] = useState('');
  const [salt, setSalt] = useState<string | null>(null);
  const [hasPassword, setHasPassword] = useState(true);
  const [firstAccess, setFirstAccess] = useState(false);
  const [typed, setInput] = useState<SignInInput>(EMPTY_INPUT);
  const [info, setInfo] = useState('');
  const [errorText, setError] = useState(initialMessage);
  const [busy, setBusy] = useState(false);
  const [progress, setProgress] = useState('');

  // The new salt of a first access is drawn once; the hashes of what is typed
  // are derived while the user types, so that sending finds them ready.
  const [newSalt] = useState(() => drawSalt());
  const derivation = useMemo(() => derivationMemo(derive ?? deriveHashes), [derive]);
  // Only where workers take the work: deriving on the page would make typing stutter.
  const anticipate = derive === undefined && typeof Worker === 'function';
  useEffect(() => warmUpDerivation(), []);
  useEffect(() => () => derivation.forget(), [derivation]);
  useEffect(() => {
    if (!anticipate || busy) return undefined;
    const t = setTimeout(
      () =>
        derivation.precompute(
          anticipatedRequests(typed, {
            sel: salt,
            aMotDePasse: hasPassword,
            premierAcces: firstAccess,
            nouveauSel: newSalt,
          }),
        ),
      400,
    );
    return () => clearTimeout(t);
  }, [anticipate, busy, derivation, typed, salt, hasPassword, firstAccess, newSalt]);

  const deviceLabel = () => deviceLabelOf(typeof navigator === 'undefined' ? '' : navigator.userAgent);
  /** A masked field: the current password, a new one, or a six-digit PIN (digits only). */
  const maskedField = (
    key: Exclude<keyof SignInInput, 'identifiant'>,
    id: string,
    labelText: string,
    kind: 'password' | 'newPassword' | 'pin',
    placeholder?: string,
  ) => {
    const pin = kind === 'pin';
    return (
      <LabelledField id={id} label={labelText}>
        <input
          type="password"
          inputMode={pin ? 'numeric' : undefined}
          autoComplete={pin ? 'off' : kind === 'password' ? 'current-password' : 'new-password'}
          maxLength={pin ? 6 : undefined}
          placeholder={placeholder}
          value={typed[key]}
          onChange={(e) => {
            const value = pin ? digitsOnly(e.target.value) : e.target.value;
            setInput((s) => ({ ...s, [key]: value }));
          }}
        />
      </LabelledField>
    );
  };

  const directSignIn = () => {
    setTab('signIn');
    setSalt(null);
    setCodeChecked('');
    setCode('');
    setFirstAccess(false);
    setHasPassword(true);
    setError('');
  };

  const checkCode = async (e: React.FormEvent) => {
    e.preventDefault();
    if (busy) return;
    setError('');
    setInfo('');
    const refusal = verifyCode(code);
    if (refusal) {
      setError(refusal);
      return;
    }
    setBusy(true);
    const r = readJoin(await client.rejoindre(code.trim(), deviceLabel()));
    setBusy(false);
    if (!r.ok) {
      setError(r.erreur);
      return;
    }
    const i = r.invitation;
    setInput((s) => ({ ...s, identifiant: i.identifiant }));
    setName(i.nom);
    setSalt(i.sel);
    setHasPassword(i.aMotDePasse);
    setFirstAccess(i.premierAcces);
    setCodeChecked(code.trim());
    setInfo(invitationInfo(i));
    setTab('signIn');
  };

  const signIn = async (e: React.FormEvent) => {
    e.preventDefault();
    if (busy) return;
    setError('');
    const before = verifyBeforeSalt(typed);
    if (before) {
      setError(before);
      return;
    }
    setBusy(true);
    try {
      let context = { sel: salt ?? '', aMotDePasse: hasPassword, premierAcces: firstAccess };
      if (salt === null) {
        const read = readSalt(await client.sel(typed.identifiant.trim().toLowerCase()));
        if (!read.ok) {
          setError(read.erreur);
          return;
        }
        context = { sel: read.sel, aMotDePasse: read.aMotDePasse, premierAcces: read.premierAcces };
        setSalt(read.sel);
        setHasPassword(read.aMotDePasse);
        setFirstAccess(read.premierAcces);
        if (missingCustomisation(typed, read.premierAcces)) {
          setError(FIRST_ACCESS_DETECTED_MESSAGE);
          return;
        }
      }
      const after = verifyAfterSalt(typed, context.aMotDePasse, context.premierAcces);
      if (after) {
        setError(after);
        return;
      }
      const plan = signInPlan(typed, {
        sel: context.sel,
        aMotDePasse: context.aMotDePasse,
        premierAcces: context.premierAcces,
        codeInvite: codeChecked,
        deviceLabel: deviceLabel(),
        nouveauSel: () => newSalt,
      });
      const total = plan.demandes.length;
      setProgress(progressText(0, total));
      const hashes = await derivation.derive(plan.demandes, (done) => setProgress(progressText(done, total)));
      setProgress("Connexion à l'appareil maître...");
      const r = readSignIn(await client.connexion(plan.corps(hashes)));
      if (!r.ok) {
        setError(r.erreur);
        return;
      }
      writeToken(r.connexion.token);
      onSignedIn(r.connexion);
    } catch (error) {
      setError(error instanceof Error ? error.message : String(error));
    } finally {
      setBusy(false);
      setProgress('');
    }
  };

  const title = tab === 'code' ? "Rejoindre l'équipe" : 'Connexion collaborateur';
  return (
    <div className="kovari-rejoindre">
      <div className="kovari-rejoindre-tete">
        <div className="kovari-rejoindre-images" aria-hidden="true">
          <img className="kovari-rejoindre-icone" src="./favicon.svg" alt="" />
          <PublisherPlate className="kovari-plaque-marque" />
        </div>
        <h1 className="kovari-rejoindre-titre">{title}</h1>
        <p className="kovari-rejoindre-sous-titre">
          {PRODUCT_NAME} · {organisationName || "Réseau Wi-Fi local de l'équipe"}
        </p>
      </div>
      <div className="kovari-rejoindre-onglets" role="tablist">
        <button
          type="button"
          role="tab"
          aria-selected={tab === 'code'}
          className={`kovari-bouton${tab === 'code' ? ' kovari-bouton-primaire' : ''}`}
          onClick={() => setTab('code')}
        >
          <Icon name="equipe" size={16} />
          Code d'invitation (15 min)
        </button>
        <button
          type="button"
          role="tab"
          aria-selected={tab === 'signIn'}
          className={`kovari-bouton${tab === 'signIn' ? ' kovari-bouton-primaire' : ''}`}
          onClick={directSignIn}
        >
          <Icon name="cadenas" size={16} />
          Connexion directe
        </button>
      </div>
      {info && <p className="kovari-rejoindre-info">{info}</p>}
      {errorText && (
        <p className="kovari-alerte" role="alert">
          {errorText}
        </p>
      )}

      {tab === 'code' ? (
        <form className="kovari-formulaire" onSubmit={checkCode} noValidate>
          <p className="kovari-rejoindre-texte">
            Saisissez le code d'invitation à 6 chiffres (valable 15 minutes) communiqué par le Propriétaire de
            l'appareil maître.
          </p>
          <LabelledField id="rejoindre-code" label="Code d'invitation à 6 chiffres" required>
            <input
              inputMode="numeric"
              autoComplete="one-time-code"
              maxLength={6}
              placeholder="000000"
              value={code}
              onChange={(e) => setCode(digitsOnly(e.target.value))}
            />
          </LabelledField>
          <button type="submit" className="kovari-bouton kovari-bouton-primaire kovari-bouton-large" disabled={busy}>
            {busy ? 'Vérification en cours...' : "Valider le code d'invitation"}
          </button>
        </form>
      ) : (
        <form className="kovari-formulaire" onSubmit={signIn} noValidate>
          {name && (
            <p className="kovari-rejoindre-texte">
              Collaborateur : <strong>{name}</strong>
            </p>
          )}
          <LabelledField id="rejoindre-identifiant" label="Identifiant collaborateur" required>
            <input
              autoComplete="username"
              autoCapitalize="none"
              readOnly={codeChecked !== ''}
              value={typed.identifiant}
              onChange={(e) => {
                setInput((s) => ({ ...s, identifiant: e.target.value }));
                setSalt(null);
              }}
            />
          </LabelledField>
          {hasPassword &&
            maskedField(
              'motDePasse',
              'rejoindre-mdp',
              firstAccess ? 'Mot de passe initial (remis par le Propriétaire) *' : 'Mot de passe personnel *',
              'password',
            )}
          {maskedField(
            'pin',
            'rejoindre-pin',
            firstAccess ? 'Code PIN initial à 6 chiffres *' : 'Code PIN personnel à 6 chiffres *',
            'pin',
            '••••••',
          )}
          {firstAccess && (
            <fieldset className="kovari-rejoindre-premier">
              <legend>Premier accès — Personnalisation obligatoire</legend>
              {maskedField(
                'nouveauMotDePasse',
                'rejoindre-nouveau-mdp',
                'Nouveau mot de passe personnel (6+ car.) *',
                'newPassword',
              )}
              {maskedField(
                'confirmationMotDePasse',
                'rejoindre-confirmation-mdp',
                'Confirmer le nouveau mot de passe *',
                'newPassword',
              )}
              {maskedField('nouveauPin', 'rejoindre-nouveau-pin', 'Nouveau PIN (6 chiffres) *', 'pin')}
              {maskedField('confirmationPin', 'rejoindre-confirmation-pin', 'Confirmer le nouveau PIN *', 'pin')}
            </fieldset>
          )}
          <button type="submit" className="kovari-bouton kovari-bouton-primaire kovari-bouton-large" disabled={busy}>
            <Icon name="cadenas" size={16} />
            {busy
              ? 'Authentification sécurisée...'
              : firstAccess
                ? "Enregistrer mes accès et ouvrir l'application"
                : "Se connecter à l'équipe"}
          </button>
          {progress && (
            <p className="kovari-rejoindre-avancement" aria-live="polite">
              {progress}
            </p>
          )}
        </form>
      )}
    </div>
  );
}

function progressText(done: number, total: number): string {
  return `Calcul sécurisé de vos accès sur cet appareil : ${done}/${total} empreinte${total > 1 ? 's' : ''} prête${done > 1 ? 's' : ''}...`;
}
