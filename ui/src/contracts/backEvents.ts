// The back request travels as window events: the shell raises them, the screens
// under it answer.

/** A step back, asked by the back buttons and the system's back action. */
export const BACK_EVENT = 'kovari-back';

/**
 * The back request offered to the module screen first (cancelable): a screen that
 * closed a layer of its own (a form, a viewer) cancels it, and the shell goes no further.
 */
export const BACK_MODULE_EVENT = 'kovari-back-module';

/** The back request that closes an open calendar (date field) before anything else. */
export const BACK_CALENDAR_EVENT = 'kovari-back-cal';
