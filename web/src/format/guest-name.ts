// A guest's name as shown. Erasing a guest overwrites every stored name with one mark, which the
// screens show as a translated label rather than as the bare sign.
import { translate } from '../i18n/i18n';

/** What an erased guest's stored name became. */
export const ERASED_GUEST = '\u2205';

/** The name to show: the erased-guest label for the mark, else the name as stored. */
export function guestName(name: string): string {
  return name === ERASED_GUEST ? translate('corvanto.customers.erased_guest') : name;
}
