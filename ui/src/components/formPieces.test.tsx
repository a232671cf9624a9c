import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { FilePicker } from './FilePicker';
import { LabelledField } from './LabelledField';

afterEach(cleanup);

describe('LabelledField', () => {
  it.each([
    { name: 'a bare field', props: {}, label: 'Ville', described: [] as string[], invalid: false },
    { name: 'a required field', props: { required: true }, label: 'Ville *', described: [], invalid: false },
    { name: 'a hint', props: { hint: 'Sur le ticket' }, label: 'Ville', described: ['Sur le ticket'], invalid: false },
    {
      name: 'a hint and an error',
      props: { hint: 'Sur le ticket', error: 'Obligatoire' },
      label: 'Ville',
      described: ['Sur le ticket', 'Obligatoire'],
      invalid: true,
    },
  ])('labels the control and describes it by its hint and error: $name', ({ props, label, described, invalid }) => {
    render(
      <LabelledField id="ville" label="Ville" {...props}>
        <input />
      </LabelledField>,
    );
    const control = screen.getByLabelText(label);
    expect(control).toHaveAttribute('id', 'ville');
    const ids = control.getAttribute('aria-describedby')?.split(' ') ?? [];
    expect(ids.map((id) => document.getElementById(id)?.textContent)).toEqual(described);
    expect(control.getAttribute('aria-invalid')).toBe(invalid ? 'true' : null);
    if (invalid) expect(screen.getByRole('alert')).toHaveTextContent('Obligatoire');
  });

  it('keeps a description the control already had and the extra classes', () => {
    const { container } = render(
      <LabelledField id="pin" label="PIN" error="Trop court" className="kovari-champ-large">
        <input aria-describedby="pin-regle" />
      </LabelledField>,
    );
    expect(screen.getByLabelText('PIN')).toHaveAttribute('aria-describedby', 'pin-regle pin-erreur');
    expect(container.firstElementChild).toHaveClass('kovari-champ', 'kovari-champ-large');
  });

  it('puts a mark beside the label without naming the control by it, and titles the label', () => {
    render(
      <LabelledField
        id="montant"
        label="Montant"
        required
        labelTitle="Montant total du ticket"
        labelAside={<span aria-hidden="true">?</span>}
      >
        <input />
      </LabelledField>,
    );
    const control = screen.getByLabelText('Montant *');
    expect(control).toHaveAttribute('id', 'montant');
    const label = document.querySelector('label[for="montant"]');
    expect(label).toHaveAttribute('title', 'Montant total du ticket');
    expect(label?.nextElementSibling).toHaveTextContent('?');
  });
});

describe('FilePicker', () => {
  function choose(input: HTMLElement, files: File[]) {
    Object.defineProperty(input, 'files', { value: files, configurable: true });
    fireEvent.change(input);
  }

  it('opens the hidden input from the button, hands over the chosen file and lets the same file be chosen again', () => {
    const onFile = vi.fn();
    render(
      <FilePicker accept="application/json" label="Importer" onFile={onFile}>
        Importer le fichier
      </FilePicker>,
    );
    const input = screen.getByLabelText<HTMLInputElement>('Importer');
    expect(input).toHaveAttribute('type', 'file');
    expect(input).toHaveAttribute('accept', 'application/json');
    const click = vi.spyOn(input, 'click');
    fireEvent.click(screen.getByRole('button', { name: 'Importer le fichier' }));
    expect(click).toHaveBeenCalledOnce();

    const file = new File(['{}'], 'paquet.json');
    choose(input, [file]);
    choose(input, []);
    expect(onFile.mock.calls).toEqual([[file]]);
    expect(input.value).toBe('');
  });

  it('cannot be opened while disabled', () => {
    render(
      <FilePicker accept="*" label="Importer" onFile={() => {}} disabled>
        Importer
      </FilePicker>,
    );
    expect(screen.getByRole('button', { name: 'Importer' })).toBeDisabled();
  });
});
