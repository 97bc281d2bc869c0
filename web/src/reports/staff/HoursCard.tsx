// The hours card: per person the hours clocked, the tips, tips per hour and, as information only,
// each one's part of the day's tips pooled by minutes worked; and the export for payroll.
import { useEffect, useState } from 'react';

import { formatMoney, moneySettings } from '../../format/money';
import { formatBusinessDate, toBase64 } from '../../format/dates';
import { commands, type Envelope } from '../../generated/bindings';
import type { HoursDayRow, MoneyStampRow, ShiftView, StaffView, TipsDayRow } from '../../generated/records';
import { useT } from '../../i18n/react';
import { invoke } from '../../ipc';
import { failureLine } from '../../platform/failure-text';
import { jsonOrNull, readSettingTextOrNull } from '../../platform/settings';
import { showToast } from '../../platform/toasts';
import { holdsPermission, useStaffState } from '../../staff/state';
import { Card } from '../frame/cards';
import { moneyHeldBack, moneyScope } from '../frame/money-scope';
import { MoneyNotice } from '../frame/MoneyNotice';
import { fileStamp } from './csv';
import { hoursByDayFile, personRows, shareTotal, shiftsFile, tipsPerHour } from './hours';
import { refusalNotes, splitTips, type RefusalNote } from './tip-split';

type Setup = { enabled: boolean; excludedRoles: string[]; staff: StaffView[]; zone: string | undefined };
type Figures = { hours: HoursDayRow[]; tips: TipsDayRow[]; stamps: MoneyStampRow[] | undefined };

const listOr = <T,>(read: Promise<Envelope<T[]>>): Promise<T[]> => read.then((r) => (r.status === 'ok' ? r.data : []), () => []);

async function readSetup(): Promise<Setup> {
  const [enabled, excluded, staff, zone] = await Promise.all([
    readSettingTextOrNull('timeclock.enabled').catch(() => null),
    readSettingTextOrNull('timeclock.poolExcludedRoles').catch(() => null),
    listOr(commands.getStaff()),
    readSettingTextOrNull('venue.timezone').catch(() => null),
  ]);
  const roles = jsonOrNull(excluded);
  return {
    enabled: enabled === 'true',
    excludedRoles: Array.isArray(roles) ? roles.filter((r): r is string => typeof r === 'string') : [],
    staff,
    zone: zone?.trim() || undefined,
  };
}

async function readFigures(from: string, to: string): Promise<Figures> {
  const [hours, tips, stamps] = await Promise.all([
    listOr(commands.reportHours({ from, to })), listOr(commands.reportTipsByDay({ from, to })),
    commands.reportMoneyStamps({ from, to }).then((r) => (r.status === 'ok' ? r.data : undefined), () => undefined),
  ]);
  return { hours, tips, stamps };
}

/** A file written into Downloads; the shell numbers the name when it is taken. The name written. */
async function saveToDownloads(name: string, text: string): Promise<string> {
  const saved = await invoke<{ name: string }>('plugin:fs|write_file', { path: name, contents: toBase64(new TextEncoder().encode(text)) });
  return saved.name;
}

export function HoursCard({ from, to, only = null }: { from: string; to: string; only?: string | null }) {
  const { t } = useT();
  const staffState = useStaffState();
  const [setup, setSetup] = useState<Setup | null>(null);
  const [figures, setFigures] = useState<Figures | null>(null);
  const [exporting, setExporting] = useState(false);

  useEffect(() => {
    let live = true;
    readSetup().then((read) => live && setSetup(read), () => undefined);
    return () => {
      live = false;
    };
  }, []);
  useEffect(() => {
    let live = true;
    setFigures(null);
    readFigures(from, to).then((read) => live && setFigures(read), () => undefined);
    return () => {
      live = false;
    };
  }, [from, to]);

  if (!setup || !setup.enabled || !holdsPermission('timeclock.read', staffState)) return null;
  const title = t('corvanto.timeclock.report.title');
  if (!figures) return <Card title={title}><p aria-busy="true" /></Card>;

  const roleOf = new Map(setup.staff.map((s) => [s.id, s.role]));
  const nameOf = (id: string) => setup.staff.find((s) => s.id === id)?.name ?? id;
  const excluded = (id: string) => setup.excludedRoles.includes(roleOf.get(id) ?? '');
  const scope = moneyScope(figures.stamps);
  const held = moneyHeldBack(scope);
  const sharesShown = !held;
  const splits = splitTips(figures.hours, figures.tips, excluded);
  const people = personRows(figures.hours, figures.tips, nameOf, only);
  const money = (minor: number | null) => (held || minor === null || minor === 0 ? '—' : formatMoney(minor));

  const duration = (minutes: number) =>
    minutes >= 60
      ? t('corvanto.timeclock.duration', { hours: Math.floor(minutes / 60), minutes: minutes % 60 })
      : t('corvanto.timeclock.duration_minutes', { minutes });

  const exportHours = async () => {
    setExporting(true);
    try {
      const [shifts, read] = await Promise.all([listOr<ShiftView>(commands.shiftsList({ from, to, staffId: null })), readFigures(from, to)]);
      const readSplits = splitTips(read.hours, read.tips, excluded);
      const stamp = fileStamp(new Date());
      const yes = t('corvanto.timeclock.report.csv_yes');
      const names = [
        await saveToDownloads(`shifts-${stamp}.csv`, shiftsFile(shifts, from, to, setup.zone, yes)),
        await saveToDownloads(`hours-by-day-${stamp}.csv`, hoursByDayFile(read.hours, read.tips, sharesShown ? readSplits : null, nameOf, moneySettings().digits)),
      ];
      showToast({ tone: 'success', title: t('corvanto.timeclock.report.exported'), detail: names.join(', ') });
    } catch (error) {
      showToast({ tone: 'error', title: t('corvanto.timeclock.report.export_failed'), detail: failureLine(error instanceof Error ? error.message : String(error), t, 'settings') });
    } finally {
      setExporting(false);
    }
  };

  const noteText = (note: RefusalNote) => {
    const date = note.first === note.last ? formatBusinessDate(note.first) : `${formatBusinessDate(note.first)} – ${formatBusinessDate(note.last)}`;
    const key = { open: 'split_open', no_minutes: 'split_no_minutes', currency: 'split_currency' }[note.reason];
    return t(`corvanto.timeclock.report.${key}`, { date });
  };
  const exportButton = (
    <button type="button" className="till-button till-button--outline" disabled={exporting} onClick={() => void exportHours()}>
      {t('corvanto.timeclock.report.export')}
    </button>
  );
  return (
    <Card title={title} side={exportButton}>
      <MoneyNotice scope={scope} />
      {people.length === 0 ? (
        <p>{t('corvanto.timeclock.report.empty')}</p>
      ) : (
        <table className="reports-table">
          <thead>
            <tr>
              <th scope="col">{t('corvanto.reports.staff.person')}</th>
              <th scope="col">{t('corvanto.timeclock.report.hours')}</th>
              <th scope="col">{t('corvanto.timeclock.report.tips')}</th>
              <th scope="col">{t('corvanto.timeclock.report.per_hour')}</th>
              {sharesShown ? <th scope="col">{t('corvanto.timeclock.report.share')}</th> : null}
            </tr>
          </thead>
          <tbody>
            {people.map((p) => (
              <tr key={p.staffId}>
                <th scope="row">
                  {p.name}
                  {sharesShown && excluded(p.staffId) ? <span className="reports-hint"> {t('corvanto.timeclock.report.not_in_pool')}</span> : null}
                </th>
                <td>
                  {p.minutes === null ? '—' : duration(p.minutes)}
                  {p.open ? <span className="badge badge--warning"> {t('corvanto.timeclock.report.still_open')}</span> : null}
                </td>
                <td>{money(p.tipsMinor)}</td>
                <td>{money(tipsPerHour(p))}</td>
                {sharesShown ? <td>{money(shareTotal(splits, p.staffId))}</td> : null}
              </tr>
            ))}
          </tbody>
        </table>
      )}
      {sharesShown && splits.length > 0 ? (
        <div className="reports-notes">
          <p className="reports-hint">{t('corvanto.timeclock.report.split_note')}</p>
          {refusalNotes(splits).map((note) => (
            <p key={note.first} className="reports-hint">{noteText(note)}</p>
          ))}
        </div>
      ) : null}
    </Card>
  );
}
