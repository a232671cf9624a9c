import { useEffect, useState } from 'react';

// First face of the application: a loading line while the page gets ready,
// then the home screen. The full shell (set-up, lock, navigation) replaces this.
export default function App() {
  const [ready, setReady] = useState(false);
  useEffect(() => {
    const id = requestAnimationFrame(() => setReady(true));
    return () => cancelAnimationFrame(id);
  }, []);
  if (!ready) return <p className="kovari-chargement">Chargement de KOVARI Trelix...</p>;
  return (
    <main className="kovari-accueil">
      <img src="./favicon.svg" alt="" width={72} height={72} />
      <h1>KOVARI Trelix</h1>
      <p>
        Pilotez hors ligne votre boutique de réparation électroménager et électronique (TV,
        réfrigérateurs, ventilateurs, plaques chauffantes) : tickets dépôt, barèmes, stocks pièces,
        clients et caisse.
      </p>
    </main>
  );
}
