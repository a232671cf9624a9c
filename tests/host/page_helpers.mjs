// In-page helpers of the tests that drive the real window through the script
// hook: the source text of the functions that the page script each test hands
// to the window starts with. They act as a user would: values typed into the
// inputs, visible buttons clicked, the notice read; results go back through
// the hook's "kovariTest" message handler.

/**
 * Source text declaring `report`, `sleep`, `waitFor(fn, what, timeout, pas)`,
 * `button(name, root)`, `click(name, root)`, `byLabel`, `type(el or label, value)`,
 * `notice` and `readAll(store)`; `waitMs` is how long `waitFor` waits unless told.
 */
export const pageHelpers = ({ waitMs = 20000 } = {}) => `  const report = (o) => window.webkit.messageHandlers.kovariTest.postMessage(JSON.stringify(o));
  const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
  const waitFor = async (fn, what, timeout = ${Number(waitMs)}, pas = 20) => {
    const end = Date.now() + timeout;
    for (;;) {
      const v = await fn();
      if (v) return v;
      if (Date.now() > end) throw new Error('attente dépassée : ' + what);
      await sleep(pas);
    }
  };
  const visible = (el) => el && el.getClientRects().length > 0;
  const button = (name, root = document) => [...root.querySelectorAll('button')].find(
    (b) => !b.disabled && visible(b) && (b.textContent.trim() === name || b.getAttribute('aria-label') === name));
  const click = async (name, root) => (await waitFor(() => button(name, root), name)).click();
  const byLabel = (text) => {
    const l = [...document.querySelectorAll('label')].find((x) => x.textContent.trim() === text);
    return l && document.getElementById(l.htmlFor);
  };
  const type = (el, value) => {
    if (typeof el === 'string') el = byLabel(el);
    const proto = el instanceof HTMLTextAreaElement ? HTMLTextAreaElement.prototype
      : el instanceof HTMLSelectElement ? HTMLSelectElement.prototype : HTMLInputElement.prototype;
    Object.getOwnPropertyDescriptor(proto, 'value').set.call(el, value);
    el.dispatchEvent(new Event('input', { bubbles: true }));
    el.dispatchEvent(new Event('change', { bubbles: true }));
  };
  const notice = () => document.querySelector('.kovari-avis p')?.textContent ?? '';
  const readAll = (store) => new Promise((resolve, reject) => {
    const open = indexedDB.open('kovari_com_kovari_trelix');
    open.onerror = () => reject(open.error);
    open.onsuccess = () => {
      const req = open.result.transaction(store).objectStore(store).getAll();
      req.onsuccess = () => { open.result.close(); resolve(req.result); };
      req.onerror = () => reject(req.error);
    };
  });`;
