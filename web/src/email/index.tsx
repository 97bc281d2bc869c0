// The e-mail feature as the rest of the window sees it: its settings tab, with the outbox (composing
// and delivering the messages is mail/'s, which the print sheets share).
import type { ReactNode } from 'react';

import { EmailTab } from './EmailTab';

export const EMAIL_TABS: Readonly<Record<string, () => ReactNode>> = {
  email: () => <EmailTab />,
};
