// The printing tabs: the printers with the cash drawer, and the documents. Both shape what the
// master's venue prints, so a replica shows them as not available.
import type { ReactNode } from 'react';

import { masterOnly } from '../ui/NotAvailable';
import { DocumentsTab } from '../printers/documents/DocumentsTab';
import { PrintersTab } from '../printers/PrintersTab';

export const PRINTING_PANELS: Readonly<Record<string, (props: { master: boolean }) => ReactNode>> = {
  printers: (p) => masterOnly(p.master, <PrintersTab />),
  documents: (p) => masterOnly(p.master, <DocumentsTab />),
};

export const PRINTING_TABS: readonly string[] = Object.keys(PRINTING_PANELS);
