/**
 * The date field of every `date` field of a record form: a masked
 * "JJ/MM/AAAA" text input, a calendar dialog (decade jumps, month and year
 * lists, weeks from Monday) and the platform's own date picker as a fallback.
 *
 * The value is always the stored text form; the field reports every change
 * through `onChange` and shows its own validation message, else the form's.
 */
import { useCallback, useEffect, useId, useRef, useState, type ChangeEvent, type PointerEvent } from 'react';
import { BACK_CALENDAR_EVENT } from '../contracts/backEvents';
import './DateField.css';
import {
  checkDateOnLeave,
  checkDateTyping,
  daysInMonth,
  isoToDate,
  maskDate,
  today,
  validateDate,
} from '../data/dates';

/** Years offered by the calendar (validation accepts 1900–2100; others are typed). */
export const CALENDAR_FIRST_YEAR = 1920;
export const CALENDAR_LAST_YEAR = 2050;

/** Delay within which a second tap selects the segment under the caret. */
export const DOUBLE_TAP_MS = 320;

export const MONTH_NAMES = [
  'Janvier',
  'Février',
  'Mars',
  'Avril',
  'Mai',
  'Juin',
  'Juillet',
  'Août',
  'Septembre',
  'Octobre',
  'Novembre',
  'Décembre',
] as const;

export const WEEKDAY_NAMES = ['Lu', 'Ma', 'Me', 'Je', 'Ve', 'Sa', 'Di'] as const;

// Calendars open in this page; the shell asks before it runs its back chain.
let openCalendars = 0;

/** True while a date field's calendar is open (the shell's back request then closes it first). */
export function isDatePickerOpen(): boolean {
  return openCalendars > 0;
}

/** Characters (start, end) of the segment under the caret: day, month or year. */
export function segmentAt(caret: number): [number, number] {
  if (caret <= 2) return [0, 2];
  if (caret <= 5) return [3, 5];
  return [6, 10];
}

/** Number of empty cells before the 1st of a month in a week starting on Monday. */
export function leadingBlanks(year: number, month: number): number {
  return (new Date(year, month - 1, 1).getDay() + 6) % 7;
}

const clampYear = (y: number) => Math.min(CALENDAR_LAST_YEAR, Math.max(CALENDAR_FIRST_YEAR, y));
const pad2 = (n: number) => String(n).padStart(2, '0');

type ValidDate = { day: number; month: number; year: number; iso: string };

function parseValid(value: string): ValidDate | null {
  const r = validateDate(value);
  if (!r.ok) return null;
  const [year, month, day] = r.iso.split('-').map(Number);
  return { day, month, year, iso: r.iso };
}

export interface DateFieldProps {
  /** Stored text "JJ/MM/AAAA" (or what is being typed). */
  value: string;
  /** Called with the masked text on every change. */
  onChange: (value: string) => void;
  /** Field label, used in the calendar's accessible names. */
  label: string;
  /** An empty value is an error when required. */
  required?: boolean;
  /** The form's message for this field, shown when the field has none of its own. */
  error?: string;
  /** Called with the field's own message ("" when none) whenever it changes. */
  onErrorChange?: (message: string) => void;
  id?: string;
  name?: string;
  disabled?: boolean;
  /** Extra class of the outer element. */
  className?: string;
}

export function DateField({
  value,
  onChange,
  label,
  required = false,
  error,
  onErrorChange,
  id,
  name,
  disabled = false,
  className,
}: DateFieldProps) {
  const autoId = useId();
  const inputId = id ?? `kovari-date-${autoId}`;
  const errorId = `${inputId}-erreur`;
  const rootRef = useRef<HTMLDivElement>(null);
  const inputRef = useRef<HTMLInputElement>(null);
  const systemRef = useRef<HTMLInputElement>(null);
  const lastTap = useRef(0);
  const [ownError, setOwnErrorState] = useState('');
  const [open, setOpen] = useState(false);
  const [view, setView] = useState(() => ({ year: 2026, month: 1 }));

  const setOwnError = useCallback(
    (message: string) => {
      setOwnErrorState(message);
      onErrorChange?.(message);
    },
    [onErrorChange],
  );

  const valid = parseValid(value);

  const close = useCallback(() => setOpen(false), []);

  const openCalendar = () => {
    const v = parseValid(value);
    const now = new Date();
    setView(
      v
        ? { year: clampYear(v.year), month: v.month }
        : { year: clampYear(now.getFullYear()), month: now.getMonth() + 1 },
    );
    setOpen(true);
  };

  // Count open calendars, and close on Escape, an outside press or the back request.
  useEffect(() => {
    if (!open) return;
    openCalendars++;
    const onKey = (e: KeyboardEvent) => {
      if (e.key === 'Escape') close();
    };
    const onPress = (e: MouseEvent) => {
      if (rootRef.current && !rootRef.current.contains(e.target as Node)) close();
    };
    document.addEventListener('keydown', onKey);
    document.addEventListener('mousedown', onPress);
    window.addEventListener(BACK_CALENDAR_EVENT, close);
    return () => {
      openCalendars--;
      document.removeEventListener('keydown', onKey);
      document.removeEventListener('mousedown', onPress);
      window.removeEventListener(BACK_CALENDAR_EVENT, close);
    };
  }, [open, close]);

  const setChosen = (text: string) => {
    onChange(text);
    const r = validateDate(text);
    setOwnError(r.ok ? '' : r.message);
    close();
  };

  const onInput = (e: ChangeEvent<HTMLInputElement>) => {
    const masked = maskDate(e.target.value);
    onChange(masked);
    const r = checkDateTyping(masked, required);
    setOwnError(r.ok ? '' : r.message);
  };

  const onBlur = () => {
    const r = checkDateOnLeave(value, required);
    setOwnError(r.ok ? '' : r.message);
  };

  const selectSegment = () => {
    const input = inputRef.current;
    if (!input) return;
    const [start, end] = segmentAt(input.selectionStart ?? 0);
    input.setSelectionRange(start, Math.min(end, input.value.length));
  };

  const onPointerUp = (e: PointerEvent<HTMLInputElement>) => {
    if (e.pointerType === 'mouse') return;
    const now = Date.now();
    if (now - lastTap.current <= DOUBLE_TAP_MS) {
      selectSegment();
      lastTap.current = 0;
    } else {
      lastTap.current = now;
    }
  };

  const openSystemPicker = () => {
    const el = systemRef.current;
    if (!el) return;
    try {
      if (typeof el.showPicker === 'function') {
        el.showPicker();
        return;
      }
    } catch {
      // showPicker refuses in some contexts; a click is the older way in.
    }
    el.click();
  };

  const onSystemChange = (e: ChangeEvent<HTMLInputElement>) => {
    if (e.target.value) setChosen(isoToDate(e.target.value));
  };

  const shownError = ownError || error || '';
  const blanks = leadingBlanks(view.year, view.month);
  const lastDay = daysInMonth(view.year, view.month);
  const years: number[] = [];
  for (let y = CALENDAR_FIRST_YEAR; y <= CALENDAR_LAST_YEAR; y++) years.push(y);

  return (
    <div ref={rootRef} className={className ? `kovari-date ${className}` : 'kovari-date'}>
      <div className="kovari-date-ligne">
        <input
          ref={inputRef}
          id={inputId}
          name={name}
          className="kovari-date-input"
          type="text"
          inputMode="numeric"
          maxLength={10}
          autoComplete="off"
          placeholder="JJ/MM/AAAA"
          value={value}
          disabled={disabled}
          aria-invalid={shownError ? true : undefined}
          aria-describedby={shownError ? errorId : undefined}
          onChange={onInput}
          onBlur={onBlur}
          onDoubleClick={selectSegment}
          onPointerUp={onPointerUp}
        />
        <button
          type="button"
          className="kovari-date-bouton"
          title="Choisir dans le calendrier (sélection directe année / décennie)"
          aria-label={`Ouvrir le calendrier pour ${label}`}
          aria-expanded={open}
          disabled={disabled}
          onClick={() => (open ? close() : openCalendar())}
        >
          <img
            className="kovari-icone"
            src="./icones/calendrier.svg"
            alt=""
            aria-hidden="true"
            width={16}
            height={16}
            draggable={false}
          />
        </button>
        <input
          ref={systemRef}
          className="kovari-date-systeme"
          type="date"
          tabIndex={-1}
          aria-hidden="true"
          value={valid?.iso ?? ''}
          onChange={onSystemChange}
        />
      </div>
      {open && (
        <div className="kovari-cal" role="dialog" aria-label={`Calendrier ${label}`}>
          <div className="kovari-cal-nav">
            <button
              type="button"
              className="kovari-cal-saut"
              title="Reculer de 10 ans"
              onClick={() => setView((v) => ({ ...v, year: clampYear(v.year - 10) }))}
            >
              -10a
            </button>
            <select
              className="kovari-cal-mois"
              aria-label="Mois"
              value={view.month}
              onChange={(e) => setView((v) => ({ ...v, month: Number(e.target.value) }))}
            >
              {MONTH_NAMES.map((m, i) => (
                <option key={m} value={i + 1}>
                  {m}
                </option>
              ))}
            </select>
            <select
              className="kovari-cal-annee"
              aria-label="Année"
              value={view.year}
              onChange={(e) => setView((v) => ({ ...v, year: Number(e.target.value) }))}
            >
              {years.map((y) => (
                <option key={y} value={y}>
                  {y}
                </option>
              ))}
            </select>
            <button
              type="button"
              className="kovari-cal-saut"
              title="Avancer de 10 ans"
              onClick={() => setView((v) => ({ ...v, year: clampYear(v.year + 10) }))}
            >
              +10a
            </button>
          </div>
          <div className="kovari-cal-grille" role="grid">
            {WEEKDAY_NAMES.map((d) => (
              <span key={d} className="kovari-cal-entete" role="columnheader">
                {d}
              </span>
            ))}
            {Array.from({ length: blanks }, (_, i) => (
              <span key={`vide-${i}`} className="kovari-cal-vide" aria-hidden="true" />
            ))}
            {Array.from({ length: lastDay }, (_, i) => {
              const day = i + 1;
              const active =
                valid !== null && valid.day === day && valid.month === view.month && valid.year === view.year;
              return (
                <button
                  key={day}
                  type="button"
                  className={active ? 'kovari-cal-jour kovari-cal-jour-actif' : 'kovari-cal-jour'}
                  aria-pressed={active}
                  onClick={() => setChosen(`${pad2(day)}/${pad2(view.month)}/${view.year}`)}
                >
                  {day}
                </button>
              );
            })}
          </div>
          <div className="kovari-cal-pied">
            <button
              type="button"
              className="kovari-cal-aujourdhui"
              onClick={() => {
                onChange(today());
                setOwnError('');
                close();
              }}
            >
              Aujourd'hui
            </button>
            <button type="button" className="kovari-cal-systeme" title="Sélecteur système" onClick={openSystemPicker}>
              Système
            </button>
            <button type="button" className="kovari-cal-fermer" onClick={close}>
              Fermer
            </button>
          </div>
        </div>
      )}
      {shownError && (
        <p id={errorId} className="kovari-date-erreur">
          {shownError}
        </p>
      )}
    </div>
  );
}

export default DateField;
