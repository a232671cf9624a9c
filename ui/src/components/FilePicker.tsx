import { useRef, type ReactNode } from 'react';

export interface FilePickerProps {
  /** File types offered by the system picker. */
  accept: string;
  /** Accessible name of the hidden file input. */
  label: string;
  onFile: (file: File) => void;
  disabled?: boolean;
  /** Content of the visible button. */
  children: ReactNode;
}

/** A button that opens the system file picker through a hidden file input. */
export function FilePicker({ accept, label, onFile, disabled, children }: FilePickerProps) {
  const input = useRef<HTMLInputElement>(null);
  return (
    <>
      <button type="button" className="kovari-bouton" disabled={disabled} onClick={() => input.current?.click()}>
        {children}
      </button>
      <input
        ref={input}
        className="kovari-fichier-cache"
        type="file"
        accept={accept}
        aria-label={label}
        onChange={(e) => {
          const file = e.target.files?.[0];
          // Emptied so that the same file can be chosen again.
          e.target.value = '';
          if (file) onFile(file);
        }}
      />
    </>
  );
}
