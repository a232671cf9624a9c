import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { useState } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { BACK_CALENDAR_EVENT } from '../contracts/backEvents';
import { DateField, isDatePickerOpen, leadingBlanks, segmentAt } from './DateField';
import { today } from '../data/dates';

function Harness(props: { initial?: string; required?: boolean; error?: string; onValue?: (v: string) => void }) {
  const [value, setValue] = useState(props.initial ?? '');
  return (
    <div>
      <DateField
        label="Date dépôt"
        value={value}
        required={props.required}
        error={props.error}
        onChange={(v) => {
          setValue(v);
          props.onValue?.(v);
        }}
      />
      <button type="button">ailleurs</button>
    </div>
  );
}

const input = () => screen.getByPlaceholderText<HTMLInputElement>('JJ/MM/AAAA');
const openButton = () => screen.getByRole('button', { name: 'Ouvrir le calendrier pour Date dépôt' });
const dialog = () => screen.queryByRole('dialog', { name: 'Calendrier Date dépôt' });
const monthSelect = () => screen.getByRole<HTMLSelectElement>('combobox', { name: 'Mois' });
const yearSelect = () => screen.getByRole<HTMLSelectElement>('combobox', { name: 'Année' });

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

describe('typing', () => {
  it('masks as it goes and keeps at most JJ/MM/AAAA', async () => {
    const user = userEvent.setup();
    const seen: string[] = [];
    render(<Harness onValue={(v) => seen.push(v)} />);
    await user.type(input(), '20112026');
    expect(input().value).toBe('20/11/2026');
    expect(seen.slice(0, 4)).toEqual(['2', '20', '20/1', '20/11']);
    expect(input()).toHaveAttribute('maxlength', '10');
    expect(input()).toHaveAttribute('inputmode', 'numeric');
    expect(input()).toHaveAttribute('autocomplete', 'off');
  });

  it('turns a pasted ISO date into the stored form', async () => {
    const user = userEvent.setup();
    render(<Harness />);
    await user.click(input());
    await user.paste('2026-11-20');
    expect(input().value).toBe('20/11/2026');
  });

  it('shows the day error at the second digit, and nothing after one digit', async () => {
    const user = userEvent.setup();
    render(<Harness />);
    await user.type(input(), '3');
    expect(screen.queryByText('Le jour doit être compris entre 01 et 31.')).toBeNull();
    await user.type(input(), '2');
    expect(screen.getByText('Le jour doit être compris entre 01 et 31.')).toBeInTheDocument();
    expect(input()).toHaveAttribute('aria-invalid', 'true');
  });

  it('runs the full validation on leaving the input', async () => {
    const user = userEvent.setup();
    render(<Harness />);
    await user.type(input(), '00052026');
    expect(screen.getByText('Le jour doit être compris entre 01 et 31.')).toBeInTheDocument();
    await user.tab();
    expect(screen.getByText("La date 00/05/2026 n'existe pas dans le calendrier.")).toBeInTheDocument();
  });

  it.each([
    [true, 'La date est obligatoire (format JJ/MM/AAAA).'],
    [false, null],
  ])('on leaving an empty field (required %s) shows %j', async (required, message) => {
    const user = userEvent.setup();
    render(<Harness required={required} />);
    await user.click(input());
    await user.tab();
    if (message) expect(screen.getByText(message)).toBeInTheDocument();
    else expect(input()).not.toHaveAttribute('aria-invalid');
  });

  it("shows the form's message when the field has none of its own, and its own first", async () => {
    const user = userEvent.setup();
    render(<Harness initial="20/11/2026" error="Champ refusé par le formulaire" />);
    expect(screen.getByText('Champ refusé par le formulaire')).toBeInTheDocument();
    await user.clear(input());
    await user.type(input(), '99');
    expect(screen.getByText('Le jour doit être compris entre 01 et 31.')).toBeInTheDocument();
    expect(screen.queryByText('Champ refusé par le formulaire')).toBeNull();
  });
});

describe('segment selection', () => {
  it.each<[number, [number, number]]>([
    [0, [0, 2]],
    [2, [0, 2]],
    [3, [3, 5]],
    [5, [3, 5]],
    [6, [6, 10]],
    [10, [6, 10]],
  ])('caret %i selects %j', (caret, range) => {
    expect(segmentAt(caret)).toEqual(range);
  });

  it('selects the month on a double click and on a second tap within 320 ms', () => {
    vi.useFakeTimers({ toFake: ['Date'] });
    render(<Harness initial="20/11/2026" />);
    const el = input();
    el.setSelectionRange(4, 4);
    fireEvent.doubleClick(el);
    expect([el.selectionStart, el.selectionEnd]).toEqual([3, 5]);

    el.setSelectionRange(8, 8);
    fireEvent.pointerUp(el, { pointerType: 'touch' });
    vi.advanceTimersByTime(400);
    fireEvent.pointerUp(el, { pointerType: 'touch' });
    expect([el.selectionStart, el.selectionEnd]).toEqual([8, 8]); // too slow: no selection
    vi.advanceTimersByTime(300);
    fireEvent.pointerUp(el, { pointerType: 'touch' });
    expect([el.selectionStart, el.selectionEnd]).toEqual([6, 10]);
  });
});

describe('calendar', () => {
  it('opens on the month of a valid date, weeks from Monday, the day marked', async () => {
    const user = userEvent.setup();
    render(<Harness initial="15/02/2026" />);
    expect(openButton()).toHaveAttribute('title', 'Choisir dans le calendrier (sélection directe année / décennie)');
    await user.click(openButton());
    expect(dialog()).toBeInTheDocument();
    expect(monthSelect().value).toBe('2');
    expect(yearSelect().value).toBe('2026');
    expect(screen.getAllByRole('columnheader').map((h) => h.textContent)).toEqual([
      'Lu',
      'Ma',
      'Me',
      'Je',
      'Ve',
      'Sa',
      'Di',
    ]);
    // February 2026 starts on a Sunday: six empty cells
    expect(dialog()!.querySelectorAll('.kovari-cal-vide')).toHaveLength(6);
    const days = dialog()!.querySelectorAll('.kovari-cal-jour');
    expect(days).toHaveLength(28);
    expect(screen.getByRole('button', { name: '15', pressed: true })).toBeInTheDocument();
    expect(yearSelect().options[0].value).toBe('1920');
    expect(yearSelect().options[yearSelect().options.length - 1].value).toBe('2050');
    expect(Array.from(monthSelect().options).map((o) => o.text)).toEqual([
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
    ]);
  });

  it('opens on the current month when the value is not a valid date', async () => {
    const user = userEvent.setup();
    render(<Harness initial="31/02/2026" />);
    await user.click(openButton());
    const now = new Date();
    expect(monthSelect().value).toBe(String(now.getMonth() + 1));
    expect(yearSelect().value).toBe(String(now.getFullYear()));
    expect(screen.queryByRole('button', { pressed: true })).toBeNull();
  });

  it('sets a chosen day after moving through months and decades, then closes', async () => {
    const user = userEvent.setup();
    render(<Harness initial="15/02/1925" />);
    await user.click(openButton());
    await user.click(screen.getByTitle('Reculer de 10 ans'));
    expect(yearSelect().value).toBe('1920');
    await user.click(screen.getByTitle('Reculer de 10 ans'));
    expect(yearSelect().value).toBe('1920');
    await user.selectOptions(yearSelect(), '2045');
    await user.click(screen.getByTitle('Avancer de 10 ans'));
    expect(yearSelect().value).toBe('2050');
    await user.selectOptions(monthSelect(), 'Décembre');
    await user.click(screen.getByRole('button', { name: '7' }));
    expect(input().value).toBe('07/12/2050');
    expect(dialog()).toBeNull();
    expect(input()).not.toHaveAttribute('aria-invalid');
  });

  it('"Aujourd\'hui" sets today and clears the error', async () => {
    const user = userEvent.setup();
    render(<Harness />);
    await user.type(input(), '45');
    await user.click(openButton());
    await user.click(screen.getByRole('button', { name: "Aujourd'hui" }));
    expect(input().value).toBe(today());
    expect(dialog()).toBeNull();
    expect(screen.queryByText('Le jour doit être compris entre 01 et 31.')).toBeNull();
  });

  it('takes a date from the platform picker', async () => {
    const user = userEvent.setup();
    render(<Harness initial="20/11/2026" />);
    const system = document.querySelector('input[type="date"]') as HTMLInputElement;
    expect(system.value).toBe('2026-11-20');
    await user.click(openButton());
    expect(screen.getByRole('button', { name: 'Système' })).toHaveAttribute('title', 'Sélecteur système');
    fireEvent.change(system, { target: { value: '2027-03-09' } });
    expect(input().value).toBe('09/03/2027');
    expect(dialog()).toBeNull();
  });

  type Closer = [string, (user: ReturnType<typeof userEvent.setup>) => Promise<void> | void];
  it.each<Closer>([
    ['"Fermer"', (user) => user.click(screen.getByRole('button', { name: 'Fermer' }))],
    ['the calendar button again', (user) => user.click(openButton())],
    ['Escape', (user) => user.keyboard('{Escape}')],
    ['a press outside the field', (user) => user.click(screen.getByRole('button', { name: 'ailleurs' }))],
    ['the back request', () => act(() => void window.dispatchEvent(new Event(BACK_CALENDAR_EVENT)))],
  ])('closes on %s', async (_name, closeIt) => {
    const user = userEvent.setup();
    render(<Harness initial="20/11/2026" />);
    await user.click(openButton());
    expect(isDatePickerOpen()).toBe(true);
    await closeIt(user);
    expect(dialog()).toBeNull();
    expect(isDatePickerOpen()).toBe(false);
    expect(input().value).toBe('20/11/2026');
  });

  it('stays open on a press inside it', async () => {
    const user = userEvent.setup();
    render(<Harness initial="20/11/2026" />);
    await user.click(openButton());
    await user.click(monthSelect());
    expect(dialog()).toBeInTheDocument();
  });
});

it('counts blank cells for months starting on each weekday', () => {
  expect(leadingBlanks(2026, 2)).toBe(6); // Sunday
  expect(leadingBlanks(2026, 6)).toBe(0); // Monday
  expect(leadingBlanks(2026, 1)).toBe(3); // Thursday
});
