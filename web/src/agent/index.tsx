// The assistants feature as the rest of the window sees it: its settings tab, on the master only.
import type { ReactNode } from 'react';

import { masterOnly } from '../ui/NotAvailable';
import { AgentTab } from './AgentTab';

export const AGENT_TABS: Readonly<Record<string, (p: { master: boolean; readOnly: boolean }) => ReactNode>> = {
  agent: (p) => masterOnly(p.master, <AgentTab readOnly={p.readOnly} />),
};
