// The LAN card's own parts on the team screen: the server's badge and its
// start/stop button, and, while it runs, the connected devices with revocation.
import { useState } from 'react';
import { Icon } from '../../components/Icon';
import { roleLabel } from '../../data/roles';
import { activityTime, LAN_TEXTS } from './status';
import type { OwnerLanSharing } from './useOwnerSharing';
import type { LanSession } from './status';
import './lan.css';
import { errorMessage } from '../../data/values';

export function SharingCommands({
  partage: sharing,
  avis: notice,
}: {
  partage: OwnerLanSharing;
  avis: (t: string) => void;
}) {
  const [busy, setBusy] = useState(false);
  const { actif: active, url_base } = sharing.status;
  const toggle = async () => {
    setBusy(true);
    try {
      notice(await sharing.toggle());
    } finally {
      setBusy(false);
    }
  };
  return (
    <div className="kovari-lan-commandes">
      <span className={`kovari-badge ${active ? 'kovari-lan-badge-actif' : 'kovari-lan-badge-arrete'}`}>
        {active ? LAN_TEXTS.badgeActif(url_base) : LAN_TEXTS.badgeArrete}
      </span>
      <button
        type="button"
        className={`kovari-bouton ${active ? 'kovari-bouton-danger' : 'kovari-bouton-primaire'}`}
        disabled={busy}
        aria-busy={busy}
        onClick={() => void toggle()}
      >
        <Icon name="equipe" size={16} />
        {active ? LAN_TEXTS.boutonArreter : LAN_TEXTS.boutonActiver}
      </button>
    </div>
  );
}

export function ConnectedDevices({
  partage: sharing,
  avis: notice,
}: {
  partage: OwnerLanSharing;
  avis: (t: string) => void;
}) {
  const [busy, setBusy] = useState(false);
  const { actif: active, sessions } = sharing.status;
  if (!active) return null;
  const revoke = async (s: LanSession) => {
    setBusy(true);
    try {
      notice(await sharing.revoke(s));
    } catch (e) {
      notice(errorMessage(e));
    } finally {
      setBusy(false);
    }
  };
  return (
    <div className="kovari-lan-appareils">
      <h4 className="kovari-lan-appareils-titre">{LAN_TEXTS.appareils(sessions.length)}</h4>
      {sessions.length === 0 ? (
        <p className="kovari-texte-discret">{LAN_TEXTS.aucunAppareil}</p>
      ) : (
        <div className="kovari-table-conteneur kovari-empilable">
          <table className="kovari-table">
            <thead>
              <tr>
                <th scope="col">Collaborateur</th>
                <th scope="col">Rôle</th>
                <th scope="col">Appareil</th>
                <th scope="col" className="kovari-lan-centre">
                  Dernière activité
                </th>
                <th scope="col" className="kovari-lan-centre">
                  Action
                </th>
              </tr>
            </thead>
            <tbody>
              {sessions.map((s) => (
                <tr key={s.token}>
                  <td data-libelle="Collaborateur">
                    {s.nom_complet} ({s.identifiant})
                  </td>
                  <td data-libelle="Rôle">{roleLabel(s.role)}</td>
                  <td data-libelle="Appareil">{s.device_label}</td>
                  <td data-libelle="Dernière activité" className="kovari-lan-centre">
                    {activityTime(s.derniere_activite_ms)}
                  </td>
                  <td data-libelle="Action" className="kovari-lan-centre">
                    <button
                      type="button"
                      className="kovari-bouton kovari-bouton-danger"
                      disabled={busy}
                      onClick={() => void revoke(s)}
                    >
                      {LAN_TEXTS.revoquer}
                    </button>
                  </td>
                </tr>
              ))}
            </tbody>
          </table>
        </div>
      )}
    </div>
  );
}
