// Whether the venue's back office owns some of the settings pages: the flag the frame reads, and
// the badge that says so on each page the back office owns.
import { useCallback, useEffect, useState, type ReactNode } from 'react';

import type { KeptIdentity } from '../backoffice';
import { readManaged } from '../platform/backoffice-client';
import { useT } from '../i18n/react';
import { reportReadFailure } from '../logger';
import { preservedVenueName, restorePreservedVenue } from '../platform/preserved-venue';
import { writeSettingEntries } from '../platform/settings';
import { LoadFailedNotice } from '../notices';
import { TillDialog } from '../ui/Dialog';
import { settingsActor } from '../staff/settings-actor';
import { identityOfKeys, publishIdentity, readIdentityKeys, storedIdentityOf } from './identity';

/** The pages a connected back office owns. */
export const MANAGED_TABS: ReadonlySet<string> = new Set(['identity', 'catalog', 'staff', 'hours']);


/** The managed flag, read again whenever `tab` changes and on `retry`; `failed` after a failed read. */
function useManaged(tab: string | null): { managed: boolean | null; failed: boolean; retry: () => Promise<void> } {
  const [managed, setManaged] = useState<boolean | null>(null);
  const [failed, setFailed] = useState(false);
  const read = useCallback(async () => {
    const flag = await readManaged();
    // A failed read keeps the owned pages locked: nothing is saved over what the back office owns.
    setManaged(flag);
    setFailed(flag === null);
    if (flag === null) reportReadFailure('settings managed flag', 'the backoffice status could not be read');
  }, []);
  useEffect(() => {
    void read();
  }, [tab, read]);
  return { managed, failed, retry: read };
}

/**
 * A tab under the managed flag: after a failed read the notice with its retry, and the pages a back
 * office may own stay locked (not shown, so nothing is saved over them) until a read succeeds.
 */
export function ManagedGate({ tab, children }: { tab: string; children: (managed: boolean | null) => ReactNode }) {
  const { t } = useT();
  const { managed, failed, retry } = useManaged(tab);
  return (
    <>
      {managed === true && MANAGED_TABS.has(tab) ? <div className="settings-page__badges"><ManagedBadge tab={tab} /></div> : null}
      {failed ? <LoadFailedNotice title={t('corvanto.settings_page.managed_read_failed')} detail={null} onRetry={retry} /> : null}
      {failed && MANAGED_TABS.has(tab) ? null : children(managed)}
    </>
  );
}

export function ManagedBadge({ tab }: { tab: string }) {
  const { t } = useT();
  const [open, setOpen] = useState(false);
  const label = t('corvanto.settings_page.managed_badge');
  return (
    <>
      <button type="button" className="button-outline settings-page__badge" onClick={() => setOpen(true)}>{label}</button>
      {open ? (
        <TillDialog title={label} onClose={() => setOpen(false)} footer={
          <button type="button" className="till-button till-button--primary" onClick={() => setOpen(false)}>{t('common.close')}</button>
        }>
          <p>{t(`corvanto.settings_page.managed_${tab}`)}</p>
        </TillDialog>
      ) : null}
    </>
  );
}


export const keptIdentity: KeptIdentity = {
  read: preservedVenueName,
  settle: async (putBack) => {
    const actor = settingsActor();
    if (putBack && (await restorePreservedVenue(actor))) {
      // The document is the venue's own again; its keys follow it as any save publishes them.
      const read = await readIdentityKeys();
      const own = storedIdentityOf(read);
      if (own) await publishIdentity(own, read);
      return;
    }
    await writeSettingEntries(actor, [['venue.local', identityOfKeys(await readIdentityKeys())]]);
  },
};
