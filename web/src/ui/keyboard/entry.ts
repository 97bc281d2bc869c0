// Which elements take typed text, as the on-screen keyboard sees them. A numeric field's own input
// mode is kept in a data attribute while the keyboard provider hides the web view's keyboard for it.

const TYPED = new Set(['text', 'search', 'email', 'tel', 'url', 'password', 'number', '']);
export const OWN_MODE = 'kbInputmode';

/** The input mode the page asked for, before the provider turned it to "none". */
export function ownInputMode(element: HTMLElement): string | null {
  return element.dataset[OWN_MODE] ?? element.getAttribute('inputmode');
}

/** An editable text field, text area or editable element whose own input mode is not "none". */
export function isTextEntry(element: Element | null): element is HTMLElement {
  if (!(element instanceof HTMLElement)) return false;
  if (ownInputMode(element) === 'none') return false;
  if (element instanceof HTMLInputElement) return TYPED.has(element.type) && !element.readOnly && !element.disabled;
  if (element instanceof HTMLTextAreaElement) return !element.readOnly && !element.disabled;
  return element.isContentEditable;
}

const FOCUSABLE = 'a[href], button, input, select, textarea, [tabindex]:not([tabindex="-1"]), [contenteditable]:not([contenteditable="false"])';

/** The first element within `root` that Tab would reach. */
export function firstFocusable(root: HTMLElement): HTMLElement | null {
  for (const element of root.querySelectorAll<HTMLElement>(FOCUSABLE)) {
    if (element.matches(':disabled') || element.getAttribute('tabindex') === '-1' || element.hidden) continue;
    if (element instanceof HTMLInputElement && element.type === 'hidden') continue;
    return element;
  }
  return null;
}

/**
 * Turns every asked-for input mode under `root` to "none" (kept aside in the data attribute), or
 * back, so that the web view shows no keyboard of its own beside the program's.
 */
export function hideInputModes(root: Element, hide: boolean): void {
  if (hide) {
    const own = root instanceof HTMLElement && root.hasAttribute('inputmode') ? [root] : [];
    for (const element of [...own, ...root.querySelectorAll<HTMLElement>('[inputmode]')]) {
      const mode = element.getAttribute('inputmode');
      if (mode === null || mode === 'none') continue;
      element.dataset[OWN_MODE] = mode;
      element.setAttribute('inputmode', 'none');
    }
    return;
  }
  for (const element of root.querySelectorAll<HTMLElement>('[data-kb-inputmode]')) {
    element.setAttribute('inputmode', element.dataset[OWN_MODE] ?? '');
    delete element.dataset[OWN_MODE];
  }
}
