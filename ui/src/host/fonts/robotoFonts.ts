// The renderer's Roboto font files, loaded on the first document together with
// the renderer. The font licence travels with the fonts it covers.
import vfs from 'pdfmake/build/vfs_fonts';
import licence from './ROBOTO-LICENCE.txt?raw';

export const ROBOTO_VFS: Record<string, string> = vfs;
export const ROBOTO_LICENCE: string = licence;
