// The back office as the rest of the window sees it: its settings tab, on the master only and given
// the identity the settings keep, and what the first run, the register's close and the kiosk's
// served skins borrow of its runs: a pull now, the close built and pushed and what became of it,
// and the hand-off of a served skin (the frames start the runs; the typed client is
// platform/backoffice-client).
import type { ReactNode } from 'react';

import { masterOnly } from '../ui/NotAvailable';
import { BackofficeTab, type KeptIdentity } from './BackofficeTab';

export type { KeptIdentity };
export { closeError, closeStateOf, closeWarnings } from './close-state';
export { buildClose, pushBuiltClose, resyncNow, setKioskSkinSync, type ServedKioskSkin } from './sync';

export const backofficeTabs = (kept: KeptIdentity): Readonly<Record<string, (p: { master: boolean; readOnly: boolean }) => ReactNode>> => ({
  backoffice: (p) => masterOnly(p.master, <BackofficeTab kept={kept} readOnly={p.readOnly} />),
});
