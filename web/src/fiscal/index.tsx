// The fiscal register as the rest of the window sees it: its settings tab, the service the signed-in
// frame runs, the Z reading the register's close takes, and the venue's country the scale tab reads.
import type { ReactNode } from 'react';

import { FiscalTab } from './FiscalTab';

export { FiscalService, takeZReading } from './FiscalService';
export { readCountry } from './service';

export const FISCAL_TABS: Readonly<Record<string, (p: { readOnly: boolean }) => ReactNode>> = {
  fiscal: (p) => <FiscalTab readOnly={p.readOnly} />,
};
