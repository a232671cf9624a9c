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
export async function readDayData(remotes?: Readonly<Record<string, readonly RecordValues[]>>): Promise<DayData> {
  if (remotes)
    return { tickets: operational(remotes[TICKETS_TABLE] ?? []), caisse: operational(remotes[CASH_TABLE] ?? []) };
  const [tickets, cash] = await Promise.all([readRecordsForList(TICKETS_TABLE), readRecordsForList(CASH_TABLE)]);
  return { tickets: operational(tickets), caisse: operational(cash) };
}

export interface TodayProps {
  profile: OrganisationProfile;
  remotes?: Readonly<Record<string, readonly RecordValues[]>>;
  openTicket: (id: string) => void;
}

const mark = (name: string) => {
  try {
    performance.mark(name);
  } catch {
    /* no performance timeline: nothing to mark */
  }
};

const shortDay = (day: number) => dayText(day).slice(0, 5);

export function Today({ profile, remotes, openTicket }: TodayProps) {
  const [data, setData] = useState<DayData | null>(null);
  const [error, setError] = useState('');
  const [period, setPeriod] = useState<Period>('day');
  const [search, setSearch] = useState('');
  const [notice, setNotice] = useState('');
  const [export_, setExport] = useState(false);
  // The figures follow the store: a write to the tickets or the cash book reads them again.
  const [writes, setWrites] = useState(0);
  useEffect(
    () =>
      onTablesWritten(db, (tables) => {
        if (tables.has(TICKETS_TABLE) || tables.has(CASH_TABLE)) setWrites((n) => n + 1);
      }),
    [],
  );

  useEffect(() => {
    let alive = true;
    mark('kovari-jour-lecture');
    readDayData(remotes)
      .then((d) => {
        mark('kovari-jour-lecture-fin');
        if (alive) setData(d);
      })
      .catch(
        (e: unknown) =>
          alive && setError(`Lecture des registres impossible : ${e instanceof Error ? e.message : String(e)}`),
      );
    return () => {
      alive = false;
    };
  }, [remotes, writes]);

  const threshold = uncollectedThreshold(profile as unknown as Record<string, unknown>);
  const f = useMemo(() => {
    if (!data) return null;
    mark('kovari-jour-calcul');
    const figures = dayFigures(data.tickets, data.caisse, new Date(), threshold);
    mark('kovari-jour-calcule');
    return figures;
  }, [data, threshold]);
  // Marks read by the dashboard benchmark: the store read, then the figures on screen.
  useEffect(() => {
    if (f) mark('kovari-jour-affiche');
  }, [f]);
  const found = useMemo(() => (data ? warrantyLookup(data.tickets, search) : []), [data, search]);

  if (error)
    return (
      <p className="kovari-alerte" role="alert">
        {error}
      </p>
    );
  if (!f || !data) return <p className="kovari-texte-discret">Calcul des chiffres du jour…</p>;

  const money = (n: number) => moneyText(n, profile.devise);
  const report = async () => {
    setExport(true);
    setNotice(await exportMonthReport(monthReport(data.tickets, data.caisse, new Date(), threshold), profile));
    setExport(false);
  };

  return (
    <section className="kovari-aujourdhui" aria-labelledby="aujourdhui-titre">
      <div className="kovari-aujourdhui-entete">
        <h3 id="aujourdhui-titre" className="kovari-section-titre">
          Aujourd'hui — {dayText(f.today)}
        </h3>
        <button type="button" className="kovari-bouton" disabled={export_} onClick={() => void report()}>
          Rapport du mois (PDF)
        </button>
      </div>
      {notice && (
        <div className="kovari-avis" role="status">
          <p>{notice}</p>
          <button type="button" className="kovari-bouton kovari-bouton-discret" onClick={() => setNotice('')}>
            Fermer
          </button>
        </div>
      )}
      <div className="kovari-card-grid">
        <ToDo f={f} seuil={threshold} ouvrirTicket={openTicket} />
        <div className="kovari-carte kovari-aujourdhui-bloc" data-testid="encaissements">
          <h4>Encaissements par mode de paiement</h4>
          <div className="kovari-onglets" role="group" aria-label="Période des encaissements">
            {PERIODS.map((p) => (
              <button
                key={p.cle}
                type="button"
                className="kovari-bouton kovari-onglet"
                aria-pressed={period === p.cle}
                onClick={() => setPeriod(p.cle)}
              >
                {p.libelle}
              </button>
            ))}
          </div>
          <PaymentsTable t={f.takings[period]} argent={money} />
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
              {money(f.balance.amount)}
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
            format={money}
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
            value={search}
            onChange={(e) => setSearch(e.target.value)}
          />
          {search.trim().length >= 2 && (
            <ul className="kovari-a-faire" data-testid="garantie-resultats" aria-live="polite">
              {found.length === 0 && <li className="kovari-texte-discret">Aucun ticket ne correspond.</li>}
              {found.map((r) => (
                <li key={String(r.id)}>
                  <button type="button" className="kovari-a-faire-ligne" onClick={() => openTicket(String(r.id))}>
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

function ToDo({
  f,
  seuil: threshold,
  ouvrirTicket: openTicket,
}: {
  f: DayFigures;
  seuil: number;
  ouvrirTicket: (id: string) => void;
}) {
  const [all, setAll] = useState(false);
  const rows = all ? f.todo : f.todo.slice(0, VISIBLE_TO_DO_ROWS);
  const remaining = f.todo.length - rows.length;
  return (
    <div className="kovari-carte kovari-aujourdhui-bloc">
      <h4>À faire</h4>
      {f.todo.length === 0 ? (
        <p className="kovari-texte-discret">
          Rien en attente : aucun appareil prêt depuis plus de {threshold} jours, aucun retard, aucun dépôt aujourd'hui.
        </p>
      ) : (
        <ul className="kovari-a-faire" data-testid="a-faire">
          {rows.map((l) => (
            <li key={`${l.type}-${l.id}`}>
              <button type="button" className="kovari-a-faire-ligne" onClick={() => openTicket(l.id)}>
                <span className={`kovari-a-faire-type kovari-a-faire-${l.type}`}>{TO_DO_LABELS[l.type]}</span>{' '}
                <strong>{l.number}</strong> {l.customer} <span className="kovari-a-faire-detail">{l.detail}</span>
              </button>
            </li>
          ))}
          {remaining > 0 && (
            <li>
              <button type="button" className="kovari-bouton kovari-bouton-discret" onClick={() => setAll(true)}>
                Afficher les {remaining} autres lignes
              </button>
            </li>
          )}
        </ul>
      )}
    </div>
  );
}

function PaymentsTable({ t, argent: money }: { t: PeriodTakings; argent: (n: number) => string }) {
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
              <td>{money(m.cashIn)}</td>
              <td>{money(m.cashOut)}</td>
              <td>{money(m.ticketAdvances)}</td>
            </tr>
          ))}
        </tbody>
        <tfoot>
          <tr>
            <th scope="row">Total</th>
            <td>{money(t.total.cashIn)}</td>
            <td>{money(t.total.cashOut)}</td>
            <td>{money(t.total.ticketAdvances)}</td>
          </tr>
        </tfoot>
      </table>
    </div>
  );
}
