// "Aujourd'hui" on the dashboard: the to-do lines that open their ticket, the
// takings per payment mode, the balance to collect, tickets per status, the
// repair delay, three small charts, the "Sous garantie ?" look-up and the
// month report. Figures come from the repair tickets and the cash book only.
import { useEffect, useMemo, useState } from 'react';
import type { RecordValues } from '../data/catalogue';
import {
  dayFigures,
  dayText,
  monthReport,
  operational,
  uncollectedThreshold,
  type DayFigures,
  type PeriodTakings,
  type TodoKind,
} from '../data/dayFigures';
import { moneyText } from '../data/money';
import type { OrganisationProfile } from '../data/profile';
import { db, onTablesWritten } from '../data/db';
import { readRecordsForList } from '../data/recordStore';
import { warrantyLookup, warrantySentence } from '../data/warranty';
import { BarChart, BarList } from '../components/Charts';
import { exportMonthReport } from '../documents/monthReport';
import './aujourdhui.css';

export const TICKETS_TABLE = 'fiches_reparations';
export const CASH_TABLE = 'caisse_electro';

const TO_DO_LABELS: Record<TodoKind, string> = {
  non_retire: 'Non retiré',
  en_retard: 'En retard',
  nouveau: 'Nouveau dépôt',
};

type Period = 'day' | 'week' | 'month';
const PERIODS: { cle: Period; libelle: string }[] = [
  { cle: 'day', libelle: "Aujourd'hui" },
  { cle: 'week', libelle: 'Cette semaine' },
  { cle: 'month', libelle: 'Ce mois' },
];

export interface DayData {
  tickets: readonly RecordValues[];
  caisse: readonly RecordValues[];
}

/** Reads the two registers: the owner's store, or the owner's tables as last read on a collaborator's device. */
export async function readDayData(distantes?: Readonly<Record<string, readonly RecordValues[]>>): Promise<DayData> {
  if (distantes)
    return { tickets: operational(distantes[TICKETS_TABLE] ?? []), caisse: operational(distantes[CASH_TABLE] ?? []) };
  const [tickets, caisse] = await Promise.all([readRecordsForList(TICKETS_TABLE), readRecordsForList(CASH_TABLE)]);
  return { tickets: operational(tickets), caisse: operational(caisse) };
}

export interface TodayProps {
  profil: OrganisationProfile;
  distantes?: Readonly<Record<string, readonly RecordValues[]>>;
  ouvrirTicket: (id: string) => void;
}

const marquer = (nom: string) => {
  try {
    performance.mark(nom);
  } catch {
    /* no performance timeline: nothing to mark */
  }
};

const shortDay = (day: number) => dayText(day).slice(0, 5);

export function Today({ profil, distantes, ouvrirTicket }: TodayProps) {
  const [donnees, setDonnees] = useState<DayData | null>(null);
  const [erreur, setErreur] = useState('');
  const [periode, setPeriode] = useState<Period>('day');
  const [recherche, setRecherche] = useState('');
  const [avis, setAvis] = useState('');
  const [export_, setExport] = useState(false);
  // The figures follow the store: a write to the tickets or the cash book reads them again.
  const [ecritures, setEcritures] = useState(0);
  useEffect(
    () =>
      onTablesWritten(db, (tables) => {
        if (tables.has(TICKETS_TABLE) || tables.has(CASH_TABLE)) setEcritures((n) => n + 1);
      }),
    [],
  );

  useEffect(() => {
    let vivant = true;
    marquer('kovari-jour-lecture');
    readDayData(distantes)
      .then((d) => {
        marquer('kovari-jour-lecture-fin');
        if (vivant) setDonnees(d);
      })
      .catch(
        (e: unknown) =>
          vivant && setErreur(`Lecture des registres impossible : ${e instanceof Error ? e.message : String(e)}`),
      );
    return () => {
      vivant = false;
    };
  }, [distantes, ecritures]);

  const seuil = uncollectedThreshold(profil as unknown as Record<string, unknown>);
  const f = useMemo(() => {
    if (!donnees) return null;
    marquer('kovari-jour-calcul');
    const figures = dayFigures(donnees.tickets, donnees.caisse, new Date(), seuil);
    marquer('kovari-jour-calcule');
    return figures;
  }, [donnees, seuil]);
  // Marks read by the dashboard benchmark: the store read, then the figures on screen.
  useEffect(() => {
    if (f) marquer('kovari-jour-affiche');
  }, [f]);
  const trouves = useMemo(() => (donnees ? warrantyLookup(donnees.tickets, recherche) : []), [donnees, recherche]);

  if (erreur)
    return (
      <p className="kovari-alerte" role="alert">
        {erreur}
      </p>
    );
  if (!f || !donnees) return <p className="kovari-texte-discret">Calcul des chiffres du jour…</p>;

  const argent = (n: number) => moneyText(n, profil.devise);
  const rapport = async () => {
    setExport(true);
    setAvis(await exportMonthReport(monthReport(donnees.tickets, donnees.caisse, new Date(), seuil), profil));
    setExport(false);
  };

  return (
    <section className="kovari-aujourdhui" aria-labelledby="aujourdhui-titre">
      <div className="kovari-aujourdhui-entete">
        <h3 id="aujourdhui-titre" className="kovari-section-titre">
          Aujourd'hui — {dayText(f.today)}
        </h3>
        <button type="button" className="kovari-bouton" disabled={export_} onClick={() => void rapport()}>
          Rapport du mois (PDF)
        </button>
      </div>
      {avis && (
        <div className="kovari-avis" role="status">
          <p>{avis}</p>
          <button type="button" className="kovari-bouton kovari-bouton-discret" onClick={() => setAvis('')}>
            Fermer
          </button>
        </div>
      )}
      <div className="kovari-card-grid">
        <ToDo f={f} seuil={seuil} ouvrirTicket={ouvrirTicket} />
        <div className="kovari-carte kovari-aujourdhui-bloc" data-testid="encaissements">
          <h4>Encaissements par mode de paiement</h4>
          <div className="kovari-onglets" role="group" aria-label="Période des encaissements">
            {PERIODS.map((p) => (
              <button
                key={p.cle}
                type="button"
                className="kovari-bouton kovari-onglet"
                aria-pressed={periode === p.cle}
                onClick={() => setPeriode(p.cle)}
              >
                {p.libelle}
              </button>
            ))}
          </div>
          <PaymentsTable t={f.takings[periode]} argent={argent} />
          <p className="kovari-texte-discret kovari-aujourdhui-note">
            Caisse : entrées et sorties du journal de caisse à leur date d'opération. Avances tickets : avances reçues
            sur les tickets déposés dans la période. Une avance souvent aussi saisie en caisse : les deux colonnes ne
            s'additionnent pas.
          </p>
        </div>
        <div className="kovari-cartes-chiffres kovari-aujourdhui-cartes">
          <div className="kovari-carte-chiffre">
            <span className="kovari-carte-chiffre-libelle">Solde à encaisser au retrait</span>
            <span className="kovari-carte-chiffre-valeur" data-testid="solde-retrait">
              {argent(f.balance.amount)}
            </span>
            <span className="kovari-texte-discret">{f.balance.tickets} ticket(s) ouverts</span>
          </div>
          <div className="kovari-carte-chiffre">
            <span className="kovari-carte-chiffre-libelle">Délai médian dépôt → prêt (ce mois)</span>
            <span className="kovari-carte-chiffre-valeur" data-testid="delai-median">
              {f.delay.days === null ? '—' : `${String(f.delay.days).replace('.', ',')} j`}
            </span>
            <span className="kovari-texte-discret">sur {f.delay.tickets} ticket(s) passés prêts</span>
          </div>
        </div>
        <div className="kovari-carte kovari-aujourdhui-bloc" data-testid="tickets-statut">
          <BarList title="Tickets par état" rows={f.perStatus.map((s) => ({ label: s.status, value: s.count }))} />
        </div>
        <div className="kovari-carte kovari-aujourdhui-bloc" data-testid="graphique-30-jours">
          <BarChart
            title="Entrées de caisse par jour (30 jours)"
            categoryHeader="Jour"
            categories={f.thirtyDays.days.map((j) => dayText(j.day))}
            label={(i) => (i % 7 === 2 ? shortDay(f.thirtyDays.days[i].day) : '')}
            series={f.thirtyDays.modes}
            values={f.thirtyDays.days.map((j) => j.perMode)}
            format={argent}
          />
        </div>
        <div className="kovari-carte kovari-aujourdhui-bloc" data-testid="graphique-depots">
          <BarChart
            title="Dépôts par semaine (8 semaines)"
            categoryHeader="Semaine du"
            categories={f.weeklyDeposits.map((w) => dayText(w.start))}
            label={(i) => shortDay(f.weeklyDeposits[i].start)}
            series={['Dépôts']}
            values={f.weeklyDeposits.map((w) => [w.count])}
            format={String}
          />
        </div>
        <div className="kovari-carte kovari-aujourdhui-bloc">
          <h4>
            <label htmlFor="sous-garantie">Sous garantie ?</label>
          </h4>
          <input
            id="sous-garantie"
            type="search"
            className="kovari-ws-recherche kovari-recherche-garantie"
            placeholder="N° ticket, client, téléphone ou n° de série"
            value={recherche}
            onChange={(e) => setRecherche(e.target.value)}
          />
          {recherche.trim().length >= 2 && (
            <ul className="kovari-a-faire" data-testid="garantie-resultats" aria-live="polite">
              {trouves.length === 0 && <li className="kovari-texte-discret">Aucun ticket ne correspond.</li>}
              {trouves.map((r) => (
                <li key={String(r.id)}>
                  <button type="button" className="kovari-a-faire-ligne" onClick={() => ouvrirTicket(String(r.id))}>
                    <strong>{String(r.numero_ticket ?? '')}</strong> {String(r.nom_client ?? '')}{' '}
                    <span className="kovari-a-faire-detail">{warrantySentence(r, new Date())}</span>
                  </button>
                </li>
              ))}
            </ul>
          )}
        </div>
      </div>
    </section>
  );
}

/** Lines shown before "Afficher les … autres": a long backlog should not bury the rest of the screen. */
export const VISIBLE_TO_DO_ROWS = 12;

function ToDo({ f, seuil, ouvrirTicket }: { f: DayFigures; seuil: number; ouvrirTicket: (id: string) => void }) {
  const [tout, setTout] = useState(false);
  const lignes = tout ? f.todo : f.todo.slice(0, VISIBLE_TO_DO_ROWS);
  const reste = f.todo.length - lignes.length;
  return (
    <div className="kovari-carte kovari-aujourdhui-bloc">
      <h4>À faire</h4>
      {f.todo.length === 0 ? (
        <p className="kovari-texte-discret">
          Rien en attente : aucun appareil prêt depuis plus de {seuil} jours, aucun retard, aucun dépôt aujourd'hui.
        </p>
      ) : (
        <ul className="kovari-a-faire" data-testid="a-faire">
          {lignes.map((l) => (
            <li key={`${l.type}-${l.id}`}>
              <button type="button" className="kovari-a-faire-ligne" onClick={() => ouvrirTicket(l.id)}>
                <span className={`kovari-a-faire-type kovari-a-faire-${l.type}`}>{TO_DO_LABELS[l.type]}</span>{' '}
                <strong>{l.number}</strong> {l.customer} <span className="kovari-a-faire-detail">{l.detail}</span>
              </button>
            </li>
          ))}
          {reste > 0 && (
            <li>
              <button type="button" className="kovari-bouton kovari-bouton-discret" onClick={() => setTout(true)}>
                Afficher les {reste} autres lignes
              </button>
            </li>
          )}
        </ul>
      )}
    </div>
  );
}

function PaymentsTable({ t, argent }: { t: PeriodTakings; argent: (n: number) => string }) {
  return (
    <div className="kovari-aujourdhui-table">
      <table>
        <caption className="kovari-texte-discret">
          {t.start === t.end ? `Le ${dayText(t.start)}` : `Du ${dayText(t.start)} au ${dayText(t.end)}`}
        </caption>
        <thead>
          <tr>
            <th scope="col">Mode</th>
            <th scope="col">Caisse : entrées</th>
            <th scope="col">Caisse : sorties</th>
            <th scope="col">Avances tickets</th>
          </tr>
        </thead>
        <tbody>
          {t.modes.map((m) => (
            <tr key={m.mode}>
              <th scope="row">{m.mode}</th>
              <td>{argent(m.cashIn)}</td>
              <td>{argent(m.cashOut)}</td>
              <td>{argent(m.ticketAdvances)}</td>
            </tr>
          ))}
        </tbody>
        <tfoot>
          <tr>
            <th scope="row">Total</th>
            <td>{argent(t.total.cashIn)}</td>
            <td>{argent(t.total.cashOut)}</td>
            <td>{argent(t.total.ticketAdvances)}</td>
          </tr>
        </tfoot>
      </table>
    </div>
  );
}
