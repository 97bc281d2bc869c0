// The kiosk feature as the rest of the window sees it: its settings tab, on the master only, and
// the till's button that pauses the kiosks.
import type { ReactNode } from 'react';

import { masterOnly } from '../ui/NotAvailable';
import { KioskSettingsTab } from './settings/KioskSettingsTab';

export { KioskPauseButton } from './KioskPauseButton';

export const KIOSK_TABS: Readonly<Record<string, (p: { master: boolean; open: (tab: string) => void }) => ReactNode>> = {
  kiosk: (p) => masterOnly(p.master, <KioskSettingsTab onOpen={p.open} />),
};
