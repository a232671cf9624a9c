/** Reads a chosen file whole as UTF-8 text. */
export function readFileText(file: Blob): Promise<string> {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => (typeof reader.result === 'string' ? resolve(reader.result) : reject(new Error('lecture')));
    reader.onerror = () => reject(reader.error ?? new Error('lecture'));
    reader.readAsText(file, 'utf-8');
  });
}
