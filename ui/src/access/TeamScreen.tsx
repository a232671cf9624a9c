// The team screen (owner only): the LAN sharing card, the collaborator form,
// the invitation block with its link, QR code and message, checking a code by
// hand, and the accounts table. Every outcome goes to the screen's notice.
import { useMemo, useState, type ReactNode } from 'react';
import type { Account } from '../data/db';
import { openExternalLink } from '../host/saveFile';
import { copyText } from '../host/clipboard';
import { Notice } from '../components/Dialogs';
import { Icon } from '../components/Icon';
import { PRODUCT_NAME } from '../data/identity';
import { qrImage } from '../components/qr';
import { roleLabel, COLLABORATOR_ROLES } from '../data/roles';
import { invitationLink, whatsAppLink, TEAM_MESSAGES, invitationMessage, type Invitation } from './team';
import { author, toggleAccess, createCollaborator, inviteCollaborator, validateInvitationCode } from './teamStore';
import type { Team } from './useTeam';
import { LabelledField } from '../components/LabelledField';
import './TeamScreen.css';
import { errorMessage } from '../data/values';

/** Side for which the QR image is drawn; it is shown at 176 px. */
const QR_SIDE = 200;

/** What happened, for the LAN sharing to push a fresh snapshot (and exchange at once after an access change). */
export type TeamChange = 'compte' | 'invitation' | 'acces';

export interface TeamScreenProps {
  compte: Account;
  comptes: readonly Account[];
  rechargerComptes: () => Promise<void>;
  equipe: Team;
  /** The screen's one notice (packet and conflict messages land there too). */
  avis: string;
  setAvis: (texte: string) => void;
  /** The LAN server's base address while it runs with one. */
  urlBaseServeur?: string;
  apresChangement?: (quoi: TeamChange) => void;
  /** The LAN server's badge and start/stop button, above the notice. */
  partageLan?: ReactNode;
  /** The LAN server's connected devices, below the notice. */
  partageLanSuite?: ReactNode;
  /** The sync packet buttons. */
  paquets?: ReactNode;
}

/** The address the page itself is served from, without a trailing "/". */
export function pageAddress(href: string = globalThis.location?.href ?? ''): string {
  try {
    const url = new URL('.', href);
    return url.href.replace(/\/+$/, '');
  } catch {
    return '';
  }
}

const digitsOnly = (v: string) => v.replace(/\D/g, '').slice(0, 6);

export function TeamScreen({
  compte,
  comptes,
  rechargerComptes,
  equipe,
  avis: texteAvis,
  setAvis,
  urlBaseServeur,
  apresChangement,
  partageLan,
  partageLanSuite,
  paquets,
}: TeamScreenProps) {
  const { etat, modifier } = equipe;
  const [nomComplet, setNomComplet] = useState('');
  const [identifiant, setIdentifiant] = useState('');
  const [motDePasse, setMotDePasse] = useState('');
  const [pin, setPin] = useState('');
  const [code, setCode] = useState('');
  const [occupe, setOccupe] = useState(false);

  const utilisateur = author(compte);
  const base = urlBaseServeur || pageAddress();
  const notice = setAvis;

  const agir = async (travail: () => Promise<void>) => {
    setOccupe(true);
    try {
      await travail();
    } catch (e) {
      notice(errorMessage(e));
    } finally {
      setOccupe(false);
    }
  };

  const create = () =>
    agir(async () => {
      const r = await createCollaborator(
        { nomComplet, identifiant, motDePasse, pin, role: etat.role, telephone: etat.telephone },
        { utilisateur, base },
      );
      if (!r.ok) return notice(r.message);
      modifier({ invitations: r.invitations, affichee: r.invitation });
      notice(r.message);
      setNomComplet('');
      setIdentifiant('');
      setMotDePasse('');
      setPin('');
      await rechargerComptes();
      apresChangement?.('compte');
    });

  const inviter = (c: Account) =>
    agir(async () => {
      const r = await inviteCollaborator(c.id, { utilisateur, base });
      if (!r.ok) return notice(r.message);
      modifier({ invitations: r.invitations, affichee: r.invitation });
      notice(r.message);
      apresChangement?.('invitation');
    });

  const basculer = (c: Account) =>
    agir(async () => {
      const r = await toggleAccess(c.id, utilisateur);
      if (!r.ok) return notice(r.message);
      await rechargerComptes();
      notice(r.message);
      apresChangement?.('acces');
    });

  const verifierCode = () =>
    agir(async () => {
      const r = await validateInvitationCode(code);
      if (!r.ok) return notice(r.message);
      modifier({ invitations: r.invitations });
      notice(r.message);
      setCode('');
      apresChangement?.('invitation');
    });

  return (
    <section className="kovari-ecran kovari-equipe">
      <div className="kovari-carte">
        <h3 className="kovari-section-titre">Partage Wi-Fi local multi-appareils</h3>
        <p className="kovari-texte-discret">
          Transformez cet appareil maître en serveur Wi-Fi local (zéro cloud). Vos collaborateurs se connectent via leur
          navigateur ou QR Code sur le même réseau Wi-Fi.
        </p>
        {partageLan}
        <Notice text={texteAvis} onClose={() => notice('')} />
        {partageLanSuite}
      </div>

      <div className="kovari-carte">
        <h3 className="kovari-section-titre">Créer un collaborateur & générer son invitation (15 min)</h3>
        <form
          className="kovari-grille-champs"
          onSubmit={(e) => {
            e.preventDefault();
            void create();
          }}
        >
          <LabelledField id="equipe-nom" label="Nom complet" required>
            <input value={nomComplet} autoComplete="off" onChange={(e) => setNomComplet(e.target.value)} />
          </LabelledField>
          <LabelledField id="equipe-identifiant" label="Identifiant" required>
            <input
              value={identifiant}
              autoComplete="off"
              autoCapitalize="none"
              spellCheck={false}
              onChange={(e) => setIdentifiant(e.target.value)}
            />
          </LabelledField>
          <LabelledField id="equipe-mdp" label="Mot de passe" required>
            <input
              type="password"
              placeholder="6 caractères min."
              autoComplete="new-password"
              value={motDePasse}
              onChange={(e) => setMotDePasse(e.target.value)}
            />
          </LabelledField>
          <LabelledField id="equipe-pin" label="PIN (6 chiffres)" required>
            <input
              type="password"
              inputMode="numeric"
              maxLength={6}
              autoComplete="new-password"
              value={pin}
              onChange={(e) => setPin(digitsOnly(e.target.value))}
            />
          </LabelledField>
          <LabelledField id="equipe-role" label="Rôle">
            <select value={etat.role} onChange={(e) => modifier({ role: e.target.value })}>
              {COLLABORATOR_ROLES.map((r) => (
                <option key={r.role} value={r.role}>
                  {r.libelle}
                </option>
              ))}
            </select>
          </LabelledField>
          <LabelledField id="equipe-whatsapp" label="N° WhatsApp">
            <input
              type="tel"
              inputMode="tel"
              value={etat.telephone}
              onChange={(e) => modifier({ telephone: e.target.value })}
            />
          </LabelledField>
          <LabelledField id="equipe-wifi" label="Nom Wi-Fi">
            <input value={etat.wifi} onChange={(e) => modifier({ wifi: e.target.value })} />
          </LabelledField>
          <div className="kovari-champ-large kovari-rangee-boutons">
            <button type="submit" className="kovari-bouton kovari-bouton-primaire" disabled={occupe} aria-busy={occupe}>
              <Icon name="ajouter" size={16} />
              Créer collaborateur & invitation 15 min
            </button>
          </div>
        </form>

        {etat.affichee && (
          <InvitationBlock
            invitation={etat.affichee}
            urlBaseServeur={urlBaseServeur}
            wifi={etat.wifi}
            proprietaire={compte.nom_complet}
            avis={notice}
          />
        )}

        <form
          className="kovari-equipe-verification"
          onSubmit={(e) => {
            e.preventDefault();
            void verifierCode();
          }}
        >
          <h4 className="kovari-equipe-sous-titre">Vérifier un code d'invitation (15 minutes)</h4>
          <div className="kovari-rangee-boutons">
            <input
              className="kovari-equipe-code"
              aria-label="Code d'invitation à vérifier"
              inputMode="numeric"
              maxLength={6}
              placeholder="Code à 6 chiffres"
              value={code}
              onChange={(e) => setCode(digitsOnly(e.target.value))}
            />
            <button type="submit" className="kovari-bouton" disabled={occupe}>
              <Icon name="check" size={16} />
              Valider l'invitation
            </button>
          </div>
        </form>

        <AccountsTable comptes={comptes} occupe={occupe} inviter={inviter} basculer={basculer} />

        {paquets && <div className="kovari-rangee-boutons kovari-equipe-paquets">{paquets}</div>}
      </div>
    </section>
  );
}

function InvitationBlock({
  invitation,
  urlBaseServeur,
  wifi,
  proprietaire,
  avis,
}: {
  invitation: Invitation;
  urlBaseServeur?: string;
  wifi: string;
  proprietaire: string;
  avis: (texte: string) => void;
}) {
  // Once the LAN server runs, the block shows the link on its address; the stored list keeps its own.
  const lien = urlBaseServeur ? invitationLink(urlBaseServeur, invitation.code) : invitation.lien_local;
  const message = invitationMessage({
    produit: PRODUCT_NAME,
    invitation: { ...invitation, lien_local: lien },
    wifi,
    proprietaire,
  });
  const qr = useMemo(() => qrImage(lien, QR_SIDE), [lien]);

  const copier = async (texte: string, reussi: string) => {
    avis((await copyText(texte)) ? reussi : TEAM_MESSAGES.copieImpossible);
  };

  return (
    <div className="kovari-equipe-invitation" aria-label="Invitation">
      <div className="kovari-equipe-invitation-texte">
        <p>
          Code d'invitation 15 minutes :{' '}
          <code className="kovari-code kovari-equipe-code-invite">{invitation.code}</code>
        </p>
        <p className="kovari-equipe-lien">
          Lien exact : <code className="kovari-code">{lien}</code>
        </p>
        <pre className="kovari-equipe-message">{message}</pre>
        <div className="kovari-rangee-boutons">
          <button type="button" className="kovari-bouton" onClick={() => void copier(lien, TEAM_MESSAGES.lienCopie)}>
            <Icon name="copier" size={16} />
            Copier le lien
          </button>
          <button
            type="button"
            className="kovari-bouton"
            onClick={() => void copier(message, TEAM_MESSAGES.messageCopie)}
          >
            <Icon name="copier" size={16} />
            Copier l'invitation
          </button>
          <button
            type="button"
            className="kovari-bouton kovari-bouton-primaire"
            onClick={() => void openExternalLink(whatsAppLink(invitation.telephone_whatsapp, message))}
          >
            <Icon name="partage" size={16} />
            Envoyer sur WhatsApp
          </button>
        </div>
      </div>
      <figure className="kovari-equipe-qr">
        {qr ? (
          <img src={qr} width={176} height={176} alt={`QR Code invitation ${invitation.code}`} />
        ) : (
          <p className="kovari-texte-discret">{TEAM_MESSAGES.lienTropLong}</p>
        )}
        <figcaption>Scanner pour rejoindre</figcaption>
      </figure>
    </div>
  );
}

function Badge({ couleur, children }: { couleur: 'vert' | 'orange' | 'rouge'; children: ReactNode }) {
  return <span className={`kovari-badge kovari-equipe-badge-${couleur}`}>{children}</span>;
}

function AccountsTable({
  comptes,
  occupe,
  inviter,
  basculer,
}: {
  comptes: readonly Account[];
  occupe: boolean;
  inviter: (c: Account) => void;
  basculer: (c: Account) => void;
}) {
  return (
    <div className="kovari-table-conteneur kovari-empilable kovari-equipe-comptes">
      <table className="kovari-table">
        <thead>
          <tr>
            <th scope="col">Identifiant</th>
            <th scope="col">Nom</th>
            <th scope="col">Rôle</th>
            <th scope="col">Premier accès</th>
            <th scope="col">Statut</th>
            <th scope="col">Actions</th>
          </tr>
        </thead>
        <tbody>
          {comptes.map((c) => {
            const maitre = c.role === 'proprietaire';
            return (
              <tr key={c.id}>
                <td data-libelle="Identifiant">{c.identifiant}</td>
                <td data-libelle="Nom">{c.nom_complet}</td>
                <td data-libelle="Rôle">{roleLabel(c.role)}</td>
                <td data-libelle="Premier accès">
                  {maitre ? (
                    '—'
                  ) : c.premier_acces ? (
                    <Badge couleur="orange">À personnaliser</Badge>
                  ) : (
                    <Badge couleur="vert">Personnalisé</Badge>
                  )}
                </td>
                <td data-libelle="Statut">
                  {c.actif ? <Badge couleur="vert">Actif</Badge> : <Badge couleur="rouge">Révoqué</Badge>}
                </td>
                <td data-libelle="Actions">
                  {maitre ? (
                    'Maître'
                  ) : (
                    <span className="kovari-rangee-boutons kovari-equipe-actions">
                      {c.actif && (
                        <button type="button" className="kovari-bouton" disabled={occupe} onClick={() => inviter(c)}>
                          Inviter (15 min)
                        </button>
                      )}
                      <button
                        type="button"
                        className={c.actif ? 'kovari-bouton kovari-bouton-danger' : 'kovari-bouton'}
                        disabled={occupe}
                        onClick={() => basculer(c)}
                      >
                        {c.actif ? 'Révoquer' : 'Réactiver'}
                      </button>
                    </span>
                  )}
                </td>
              </tr>
            );
          })}
        </tbody>
      </table>
    </div>
  );
}
