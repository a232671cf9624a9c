// The LAN card's own parts on the team screen: the server's badge and its
// start/stop button, and, while it runs, the connected devices with revocation.
import { useState } from 'react';
import { Icon as Icone } from '../../components/Icon';
import { roleLabel } from '../../data/roles';
import { heureActivite, TEXTES_LAN } from './status';
import type { PartageLanMaitre } from './useOwnerSharing';
import type { SessionLan } from './status';
import './lan.css';

const messageErreur = (e: unknown) => (e instanceof Error && e.message ? e.message : String(e));

export function CommandesPartage({ partage, avis }: { partage: PartageLanMaitre; avis: (t: string) => void }) {
  const [occupe, setOccupe] = useState(false);
  const { actif, url_base } = partage.statut;
  const basculer = async () => {
    setOccupe(true);
    try {
      avis(await partage.basculer());
    } finally {
      setOccupe(false);
    }
  };
  return (
    <div className="kovari-lan-commandes">
      <span className={`kovari-badge ${actif ? 'kovari-lan-badge-actif' : 'kovari-lan-badge-arrete'}`}>
        {actif ? TEXTES_LAN.badgeActif(url_base) : TEXTES_LAN.badgeArrete}
      </span>
      <button
        type="button"
        className={`kovari-bouton ${actif ? 'kovari-bouton-danger' : 'kovari-bouton-primaire'}`}
        disabled={occupe}
        aria-busy={occupe}
        onClick={() => void basculer()}
      >
        <Icone nom="equipe" taille={16} />
        {actif ? TEXTES_LAN.boutonArreter : TEXTES_LAN.boutonActiver}
      </button>
    </div>
  );
}

export function AppareilsConnectes({ partage, avis }: { partage: PartageLanMaitre; avis: (t: string) => void }) {
  const [occupe, setOccupe] = useState(false);
  const { actif, sessions } = partage.statut;
  if (!actif) return null;
  const revoquer = async (s: SessionLan) => {
    setOccupe(true);
    try {
      avis(await partage.revoquer(s));
    } catch (e) {
      avis(messageErreur(e));
    } finally {
      setOccupe(false);
    }
  };
  return (
    <div className="kovari-lan-appareils">
      <h4 className="kovari-lan-appareils-titre">{TEXTES_LAN.appareils(sessions.length)}</h4>
      {sessions.length === 0 ? (
        <p className="kovari-texte-discret">{TEXTES_LAN.aucunAppareil}</p>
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
                    {heureActivite(s.derniere_activite_ms)}
                  </td>
                  <td data-libelle="Action" className="kovari-lan-centre">
                    <button
                      type="button"
                      className="kovari-bouton kovari-bouton-danger"
                      disabled={occupe}
                      onClick={() => void revoquer(s)}
                    >
                      {TEXTES_LAN.revoquer}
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
