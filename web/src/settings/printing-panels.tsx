// The printing tabs: the printers with the cash drawer, and the documents. Both shape what the
// master's venue prints, so a replica shows them as not available.
import type { ReactNode } from 'react';

import { NotAvailable } from '../ui/NotAvailable';
import { DocumentsTab } from './documents/DocumentsTab';
import { PrintersTab } from './printers/PrintersTab';

export const PRINTING_PANELS: Readonly<Record<string, (props: { master: boolean }) => ReactNode>> = {
  printers: (p) => (p.master ? <PrintersTab /> : <NotAvailable surface="corvanto.settings_page.not_in_build" />),
  documents: (p) => (p.master ? <DocumentsTab /> : <NotAvailable surface="corvanto.settings_page.not_in_build" />),
};

export const PRINTING_TABS: readonly string[] = Object.keys(PRINTING_PANELS);
