// The list of records: the wide table and the phone table. Only the rows in
// view are in the page, so a register of tens of thousands of records opens and
// filters as fast as a small one.
import { useLayoutEffect, useMemo, useReducer, useRef } from 'react';
import { flushSync } from 'react-dom';
import {
  fieldByKey,
  statusField,
  type FieldDefinition,
  type ModuleDefinition,
  type RecordValues,
} from '../data/catalogue';
import { moneyText } from '../data/money';
import {
  cellText,
  columnTotal,
  columnWidth,
  isMobileMoneyField,
  mobileAlign,
  mobileColumns,
  mobileShortLabel,
  statusColour,
  type SortDirection,
} from './listView';
import type { AlignmentTarget } from './AlignmentBar';
import { HEADER_ROW } from '../data/layoutPrefs';
import { rowWindow, type RowWindow } from './listController';
import { asText, idOf } from '../data/values';

export interface RecordTableProps {
  module: ModuleDefinition;
  records: readonly RecordValues[];
  currency: string;
  phone: boolean;
  canWrite: boolean;
  column: string;
  direction: SortDirection;
  selection: ReadonlySet<string>;
  /** Every displayed record is selected (the header box). */
  allSelected: boolean;
  onSort: (key: string) => void;
  onToggle: (id: string) => void;
  onToggleAll: () => void;
  onOpen: (r: RecordValues) => void;
  onEdit: (r: RecordValues) => void;
  onActions: (r: RecordValues) => void;
  /** Cell alignment of the wide table, and alignment mode. */
  alignment?: TableAlignment;
}

/** What the wide table needs of the alignment preferences and alignment mode. */
export interface TableAlignment {
  active: boolean;
  style(row: string, column: string): React.CSSProperties;
  target(target: AlignmentTarget, enable: boolean): void;
}

export function StatusBadge({ value }: { value: unknown }) {
  const text = asText(value);
  if (!text) return null;
  const colour = statusColour(text);
  return <span className={`kovari-ws-statut${colour ? ` kovari-ws-statut-${colour}` : ''}`}>{text}</span>;
}

/** Rows drawn beyond the view on each side. */
const OVERSCAN = 8;

/**
 * The rows of the list in the window's view. Rows have one fixed height, so
 * the window follows from the list's offset in the view alone: a scroll reads
 * one rectangle, and the list is drawn again only when the rows in view change
 * (at once, so that no blank shows while scrolling).
 */
function useRowWindow(count: number, rowHeight: number, bodyRef: React.RefObject<HTMLElement | null>): RowWindow {
  const offset = useRef(0);
  const [, redraw] = useReducer((n: number) => n + 1, 0);
  const viewHeight = () => window.innerHeight || 800;
  const inView = rowWindow(count, offset.current, viewHeight(), rowHeight, OVERSCAN);
  const drawn = useRef(inView);
  drawn.current = inView;
  useLayoutEffect(() => {
    const follow = (sync: boolean) => {
      const el = bodyRef.current;
      if (!el) return;
      offset.current = el.getBoundingClientRect().top;
      const nextOne = rowWindow(count, offset.current, viewHeight(), rowHeight, OVERSCAN);
      if (nextOne.start === drawn.current.start && nextOne.end === drawn.current.end) return;
      if (sync) flushSync(redraw);
      else redraw();
    };
    follow(false);
    const onScroll = () => follow(true);
    const onResize = () => follow(false);
    window.addEventListener('scroll', onScroll, { passive: true });
    window.addEventListener('resize', onResize);
    // What lies above the list may grow or shrink (a notice, the alignment bar) and move it.
    const observer = typeof ResizeObserver === 'function' ? new ResizeObserver(onResize) : undefined;
    observer?.observe(document.body);
    return () => {
      observer?.disconnect();
      window.removeEventListener('scroll', onScroll);
      window.removeEventListener('resize', onResize);
    };
  }, [count, rowHeight, bodyRef]);
  return inView;
}

/** A focused cell whose value its column cuts shows the whole value above it. */
function showCut(e: React.FocusEvent<HTMLTableCellElement>) {
  const td = e.currentTarget;
  if (td.scrollWidth > td.clientWidth) td.dataset.plein = td.title;
  else delete td.dataset.plein;
}

export function RecordTable(p: RecordTableProps) {
  const { module, records: rows, phone } = p;
  const bodyRef = useRef<HTMLTableSectionElement>(null);
  // Rows have one fixed height (long values are cut with an ellipsis, two lines
  // on a phone), so that scrolling never has to measure rows.
  const rowHeight = phone ? 52 : 46;
  const { start, end, before, after } = useRowWindow(rows.length, rowHeight, bodyRef);
  const indexes: number[] = [];
  for (let i = start; i < end; i++) indexes.push(i);

  const statusKey = statusField(module).cle;
  const all = p.allSelected;
  const cols = useMemo(
    () => (phone ? mobileColumns(module) : [...module.colonnes]).map((k) => fieldByKey(module, k)!).filter(Boolean),
    [module, phone],
  );
  const spanned = cols.length + 2;

  const selectBox = (r: RecordValues) => (
    <td className="kovari-ws-case">
      {/* The label around the box is the touch target, larger than the box. */}
      <label className="kovari-ws-cible-case">
        <input
          type="checkbox"
          checked={p.selection.has(idOf(r))}
          aria-label={`Sélectionner ${asText(r[module.colonnes[0]]) || idOf(r)}`}
          onChange={() => p.onToggle(idOf(r))}
        />
      </label>
    </td>
  );

  const header = (f: FieldDefinition) => {
    const sorted = p.column === f.cle;
    if (phone) {
      const marker = sorted ? (p.direction === 'asc' ? ' ▲' : ' ▼') : '';
      return (
        <th
          key={f.cle}
          className={`kovari-ws-aligne-${mobileAlign(f)}`}
          aria-sort={sorted ? (p.direction === 'asc' ? 'ascending' : 'descending') : undefined}
        >
          <button type="button" className="kovari-ws-tri" onClick={() => p.onSort(f.cle)} title={f.libelle}>
            {mobileShortLabel(f.libelle)}
            {marker}
          </button>
        </th>
      );
    }
    const marker = sorted ? (p.direction === 'asc' ? ' [A-Z]' : ' [Z-A]') : '';
    const a = p.alignment;
    const target = { row: HEADER_ROW, column: f.cle, number: 0 };
    return (
      <th
        key={f.cle}
        aria-sort={sorted ? (p.direction === 'asc' ? 'ascending' : 'descending') : undefined}
        style={a?.style(HEADER_ROW, f.cle)}
        onDoubleClick={a ? () => a.target(target, true) : undefined}
      >
        <button
          type="button"
          className="kovari-ws-tri"
          style={a ? { textAlign: 'inherit', width: '100%' } : undefined}
          onClick={() => (a?.active ? a.target(target, false) : p.onSort(f.cle))}
        >
          {f.libelle}
          {marker}
        </button>
      </th>
    );
  };

  const cell = (r: RecordValues, f: FieldDefinition, first: boolean, index: number) => {
    const example = first && r.est_exemple === true;
    const content = f.cle === statusKey ? <StatusBadge value={r[f.cle]} /> : cellText(f, r[f.cle], p.currency);
    if (phone) {
      return (
        <td key={f.cle} className={`kovari-ws-aligne-${mobileAlign(f)}`} onClick={() => p.onOpen(r)}>
          <span className="kovari-ws-deux-lignes">
            {example && <span className="kovari-ws-exemple">EX</span>}
            {content}
          </span>
        </td>
      );
    }
    const a = p.alignment;
    const target = { row: idOf(r), column: f.cle, number: index + 1 };
    const text = typeof content === 'string' && content !== '' ? content : undefined;
    // Text columns share the free width and may cut their values: the keyboard reaches them too.
    const culprit = text !== undefined && columnWidth(f) === undefined;
    return (
      <td
        key={f.cle}
        className={mobileAlign(f) === 'right' ? 'kovari-ws-aligne-right' : culprit ? 'kovari-ws-coupable' : undefined}
        // Rows keep the one height the list counts with: the density's vertical margin does not grow them.
        style={{ ...a?.style(idOf(r), f.cle), paddingTop: 0, paddingBottom: 0 }}
        // A value cut by its column shows whole on hover, and on focus when it is cut.
        title={text}
        tabIndex={culprit ? 0 : undefined}
        onFocus={culprit ? showCut : undefined}
        onClick={a?.active ? () => a.target(target, false) : undefined}
        onDoubleClick={a ? () => a.target(target, true) : undefined}
      >
        {example && <span className="kovari-ws-exemple">EXEMPLE</span>}
        {content}
      </td>
    );
  };

  const moneyCols = phone ? cols.filter(isMobileMoneyField) : [];

  return (
    <div className={`kovari-table-conteneur kovari-ws-table-conteneur${phone ? ' kovari-ws-telephone' : ''}`}>
      <table className="kovari-table kovari-ws-table" aria-rowcount={rows.length + 1}>
        {!phone && (
          <colgroup>
            <col className="kovari-ws-col-case" />
            {cols.map((f) => (
              <col key={f.cle} style={{ width: columnWidth(f) }} />
            ))}
            <col className="kovari-ws-col-actions" />
          </colgroup>
        )}
        <thead>
          <tr>
            <th className="kovari-ws-case">
              <label className="kovari-ws-cible-case">
                <input type="checkbox" checked={all} aria-label="Tout sélectionner" onChange={p.onToggleAll} />
              </label>
            </th>
            {cols.map(header)}
            <th className={phone ? 'kovari-ws-case' : 'kovari-ws-col-actions'}>{phone ? '⋮' : 'Actions'}</th>
          </tr>
        </thead>
        <tbody ref={bodyRef}>
          {before > 0 && (
            <tr aria-hidden="true" className="kovari-ws-espace">
              <td colSpan={spanned} style={{ height: before }} />
            </tr>
          )}
          {indexes.map((index) => {
            const r = rows[index];
            return (
              <tr key={idOf(r) || index} data-index={index} aria-rowindex={index + 2} style={{ height: rowHeight }}>
                {selectBox(r)}
                {cols.map((f, i) => cell(r, f, i === 0, index))}
                {phone ? (
                  <td className="kovari-ws-case">
                    <button
                      type="button"
                      className="kovari-bouton kovari-bouton-discret kovari-ws-points"
                      aria-label={`Actions ${asText(r[module.colonnes[0]]) || idOf(r)}`}
                      onClick={() => p.onActions(r)}
                    >
                      ⋮
                    </button>
                  </td>
                ) : (
                  <td className="kovari-ws-actions-ligne">
                    <button type="button" className="kovari-bouton kovari-bouton-discret" onClick={() => p.onOpen(r)}>
                      Ouvrir
                    </button>
                    {p.canWrite && (
                      // A drawn tooltip, not the platform's: that one stayed over the form the button opens.
                      <button
                        type="button"
                        className="kovari-bouton kovari-bouton-discret kovari-infobulle"
                        aria-label="Modifier"
                        data-infobulle="Modifier"
                        onClick={() => p.onEdit(r)}
                      >
                        <img
                          className="kovari-icone"
                          src="./icones/crayon.svg"
                          alt=""
                          aria-hidden="true"
                          width={16}
                          height={16}
                        />
                      </button>
                    )}
                  </td>
                )}
              </tr>
            );
          })}
          {after > 0 && (
            <tr aria-hidden="true" className="kovari-ws-espace">
              <td colSpan={spanned} style={{ height: after }} />
            </tr>
          )}
        </tbody>
        {phone && rows.length > 0 && moneyCols.length > 0 && (
          <tfoot>
            <tr className="kovari-ws-totaux">
              <td />
              {cols.map((f, i) => (
                <td key={f.cle} className={`kovari-ws-aligne-${mobileAlign(f)}`}>
                  {i === 0
                    ? `Total (${rows.length})`
                    : isMobileMoneyField(f)
                      ? moneyText(columnTotal(rows, f.cle), p.currency)
                      : ''}
                </td>
              ))}
              <td />
            </tr>
          </tfoot>
        )}
      </table>
    </div>
  );
}
