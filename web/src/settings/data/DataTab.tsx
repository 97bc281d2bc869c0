// Settings → This database: what it holds, the two repairs, and the danger zone whose three
// resets each need the venue's name typed back, a holder of "data.reset" and that person's PIN.
import { useCallback, useEffect, useState } from 'react';

import { formatDateTime } from '../../format/dates';
import { commands } from '../../generated/bindings';
import type { DatabaseStats, OpenOrderRow } from '../../generated/records';
import { useT } from '../../i18n/react';
import { LoadFailedNotice } from '../../notices';
import { readSettingOrNull } from '../../platform/client';
import { showToast } from '../../platform/toasts';
import { usePinApproval } from '../../staff/approval';
import { PIN_MIN } from '../../staff/pin';
import { exportHours } from '../../timeclock';
import { TillDialog } from '../../ui/Dialog';
import { useOneAtATime } from '../../ui/one-at-a-time';
import { ApproverPin } from '../../ui/ApproverPin';
import { messageOf, settle } from '../backup/rules';
import { unfinished, UnfinishedWork } from '../backup/Unfinished';
import { FieldRow } from '../../ui/settings-rows';
import { namesVenue, nameLabel, shiftSpan, sizeText, type ShiftSpan } from './rules';
import '../backup/backup.css';

const D = 'corvanto.data.';
type Danger = 'clear' | 'setup' | 'factory';

const datesText = (first: string | null, last: string | null) => (first && last ? (first === last ? first : `${first} — ${last}`) : first ?? last ?? '—');

function DangerDialog({ kind, venueName, stats, orders, shifts, onClose }: {
  kind: Danger; venueName: string; stats: DatabaseStats; orders: OpenOrderRow[] | null; shifts: ShiftSpan | null; onClose: () => void;
}) {
  const { t } = useT();
  const [typed, setTyped] = useState('');
  const [reason, setReason] = useState('');
  const { holders, approver, choose, pin, setPin, working, failure, begin, fail } = usePinApproval('data.reset');
  const [exporting, setExporting] = useState(false);
  const work = unfinished(stats.counts);
  const missing = [
    venueName !== '' && !namesVenue(typed, venueName) ? t(`${D}need_name`) : null,
    work.length > 0 && reason.trim() === '' ? t(`${D}need_reason`) : null,
    approver === null ? t(`${D}need_approver`) : null,
    pin.length < PIN_MIN ? t(`${D}need_pin`) : null,
  ].filter((x): x is string => x !== null);

  const go = async () => {
    const approval = missing.length > 0 ? null : await begin();
    if (approval === null) return;
    const args = { confirmVenueName: typed.trim(), reason: reason.trim(), staffId: approval.approver.id, pinProof: approval.proof };
    const done = kind === 'clear' ? await settle(commands.clearTradingHistory(args))
      : kind === 'setup' ? await settle(commands.resetVenueSetup(args)) : await settle(commands.factoryResetMaster(args));
    // On success the program starts again; only a failure comes back here.
    if (done.status === 'error') fail(messageOf(done.error));
  };

  const exportShifts = async (span: ShiftSpan) => {
    setExporting(true);
    await exportHours(span.first, span.last, t);
    setExporting(false);
  };

  return (
    <TillDialog title={t(`${D}${kind}_title`)} onClose={() => !working && onClose()} wide footer={(
      <>
        <button type="button" className="till-button till-button--outline" disabled={working} onClick={onClose}>{t('common.cancel')}</button>
        <button type="button" className="till-button till-button--primary" disabled={working || missing.length > 0} onClick={() => void go()}>{t(`${D}${kind}_button`)}</button>
      </>
    )}>
      <p>{t(`${D}${kind}_confirm_body`)}</p>
      <ul>
        <li>{t(`${D}will_delete_events`, { count: stats.counts.events })}</li>
        <li>{t(`${D}will_delete_orders`, { count: stats.counts.orders })}</li>
        <li>{t(`${D}will_delete_dates`, { dates: datesText(stats.firstBusinessDate, stats.lastBusinessDate) })}</li>
        {shifts ? (
          <li className="data-shifts">
            <span>{t(`${D}will_delete_shifts`, { count: shifts.count })}</span>
            <button type="button" className="till-button till-button--outline" disabled={working || exporting} onClick={() => void exportShifts(shifts)}>
              {t('corvanto.timeclock.report.export')}
            </button>
            <span className="settings-row__hint">{t(`${D}shifts_export_first`)}</span>
          </li>
        ) : null}
        {kind !== 'clear' ? <li>{t(`${D}will_delete_settings`)}</li> : null}
        {kind !== 'clear' ? <li>{t(`${D}will_delete_credentials`)}</li> : null}
      </ul>
      <p>{t(`${D}backup_promise`)}</p>
      <UnfinishedWork counts={stats.counts} orders={orders} />
      {venueName !== '' ? (
        <FieldRow label={t(`${D}type_venue_name`, { name: nameLabel(venueName) })}>
          {(id) => <input id={id} type="text" autoComplete="off" className="backup-wide-input" value={typed} disabled={working} onChange={(e) => setTyped(e.target.value)} />}
        </FieldRow>
      ) : null}
      {work.length > 0 ? (
        <FieldRow label={t(`${D}reason_label`)}>
          {(id) => <input id={id} type="text" className="backup-wide-input" placeholder={t(`${D}reason_placeholder`)} value={reason} disabled={working} onChange={(e) => setReason(e.target.value)} />}
        </FieldRow>
      ) : null}
      <ApproverPin holders={holders} approver={approver} onApprover={choose} pin={pin} onPin={setPin}
        onDone={() => void go()} doneDisabled={missing.length > 0 || working} working={working} />
      {missing.length > 0 ? <p role="status">{t(`${D}still_needed`, { items: missing.join(' · ') })}</p> : null}
      {failure ? <p role="alert">{failure}</p> : null}
      {working ? <div className="backup-overlay" role="alert" aria-busy="true">{t(`${D}working`)}</div> : null}
    </TillDialog>
  );
}

export function DataTab({ master }: { master: boolean }) {
  const { t } = useT();
  const [stats, setStats] = useState<DatabaseStats | null>(null);
  const [venueName, setVenueName] = useState('');
  const [failure, setFailure] = useState<string | null>(null);
  const [revision, setRevision] = useState(0);
  const { busy, run } = useOneAtATime();
  const [danger, setDanger] = useState<Danger | null>(null);
  const [orders, setOrders] = useState<OpenOrderRow[] | null>(null);
  const [shifts, setShifts] = useState<ShiftSpan | null>(null);
  const reload = useCallback(() => setRevision((r) => r + 1), []);

  useEffect(() => {
    let live = true;
    void Promise.all([settle(commands.databaseStats()), readSettingOrNull('venue.name')]).then(([read, name]) => {
      if (!live) return;
      if (read.status === 'ok') {
        setStats(read.data);
        setFailure(null);
      } else setFailure(messageOf(read.error));
      setVenueName(name?.trim() ?? '');
    });
    // The open orders and the shifts only add detail: when they cannot be read, the counts still show.
    if (master) void settle(commands.openOrdersAtClose()).then((read) => live && setOrders(read.status === 'ok' ? read.data : null));
    void readSettingOrNull('timeclock.enabled').then(async (clock) => {
      const read = clock === true ? await settle(commands.shiftsList({ from: null, to: null, staffId: null })) : null;
      if (live) setShifts(read?.status === 'ok' ? shiftSpan(read.data) : null);
    });
    return () => {
      live = false;
    };
  }, [revision, master]);

  const rebuild = () => run(async () => {
    const done = await settle(commands.rebuildProjections());
    if (done.status === 'error') showToast({ tone: 'error', title: messageOf(done.error) });
    else if (done.data.skipped > 0) {
      const types = done.data.skippedByType.map((s) => `${s.eventType} (${s.count})`).join(', ');
      showToast({ tone: 'error', title: t(`${D}rebuilt_partial`, { applied: done.data.applied, skipped: done.data.skipped, types }), ms: 20000 });
    } else showToast({ tone: 'success', title: t(`${D}rebuilt`, { applied: done.data.applied }) });
    reload();
  });
  const compact = () => run(async () => {
    const before = stats?.size.totalBytes ?? 0;
    const done = await settle(commands.compactDatabase());
    if (done.status === 'error') showToast({ tone: 'error', title: messageOf(done.error) });
    else showToast({ tone: 'success', title: t(`${D}compacted`, { freed: sizeText(Math.max(0, before - done.data.size.totalBytes)) }) });
    reload();
  });

  if (stats === null) {
    return failure !== null ? <LoadFailedNotice title={t('corvanto.settings_page.read_failed')} detail={failure} onRetry={reload} /> : null;
  }
  const { size, content, counts } = stats;
  const contents = ([['content_images', content.imagesBytes], ['content_log', content.logBytes], ['content_menu', content.catalogBytes], ['content_close_queue', content.closeQueueBytes]] as const)
    .filter(([, bytes]) => bytes > 0).sort((a, b) => b[1] - a[1]);
  const fact = (label: string, value: string, note?: string) => (
    <div className="data-fact"><dt>{label}</dt><dd>{value}{note ? <span className="settings-row__hint"> {note}</span> : null}</dd></div>
  );
  const cards: Danger[] = master ? ['clear', 'setup', 'factory'] : ['clear', 'factory'];
  const paired = Math.max(0, counts.activeDevices - 1);

  return (
    <div className="settings-stack backup-tab data-tab">
      {failure !== null ? <LoadFailedNotice title={t('corvanto.settings_page.read_failed')} detail={failure} onRetry={reload} stale /> : null}
      <section className="settings-section backup-section" aria-labelledby="data-facts-title">
        <h3 id="data-facts-title">{t(`${D}facts_title`)}</h3>
        <p className="settings-row__hint">{t(`${D}hint_short`)}</p>
        <dl className="data-facts">
          {fact(t(`${D}in_use_since`), stats.since ? formatDateTime(stats.since) : t(`${D}never_used`), stats.ageBasis === 'first_activity' ? t(`${D}since_first_activity`) : undefined)}
          {fact(t(`${D}size`), sizeText(size.totalBytes), size.walBytes > 0 ? t(`${D}including_wal`, { wal: sizeText(size.walBytes) }) : undefined)}
          {fact(t(`${D}events`), String(counts.events))}
          {fact(t(`${D}dates_covered`), datesText(stats.firstBusinessDate, stats.lastBusinessDate))}
          {fact(t(`${D}last_activity`), stats.lastEventAt ? formatDateTime(stats.lastEventAt) : '—')}
          {contents.map(([key, bytes]) => fact(t(`${D}${key}`), sizeText(bytes)))}
        </dl>
        <h4>{t(`${D}support_title`)}</h4>
        <dl className="data-facts">
          {fact(t(`${D}db_file`), stats.dbFile)}
          {fact(t(`${D}epoch`), String(stats.epoch))}
          {fact(t(`${D}schema_version`), stats.schemaAppVersion ? `v${stats.schemaAppVersion}` : t(`${D}not_recorded`))}
        </dl>
      </section>
      <section className="settings-section backup-section" aria-labelledby="data-maintenance-title">
        <h3 id="data-maintenance-title">{t(`${D}maintenance`)}</h3>
        <p className="settings-row__hint">{t(`${D}maintenance_hint`)}</p>
        {size.reclaimableBytes >= 1048576 ? <p>{t(`${D}reclaimable`, { size: sizeText(size.reclaimableBytes) })}</p> : null}
        <div className="backup-actions">
          <button type="button" className="till-button till-button--outline" disabled={busy} onClick={rebuild}>{t(`${D}rebuild`)}</button>
          <button type="button" className="till-button till-button--outline" disabled={busy} onClick={compact}>{t(`${D}compact`)}</button>
        </div>
      </section>
      <section className="settings-section backup-section" aria-labelledby="data-danger-title">
        <h3 id="data-danger-title">{t(`${D}danger_title`)}</h3>
        <p>{t(master ? `${D}danger_master` : `${D}danger_replica`)}</p>
        <UnfinishedWork counts={counts} orders={orders} />
        <div className="data-cards">
          {cards.map((kind) => (
            <div key={kind} className="data-card" role="group" aria-labelledby={`data-${kind}-title`}>
              <h4 id={`data-${kind}-title`}>{t(`${D}${kind}_title`)}</h4>
              <p>{t(`${D}${kind}_body`)}</p>
              <p className="settings-row__hint">{kind === 'factory' && master && paired > 0 ? t(`${D}factory_orphans`, { count: paired }) : t(`${D}${kind}_keeps`)}</p>
              <button type="button" className="till-button till-button--outline" disabled={busy} onClick={() => setDanger(kind)}>{t(`${D}${kind}_button`)}</button>
            </div>
          ))}
        </div>
      </section>
      {danger ? <DangerDialog kind={danger} venueName={venueName} stats={stats} orders={orders} shifts={shifts} onClose={() => setDanger(null)} /> : null}
    </div>
  );
}
