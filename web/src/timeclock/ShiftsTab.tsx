// "Shifts" (who worked when, and corrections) and "Time clock" (long shifts and the tip split).
import { useEffect, useState } from 'react';

import { commands } from '../generated/bindings';
import type { CommandPayloads, ShiftView, StaffView } from '../generated/records';
import { formatBusinessDate, formatDateTime, formatTimeOnly, venueFormats } from '../format/dates';
import { useT } from '../i18n/react';
import { useLoaderInto } from '../loader';
import { LoadFailedNotice } from '../notices';
import { onEvent, readSettings, submit } from '../platform/client';
import { useDeviceId } from '../platform/device';
import { failureText } from '../platform/failure-text';
import { unwrapResult, writeSettingEntries } from '../platform/settings';
import { settingsActor } from '../staff/settings-actor';
import { showToast } from '../platform/toasts';
import { holdsPermission, useStaffState } from '../staff/state';
import { TillDialog } from '../ui/Dialog';
import { clockEntries, DEFAULT_LONG_SHIFT, historyOf, HISTORY_TYPES, longShiftHours, shiftLength, typedTime, weekEnding, zoneParts, type HistoryEntry } from './shifts';
import { roleLabel } from '../staff/staff-roles';

const TIMECLOCK_EVENTS = ['timeclock.clocked_in', 'timeclock.clocked_out', 'timeclock.corrected', 'timeclock.shift_added', 'timeclock.shift_voided'] as const;

type Dialog = { kind: 'add' } | { kind: 'correct' | 'void' | 'show'; shift: ShiftView } | null;

/** `readOnly`: the settings frame opened the tab for someone who may look but not correct; the actions are left out. */
export function ShiftsTab({ readOnly }: { readOnly: boolean }) {
  const { t } = useT();
  const me = useStaffState();
  const deviceId = useDeviceId();
  const everyone = holdsPermission('timeclock.read', me);
  const writes = !readOnly;
  const [range, setRange] = useState<{ from: string; to: string } | null>(null);
  const [today, setToday] = useState('');
  const [staff, setStaff] = useState<StaffView[]>([]);
  const [shifts, setShifts] = useState<ShiftView[] | null>(null);
  const [failed, setFailed] = useState<string | null>(null);
  const [dialog, setDialog] = useState<Dialog>(null);
  const [tick, setTick] = useState(0);
  useEffect(() => {
    void (async () => {
      const date = unwrapResult(await commands.getBusinessDate());
      setToday(date);
      setRange(weekEnding(date));
      const roster = await commands.getStaff();
      if (roster.status === 'ok') setStaff(roster.data);
    })().catch((error: unknown) => setFailed(error instanceof Error ? error.message : String(error)));
  }, []);
  useEffect(() => onEvent(TIMECLOCK_EVENTS, () => setTick((n) => n + 1)), []);
  useEffect(() => {
    if (!range || !me.staff) return;
    void commands.shiftsList({ from: range.from, to: range.to, staffId: everyone ? null : me.staff.id }).then((r) => {
      if (r.status === 'ok') {
        setShifts(r.data);
        setFailed(null);
      } else setFailed(failureText(r.error, t, 'settings').title);
    });
  }, [range, me.staff?.id, everyone, tick]);

  if (failed && shifts === null) return <LoadFailedNotice title={t('corvanto.shifts_tab.read_failed')} detail={failed} onRetry={() => setTick((n) => n + 1)} />;
  if (!range || shifts === null) return null;
  const send: SendShift = async (kind, payload) => {
    if (!me.staff) return null;
    const result = await submit(kind, payload, { deviceId, staffId: me.staff.id });
    if (result.status === 'error') {
      const { title, detail } = failureText(result.error, t, 'settings');
      return detail ? `${title} — ${detail}` : title;
    }
    showToast({ tone: 'success', title: t('corvanto.shifts_tab.saved') });
    setDialog(null);
    setTick((n) => n + 1);
    return null;
  };
  const length = (minutes: number | null | undefined) => {
    const l = shiftLength(minutes);
    return l.key === 'none' ? '—' : t(`corvanto.shifts_tab.length_${l.key}`, l);
  };
  return (
    <div className="settings-stack">
      {everyone ? null : <p className="settings-row__hint">{t('corvanto.shifts_tab.own_only')}</p>}
      <div className="settings-toolbar">
        <label>{t('corvanto.shifts_tab.from')} <input type="date" max={today} value={range.from} onChange={(e) => e.target.value && setRange({ ...range, from: e.target.value })} /></label>
        <label>{t('corvanto.shifts_tab.to')} <input type="date" max={today} value={range.to} onChange={(e) => e.target.value && setRange({ ...range, to: e.target.value })} /></label>
        {writes ? <button type="button" onClick={() => setDialog({ kind: 'add' })}>{t('corvanto.shifts_tab.add')}</button> : null}
      </div>
      {failed ? <LoadFailedNotice title={t('corvanto.shifts_tab.refresh_failed')} detail={failed} onRetry={() => setTick((n) => n + 1)} stale /> : null}
      <p className="settings-row__hint">{t('corvanto.shifts_tab.open_first')}</p>
      {shifts.length === 0 ? <p>{t('corvanto.shifts_tab.none')}</p> : (
        <table className="settings-table">
          <thead><tr><th>{t('corvanto.shifts_tab.person')}</th><th>{t('corvanto.shifts_tab.date')}</th><th>{t('corvanto.shifts_tab.in_out')}</th><th>{t('corvanto.shifts_tab.time')}</th>{writes ? <th /> : null}</tr></thead>
          <tbody>
            {shifts.map((s) => {
              const open = !s.clockedOutAt && !s.voidedAt;
              return (
                <tr key={s.shiftId}>
                  <td>
                    <button type="button" className="button-link" aria-label={t('corvanto.shifts_tab.open_shift', { name: s.staffName, date: formatBusinessDate(s.businessDate) })}
                      onClick={() => setDialog({ kind: 'show', shift: s })}>{s.voidedAt ? <s>{s.staffName}</s> : s.staffName}</button>
                    {open ? <span className="settings-badge"> {t(s.probablyForgotten ? 'corvanto.shifts_tab.forgotten' : 'corvanto.shifts_tab.still_open')}</span> : null}
                    {s.corrected ? <span className="settings-badge"> {t('corvanto.shifts_tab.corrected')}</span> : null}
                    {s.voidedAt ? <span className="settings-badge"> {t('corvanto.shifts_tab.voided')}</span> : null}
                  </td>
                  <td>{formatBusinessDate(s.businessDate)}</td>
                  <td>{formatTimeOnly(s.clockedInAt)} – {s.clockedOutAt ? formatTimeOnly(s.clockedOutAt) : '…'}</td>
                  <td>{length(s.minutes)}</td>
                  {writes ? (
                    <td>
                      {s.voidedAt ? null : (
                        <>
                          <button type="button" className="button-outline" onClick={() => setDialog({ kind: 'correct', shift: s })}>{t(open ? 'corvanto.shifts_tab.clock_out_at' : 'corvanto.shifts_tab.correct')}</button>{' '}
                          <button type="button" className="button-outline" onClick={() => setDialog({ kind: 'void', shift: s })}>{t('corvanto.shifts_tab.void')}</button>
                        </>
                      )}
                    </td>
                  ) : null}
                </tr>
              );
            })}
          </tbody>
        </table>
      )}
      {dialog?.kind === 'show' ? (
        <ShiftDetails shift={dialog.shift} length={length} writes={writes} onClose={() => setDialog(null)}
          onAction={(kind) => setDialog({ kind, shift: dialog.shift })} />
      ) : dialog ? <ShiftDialog dialog={dialog} staff={staff} onClose={() => setDialog(null)} send={send} /> : null}
    </div>
  );
}

// An instant as the date and time fields show it: on the venue's clock, as the engine reads what
// they send back.
const venueParts = (instant: string | null | undefined) => zoneParts(instant, venueFormats().timeZone);

/** One shift: its times, its badges and what happened to it, each change with who made it and why. */
function ShiftDetails({ shift, length, writes, onClose, onAction }: {
  shift: ShiftView; length: (minutes: number | null | undefined) => string; writes: boolean; onClose: () => void; onAction: (kind: 'correct' | 'void') => void;
}) {
  const { t } = useT();
  const [history, setHistory] = useState<HistoryEntry[] | null>(null);
  const [failed, setFailed] = useState<string | null>(null);
  useEffect(() => {
    void commands.eventLog({ types: HISTORY_TYPES, query: shift.shiftId }).then((r) => {
      if (r.status === 'ok') setHistory(historyOf(r.data.rows, shift.shiftId));
      else setFailed(failureText(r.error, t, 'settings').title);
    });
  }, [shift.shiftId]);
  const open = !shift.clockedOutAt && !shift.voidedAt;
  const span = (x: { in: string; out: string | null }) => `${formatDateTime(x.in)} – ${x.out ? formatDateTime(x.out) : '…'}`;
  return (
    <TillDialog title={t('corvanto.shifts_tab.shift_of', { name: shift.staffName })} onClose={onClose} cancel={writes && !shift.voidedAt} footer={writes && !shift.voidedAt ? (
      <>
        <button type="button" className="button-outline" onClick={() => onAction('void')}>{t('corvanto.shifts_tab.void')}</button>
        <button type="button" onClick={() => onAction('correct')}>{t(open ? 'corvanto.shifts_tab.clock_out_at' : 'corvanto.shifts_tab.correct')}</button>
      </>
    ) : undefined}>
      <dl className="settings-facts">
        <dt>{t('corvanto.shifts_tab.history_clocked_in')}</dt><dd>{formatDateTime(shift.clockedInAt)}</dd>
        <dt>{t('corvanto.shifts_tab.history_clocked_out')}</dt><dd>{shift.clockedOutAt ? formatDateTime(shift.clockedOutAt) : t('corvanto.shifts_tab.still_open')}</dd>
        <dt>{t('corvanto.shifts_tab.time')}</dt><dd>{length(shift.minutes)}</dd>
      </dl>
      <p>
        {open ? <span className="settings-badge">{t(shift.probablyForgotten ? 'corvanto.shifts_tab.forgotten' : 'corvanto.shifts_tab.still_open')}</span> : null}
        {shift.corrected ? <span className="settings-badge"> {t('corvanto.shifts_tab.corrected')}</span> : null}
        {shift.voidedAt ? <span className="settings-badge"> {t('corvanto.shifts_tab.voided')}</span> : null}
      </p>
      <h3>{t('corvanto.shifts_tab.history')}</h3>
      {failed ? <p role="alert" className="settings-error">{failed}</p> : history === null ? null : (
        <ol className="settings-history" aria-label={t('corvanto.shifts_tab.history')}>
          {history.map((entry, i) => (
            <li key={i}>
              <strong>{t(`corvanto.shifts_tab.history_${entry.kind}`)}</strong> · {formatDateTime(entry.at)} · {entry.by}
              {entry.before && entry.after ? <div>{span(entry.before)} → {span(entry.after)}</div> : entry.after ? <div>{span(entry.after)}</div> : null}
              {entry.reason ? <div className="settings-row__hint">{entry.reason}</div> : null}
            </li>
          ))}
        </ol>
      )}
    </TillDialog>
  );
}

// A shift command with its kind's own payload: a member left out is a type error, not a text on the wire.
type ShiftKind = 'timeclock.add_shift' | 'timeclock.correct' | 'timeclock.void_shift';
type SendShift = <K extends ShiftKind>(kind: K, payload: CommandPayloads[K]) => Promise<string | null>;

function ShiftDialog({ dialog, staff, onClose, send }: {
  dialog: NonNullable<Dialog>; staff: StaffView[]; onClose: () => void; send: SendShift;
}) {
  const { t } = useT();
  const start = dialog.kind === 'add' ? { in: { date: '', time: '' }, out: { date: '', time: '' } }
    : { in: venueParts(dialog.shift.clockedInAt), out: venueParts(dialog.shift.clockedOutAt) };
  const [person, setPerson] = useState('');
  const [inDate, setInDate] = useState(start.in.date);
  const [inTime, setInTime] = useState(start.in.time);
  const [outDate, setOutDate] = useState(start.out.date);
  const [outTime, setOutTime] = useState(start.out.time);
  const [reason, setReason] = useState('');
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const inAt = typedTime(inDate, inTime);
  const outAt = typedTime(outDate, outTime);
  const startIn = typedTime(start.in.date, start.in.time);
  const startOut = typedTime(start.out.date, start.out.time);
  const ready = reason.trim() !== '' && (dialog.kind === 'add' ? person !== '' && inAt !== null && outAt !== null
    : dialog.kind === 'correct' ? inAt !== null && (inAt !== startIn || (outAt !== null && outAt !== startOut)) : true);
  const go = async () => {
    setBusy(true);
    const failure = dialog.kind === 'add'
      ? inAt !== null && outAt !== null ? await send('timeclock.add_shift', { staffId: person, in: inAt, out: outAt, reason: reason.trim() }) : null
      : dialog.kind === 'correct'
        ? await send('timeclock.correct', { shiftId: dialog.shift.shiftId, reason: reason.trim(), ...(inAt !== null && inAt !== startIn ? { in: inAt } : {}), ...(outAt !== null && outAt !== startOut ? { out: outAt } : {}) })
        : await send('timeclock.void_shift', { shiftId: dialog.shift.shiftId, reason: reason.trim() });
    setBusy(false);
    setError(failure);
  };
  const title = dialog.kind === 'add' ? t('corvanto.shifts_tab.add') : dialog.kind === 'void' ? t('corvanto.shifts_tab.void') : t('corvanto.shifts_tab.correct');
  const action = dialog.kind === 'add' ? t('corvanto.shifts_tab.add') : dialog.kind === 'void' ? t('corvanto.shifts_tab.void') : t('corvanto.shifts_tab.save_correction');
  const times = (
    <>
      <label className="settings-dialog__field">{t('corvanto.shifts_tab.in_date')} <input aria-label={t('corvanto.shifts_tab.in_date')} type="date" value={inDate} onChange={(e) => setInDate(e.target.value)} /></label>
      <label className="settings-dialog__field">{t('corvanto.shifts_tab.in_time')} <input aria-label={t('corvanto.shifts_tab.in_time')} type="text" placeholder="HH:MM" value={inTime} onChange={(e) => setInTime(e.target.value)} /></label>
      <label className="settings-dialog__field">{t('corvanto.shifts_tab.out_date')} <input aria-label={t('corvanto.shifts_tab.out_date')} type="date" value={outDate} onChange={(e) => setOutDate(e.target.value)} /></label>
      <label className="settings-dialog__field">{t('corvanto.shifts_tab.out_time')} <input aria-label={t('corvanto.shifts_tab.out_time')} type="text" placeholder="HH:MM" value={outTime} onChange={(e) => setOutTime(e.target.value)} /></label>
    </>
  );
  return (
    <TillDialog title={title} onClose={onClose} cancel footer={<button type="button" disabled={busy || !ready} onClick={() => void go()}>{action}</button>}>
      {dialog.kind === 'add' ? (
        <label className="settings-dialog__field">{t('corvanto.shifts_tab.person')}
          <select aria-label={t('corvanto.shifts_tab.person')} className="settings-select" value={person} onChange={(e) => setPerson(e.target.value)}>
            <option value="">{t('corvanto.shifts_tab.choose_person')}</option>
            {staff.map((m) => <option key={m.id} value={m.id}>{m.active ? m.name : `${m.name} · ${t('corvanto.shifts_tab.deactivated')}`}</option>)}
          </select>
        </label>
      ) : null}
      {dialog.kind === 'void' ? <p>{t('corvanto.shifts_tab.void_body')}</p> : times}
      <label className="settings-dialog__field">{t('corvanto.shifts_tab.reason')} <input aria-label={t('corvanto.shifts_tab.reason')} type="text" value={reason} onChange={(e) => setReason(e.target.value)} /></label>
      {error ? <p role="alert" className="settings-error">{error}</p> : null}
    </TillDialog>
  );
}

type ClockSettings = { hours: number; roles: string[]; roleList: { role: string; label: string }[] };

async function readClock(): Promise<ClockSettings> {
  const [read, list] = await Promise.all([readSettings(['timeclock.longShiftHours', 'timeclock.poolExcludedRoles']), commands.getRoles()]);
  return { hours: read['timeclock.longShiftHours'] ?? DEFAULT_LONG_SHIFT, roles: read['timeclock.poolExcludedRoles'] ?? [], roleList: unwrapResult(list).map((r) => ({ role: r.role, label: roleLabel(r) })) };
}

export function TimeClockTab() {
  const { t } = useT();
  const [settings, setSettings] = useState<ClockSettings | null>(null);
  const [typed, setTyped] = useState('');
  const read = useLoaderInto(readClock, 'time clock settings', (data) => {
    setSettings(data);
    setTyped(String(data.hours));
  });
  if (read.status === 'failed' && settings === null)
    return <LoadFailedNotice title={t('corvanto.settings_page.read_failed')} detail={read.error} onRetry={read.reload} />;
  if (!settings) return null;
  const store = async (next: ClockSettings) => {
    const before = settings;
    setSettings(next);
    setTyped(String(next.hours));
    try {
      await writeSettingEntries(settingsActor(), clockEntries(next.hours, next.roles));
    } catch (error) {
      showToast({ tone: 'error', title: error instanceof Error && error.message ? error.message : t('corvanto.shifts_tab.save_failed') });
      setSettings(before);
      setTyped(String(before.hours));
    }
  };
  const take = () => {
    const hours = longShiftHours(typed);
    setTyped(String(hours));
    if (hours !== settings.hours) void store({ ...settings, hours });
  };
  return (
    <div className="settings-stack">
      <section className="settings-block">
        <h2>{t('corvanto.shifts_tab.clock_shifts')}</h2>
        <div className="settings-row" data-settings-field="">
          <label className="settings-row__label" htmlFor="timeclock-hours">{t('corvanto.shifts_tab.long_after')}</label>
          <div className="settings-row__control">
            <input id="timeclock-hours" type="text" inputMode="numeric" value={typed} onChange={(e) => setTyped(e.target.value)} onBlur={take}
              onKeyDown={(e) => e.key === 'Enter' && take()} />
          </div>
          <p className="settings-row__hint">{t('corvanto.shifts_tab.long_hint', { hours: 14 })}</p>
        </div>
      </section>
      <section className="settings-block">
        <h2>{t('corvanto.shifts_tab.pool_title')}</h2>
        <p className="settings-row__hint">{t('corvanto.shifts_tab.pool_hint')}</p>
        {settings.roleList.map((r) => (
          <label key={r.role} className="settings-switch">
            <input type="checkbox" checked={settings.roles.includes(r.role)} onChange={(e) => void store({
              ...settings, roles: e.target.checked ? [...settings.roles, r.role] : settings.roles.filter((x) => x !== r.role),
            })} />
            <span>{r.label}</span>
          </label>
        ))}
        <p className="settings-row__hint">{t('corvanto.shifts_tab.pool_caption')}</p>
      </section>
    </div>
  );
}
