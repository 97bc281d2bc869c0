// The printing tabs as the rest of the window sees them: the printers with the cash drawer, and the
// documents. Both shape what the master's venue prints, so a replica shows them as not available.
// (The print service and the documents' layouts, which the screens share, are printing/ and documents/.)
import type { ReactNode } from 'react';

import { masterOnly } from '../ui/NotAvailable';
import { DocumentsTab } from './documents/DocumentsTab';
import { PrintersTab } from './PrintersTab';

export const PRINTERS_TABS: Readonly<Record<string, (p: { master: boolean }) => ReactNode>> = {
  printers: (p) => masterOnly(p.master, <PrintersTab />),
  documents: (p) => masterOnly(p.master, <DocumentsTab />),
};
