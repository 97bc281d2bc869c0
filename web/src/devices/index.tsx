// The devices feature as the rest of the window sees it: its settings tab, on the master only (what
// joining shares with it, the pairing link, the code watch and the fingerprint, is connection/'s).
import type { ReactNode } from 'react';

import { masterOnly } from '../ui/NotAvailable';
import { DevicesTab } from './DevicesTab';

export const DEVICES_TABS: Readonly<Record<string, (p: { master: boolean }) => ReactNode>> = {
  devices: (p) => masterOnly(p.master, <DevicesTab />),
};
