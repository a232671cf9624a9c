// Reading a file the user has chosen, whole.

function read<T>(
  start: (reader: FileReader) => void,
  take: (result: FileReader['result']) => T | undefined,
): Promise<T> {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => {
      const value = take(reader.result);
      if (value === undefined) reject(new Error('lecture'));
      else resolve(value);
    };
    reader.onerror = () => reject(reader.error ?? new Error('lecture'));
    start(reader);
  });
}

/** The file as UTF-8 text. */
export function readFileText(file: Blob): Promise<string> {
  return read(
    (r) => r.readAsText(file, 'utf-8'),
    (result) => (typeof result === 'string' ? result : undefined),
  );
}

/** The file's bytes, as they are on disk. */
export function readFileBytes(file: Blob): Promise<Uint8Array> {
  return read(
    (r) => r.readAsArrayBuffer(file),
    (result) => (result !== null && typeof result !== 'string' ? new Uint8Array(result) : undefined),
  );
}
