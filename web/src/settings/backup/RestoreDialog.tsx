// Putting a backup back: a copy on this device or an archive at the destination. A holder of
// "data.reset" approves with their PIN (only its proof leaves the dialog); the archive's
// passphrase is read by the back end from its own store, so this dialog never holds it.
import { useEffect, useState } from 'react';

import { formatDateTime } from '../../format/dates';
import { commands } from '../../generated/bindings';
import type { DatabaseCounts, OpenOrderRow } from '../../generated/records';
import { useT } from '../../i18n/react';
import { usePinApproval } from '../../staff/approval';
import { PIN_MIN } from '../../staff/pin';
import { TillDialog } from '../../ui/Dialog';
import { ApproverPin } from '../../ui/ApproverPin';
import { messageOf, PASSPHRASE_KEY, settle } from './rules';
import { unfinished, UnfinishedWork } from './Unfinished';

const D = 'corvanto.data.';
const B = 'corvanto.backup.';

export type RestoreTarget = { kind: 'local' | 'archive'; name: string; taken: string };

export function RestoreDialog({ target, master, onClose }: { target: RestoreTarget; master: boolean; onClose: () => void }) {
  const { t } = useT();
  const [counts, setCounts] = useState<DatabaseCounts | null>(null);
  const [orders, setOrders] = useState<OpenOrderRow[] | null>(null);
  const [last, setLast] = useState<string | null>(null);
  const { holders, approver, choose, pin, setPin, working, failure, begin, fail } = usePinApproval('data.reset');

  useEffect(() => {
    let live = true;
    void settle(commands.databaseStats()).then((stats) => {
      if (!live || stats.status !== 'ok') return;
      setCounts(stats.data.counts);
      setLast(stats.data.lastEventAt);
    });
    if (master) void settle(commands.openOrdersAtClose()).then((read) => live && read.status === 'ok' && setOrders(read.data));
    return () => {
      live = false;
    };
  }, [master]);

  const missing = [approver === null ? t(`${D}need_approver`) : null, pin.length < PIN_MIN ? t(`${D}need_pin`) : null].filter((x): x is string => x !== null);

  const restore = async () => {
    const approval = missing.length > 0 ? null : await begin();
    if (approval === null) return;
    const { approver: { id: staffId }, proof } = approval;
    let answer;
    if (target.kind === 'local') {
      answer = await settle(commands.restoreBackup({ name: target.name, staffId, pinProof: proof }));
    } else {
      const stored = await settle(commands.secretIsSet({ key: PASSPHRASE_KEY }));
      if (!(stored.status === 'ok' && stored.data)) {
        const status = await settle(commands.offsiteStatus());
        if (status.status !== 'ok' || status.data.encrypted) return fail(t(`${B}off_pass_missing`));
      }
      answer = await settle(commands.offsiteRestore({ name: target.name, staffId, pinProof: proof }));
    }
    // On success the program starts again on the restored copy; only a failure comes back here.
    if (answer.status === 'error') fail(messageOf(answer.error));
  };

  const work = counts ? unfinished(counts) : [];
  return (
    <TillDialog title={t(`${D}restore_title`)} onClose={() => !working && onClose()} wide footer={(
      <>
        <button type="button" className="till-button till-button--outline" disabled={working} onClick={onClose}>{t('common.cancel')}</button>
        <button type="button" className="till-button till-button--primary" disabled={working || missing.length > 0} onClick={() => void restore()}>{t(working ? `${D}restoring` : `${D}restore`)}</button>
      </>
    )}>
      <p>{t(`${D}restore_body`, { taken: target.taken })}</p>
      {counts && counts.events > 0 ? <p>{t(`${D}restore_replaces`, { count: counts.orders, last: last ? formatDateTime(last) : '—' })}</p> : null}
      {counts && work.length > 0 ? (
        <>
          <UnfinishedWork counts={counts} orders={orders} />
          <p className="settings-row__hint">{t(`${D}restore_outstanding_hint`)}</p>
        </>
      ) : null}
      {target.kind === 'archive' ? <p>{t(`${B}off_restore_photos_note`)}</p> : null}
      <p>{t(`${D}restore_backup_promise`)}</p>
      <ApproverPin holders={holders} approver={approver} onApprover={choose} pin={pin} onPin={setPin}
        onDone={() => void restore()} doneDisabled={missing.length > 0 || working} working={working} />
      {missing.length > 0 ? <p role="status">{t(`${D}still_needed`, { items: missing.join(' · ') })}</p> : null}
      {failure ? <p role="alert">{failure}</p> : null}
      {working ? <div className="backup-overlay" role="alert" aria-busy="true">{t(`${D}restoring`)}</div> : null}
    </TillDialog>
  );
}
