import { useRef, type ReactElement, type ReactNode } from 'react';

export interface FileInputOptions {
  /** File types offered by the system picker. */
  accept: string;
  /** Accessible name of the hidden file input. */
  label: string;
  onFile: (file: File) => void;
  /** Test id of the hidden input, for tests that hand it a file directly. */
  testId?: string;
}

export interface FilePickerProps extends FileInputOptions {
  disabled?: boolean;
  /** Content of the visible button. */
  children: ReactNode;
}

/**
 * The hidden file input and the call that opens the system picker, for a screen
 * whose button lives apart from the input (a tool drawer that closes, for one).
 */
export function useFilePicker({ accept, label, onFile, testId }: FileInputOptions): {
  open: () => void;
  input: ReactElement;
} {
  const ref = useRef<HTMLInputElement>(null);
  const input = (
    <input
      ref={ref}
      className="kovari-fichier-cache"
      type="file"
      accept={accept}
      aria-label={label}
      data-testid={testId}
      onChange={(e) => {
        const file = e.target.files?.[0];
        // Emptied so that the same file can be chosen again.
        e.target.value = '';
        if (file) onFile(file);
      }}
    />
  );
  return { open: () => ref.current?.click(), input };
}

/** A button that opens the system file picker through a hidden file input. */
export function FilePicker({ accept, label, onFile, testId, disabled, children }: FilePickerProps) {
  const picker = useFilePicker({ accept, label, onFile, testId });
  return (
    <>
      <button type="button" className="kovari-bouton" disabled={disabled} onClick={picker.open}>
        {children}
      </button>
      {picker.input}
    </>
  );
}
