// The revenue service's feature as the rest of the window sees it: its settings tab, and the
// documents panel of one order the orders' detail shows (the frame mounts its page; the service's
// client and the invoice sheet are tax-documents/').
import type { ReactNode } from 'react';

import { B2bTab } from './B2bTab';

export { OrderDocuments, useOrderDocuments } from './OrderDocuments';

export const B2B_TABS: Readonly<Record<string, (p: { readOnly: boolean }) => ReactNode>> = {
  b2b: (p) => <B2bTab readOnly={p.readOnly} />,
};
