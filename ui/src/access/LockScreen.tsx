// The PIN lock screen: any active account of the device unlocks with its PIN.
import { useLayoutEffect, useRef, useState } from 'react';
import { Brand } from '../components/AccessFace';
import { Icon } from '../components/Icon';
import { fitElement } from '../components/titleFit';
import { type Account, hashSecret } from './credentials';
import {
  offeredAccounts,
  filterPin,
  initialIdentifier,
  accountLabel,
  MSG_WRONG_PIN,
  DEFAULT_SUBTITLE,
  tryUnlock,
  pinStateText,
} from './lock';
import { LabelledField } from '../components/LabelledField';

export function LockScreen({
  comptes,
  raison,
  onDeverrouille,
  hacher = hashSecret,
}: {
  comptes: readonly Account[];
  raison: string;
  onDeverrouille: (compte: Account) => void;
  /** The secret hash; tests may pass a cheaper derivation. */
  hacher?: (secret: string, selHex: string) => Promise<string>;
}) {
  const actifs = offeredAccounts(comptes);
  const enListe = actifs.length > 1;
  // What the user chose or typed; until then (or once a chosen account leaves
  // the list) the field shows the first account of the list as it is now.
  const [choix, setChoix] = useState<string | null>(null);
  const identifiant =
    choix === null || (enListe && !actifs.some((c) => c.identifiant === choix)) ? initialIdentifier(comptes) : choix;
  const choisir = (valeur: string) => {
    setChoix(valeur);
    setMessage('');
  };
  const [pin, setPin] = useState('');
  const [message, setMessage] = useState('');
  const [verification, setVerification] = useState(false);
  const titre = useRef<HTMLHeadingElement>(null);
  const champPin = useRef<HTMLInputElement>(null);

  useLayoutEffect(() => {
    const el = titre.current;
    if (!el) return undefined;
    const fit = () => fitElement(el, 14, 20);
    fit();
    window.addEventListener('resize', fit);
    return () => window.removeEventListener('resize', fit);
  }, []);

  const soumettre = async (e: React.FormEvent) => {
    e.preventDefault();
    if (verification) return;
    setVerification(true);
    try {
      const r = await tryUnlock(identifiant, pin, comptes, hacher);
      if (r.ok) {
        onDeverrouille(r.compte);
        return;
      }
      setMessage(r.message);
      if (r.message === MSG_WRONG_PIN) {
        setPin('');
        champPin.current?.focus();
      }
    } catch (error) {
      setMessage(error instanceof Error ? error.message : String(error));
    }
    setVerification(false);
  };

  const n = pin.length;
  return (
    <div className="kovari-carte-acces">
      <Brand titleRef={titre} subtitle={raison || DEFAULT_SUBTITLE} />
      <form className="kovari-formulaire" onSubmit={soumettre} noValidate>
        <LabelledField id="verrou-compte" label="Compte" required>
          {enListe ? (
            <select value={identifiant} onChange={(e) => choisir(e.target.value)}>
              {actifs.map((c) => (
                <option key={c.id} value={c.identifiant}>
                  {accountLabel(c)}
                </option>
              ))}
            </select>
          ) : (
            <input
              autoComplete="username"
              autoCapitalize="none"
              value={identifiant}
              onChange={(e) => choisir(e.target.value)}
            />
          )}
        </LabelledField>
        <div className="kovari-champ">
          <label htmlFor="verrou-pin">Code PIN (6 chiffres) *</label>
          <input
            id="verrou-pin"
            ref={champPin}
            type="password"
            inputMode="numeric"
            autoComplete="current-password"
            className="kovari-saisie-pin"
            placeholder="••••••"
            autoFocus
            value={pin}
            onChange={(e) => {
              setPin(filterPin(e.target.value));
              setMessage('');
            }}
          />
          <div className="kovari-pin-points" aria-hidden="true">
            {[0, 1, 2, 3, 4, 5].map((i) => (
              <span key={i} className={`kovari-pin-point${i < n ? ' kovari-plein' : ''}`} />
            ))}
          </div>
          <p className="kovari-pin-etat" aria-live="polite">
            {pinStateText(pin, verification)}
          </p>
        </div>
        {message && (
          <p className="kovari-alerte" role="alert">
            {message}
          </p>
        )}
        <button
          type="submit"
          className="kovari-bouton kovari-bouton-primaire kovari-bouton-large"
          disabled={verification}
        >
          <Icon name="cadenas" size={16} />
          {verification ? 'Vérification...' : "Déverrouiller l'application"}
        </button>
      </form>
    </div>
  );
}
