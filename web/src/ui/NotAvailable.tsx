// What a surface that this build lacks shows: one plain sentence, never a pretended success.
import type { ReactNode } from 'react';

import { useT } from '../i18n/react';

export function NotAvailable({ surface }: { surface: string }) {
  const { t } = useT();
  return (
    <div className="not-available" role="status">
      <p>{t('corvanto.shell.not_available', { surface: t(surface) })}</p>
    </div>
  );
}

/** A settings tab that shapes the master's venue: a replica shows it as not in this build. */
export const masterOnly = (master: boolean, tab: ReactNode): ReactNode => (master ? tab : <NotAvailable surface="corvanto.settings_page.not_in_build" />);
