// The journal screen: the 80 newest entries, read each time the screen is
// entered (it is drawn anew at each entry), and the chain verification.
import { useEffect, useState } from 'react';
import { Icon } from '../components/Icon';
import { type JournalEntry, readLatestJournal, verificationMessage, verifyJournal } from '../data/journal';
import { errorMessage } from '../data/values';

type Reading = { etat: 'en-cours' } | { etat: 'lu'; entrees: JournalEntry[] } | { etat: 'echec'; message: string };

/** "2026-12-01T02:31:22.573Z" → "2026-12-01 02:31:22". */
export function shownTimestamp(horodatage: string): string {
  return String(horodatage ?? '')
    .replace('T', ' ')
    .slice(0, 19);
}

export function JournalScreen() {
  const [lecture, setLecture] = useState<Reading>({ etat: 'en-cours' });
  const [resultat, setResultat] = useState<{ texte: string; intact: boolean } | null>(null);
  const [enCours, setEnCours] = useState(false);

  useEffect(() => {
    let actif = true;
    const lire = async () => {
      try {
        const entrees = await readLatestJournal();
        if (actif) setLecture({ etat: 'lu', entrees });
      } catch (error) {
        if (actif) setLecture({ etat: 'echec', message: errorMessage(error) });
      }
    };
    void lire();
    return () => {
      actif = false;
    };
  }, []);

  const verifier = async () => {
    setEnCours(true);
    try {
      const r = await verifyJournal();
      setResultat({ texte: verificationMessage(r), intact: r.intact });
    } catch (error) {
      setResultat({ texte: errorMessage(error), intact: false });
    }
    setEnCours(false);
  };

  return (
    <section className="kovari-ecran">
      <div className="kovari-tableau-entete">
        <h2 className="kovari-ecran-titre">
          Journal d'audit chaîné <span className="kovari-insecable">(SHA-256)</span>
        </h2>
        <button
          type="button"
          className="kovari-bouton kovari-bouton-primaire"
          disabled={enCours}
          onClick={() => void verifier()}
        >
          <Icon name="check" size={16} />
          Vérifier l'intégrité SHA-256
        </button>
      </div>
      {resultat && (
        <p className={`kovari-info ${resultat.intact ? 'kovari-info-ok' : 'kovari-info-erreur'}`} role="status">
          {resultat.texte}
        </p>
      )}
      {lecture.etat === 'echec' && (
        <p className="kovari-alerte" role="alert">
          Lecture du journal impossible : {lecture.message}
        </p>
      )}
      {lecture.etat === 'lu' && (
        <div className="kovari-table-conteneur kovari-empilable">
          <table className="kovari-table">
            <thead>
              <tr>
                <th scope="col">Horodatage UTC</th>
                <th scope="col">Utilisateur</th>
                <th scope="col">Action</th>
                <th scope="col">Cible</th>
                <th scope="col">Empreinte</th>
              </tr>
            </thead>
            <tbody>
              {lecture.entrees.map((e) => (
                <tr key={e.id}>
                  <td className="kovari-nowrap" data-libelle="Horodatage UTC">
                    {shownTimestamp(e.horodatage)}
                  </td>
                  <td data-libelle="Utilisateur">{e.utilisateur}</td>
                  <td className="kovari-action" data-libelle="Action">
                    {e.action}
                  </td>
                  <td className="kovari-cible" data-libelle="Cible">
                    {e.cible}
                  </td>
                  <td className="kovari-nowrap" data-libelle="Empreinte">
                    <code className="kovari-code">{String(e.hash_courant ?? '').slice(0, 12)}</code>
                  </td>
                </tr>
              ))}
            </tbody>
          </table>
        </div>
      )}
    </section>
  );
}
