// The hours card: per person the hours clocked, the tips, tips per hour and, as information only,
// each one's part of the day's tips pooled by minutes worked; and the export for payroll.
import { useEffect, useState } from 'react';

import { readManaged } from '../../platform/backoffice-client';
import { formatMoney } from '../../format/money';
import { formatBusinessDate } from '../../format/dates';
import { moneyHeldBack, moneyScope } from '../../format/money-scope';
import { useT } from '../../i18n/react';
import { holdsPermission, useStaffState } from '../../staff/state';
import { excludedFromPool, exportHours, readHoursFigures, readTimeclockSetup, refusalNotes, splitTips, type HoursFigures, type RefusalNote, type TimeclockSetup } from '../../timeclock';
import { Card } from '../frame/cards';
import { MoneyNotice } from '../frame/MoneyNotice';
import { personRows, shareTotal, tipsPerHour } from './hours';

export function HoursCard({ from, to, only = null }: { from: string; to: string; only?: string | null }) {
  const { t } = useT();
  const staffState = useStaffState();
  const [setup, setSetup] = useState<TimeclockSetup | null>(null);
  const [figures, setFigures] = useState<HoursFigures | null>(null);
  const [exporting, setExporting] = useState(false);
  // A back office this venue is connected to splits the tips itself; unread counts as not connected.
  const [backofficeSplits, setBackofficeSplits] = useState(false);

  useEffect(() => {
    let live = true;
    readTimeclockSetup().then((read) => live && setSetup(read), () => undefined);
    readManaged().then((managed) => live && setBackofficeSplits(managed === true), () => undefined);
    return () => {
      live = false;
    };
  }, []);
  useEffect(() => {
    let live = true;
    setFigures(null);
    readHoursFigures(from, to).then((read) => live && setFigures(read), () => undefined);
    return () => {
      live = false;
    };
  }, [from, to]);

  if (!setup || !setup.enabled || !holdsPermission('timeclock.read', staffState)) return null;
  const title = t('corvanto.timeclock.report.title');
  if (!figures) return <Card title={title}><p aria-busy="true" /></Card>;

  const nameOf = (id: string) => setup.staff.find((s) => s.id === id)?.name ?? id;
  const excluded = excludedFromPool(setup);
  const scope = moneyScope(figures.stamps);
  const held = moneyHeldBack(scope);
  const sharesShown = !held && !backofficeSplits;
  const splits = splitTips(figures.hours, figures.tips, excluded);
  const people = personRows(figures.hours, figures.tips, nameOf, only);
  const money = (minor: number | null) => (held || minor === null || minor === 0 ? '—' : formatMoney(minor));

  const duration = (minutes: number) =>
    minutes >= 60
      ? t('corvanto.timeclock.duration', { hours: Math.floor(minutes / 60), minutes: minutes % 60 })
      : t('corvanto.timeclock.duration_minutes', { minutes });

  const exportNow = async () => {
    setExporting(true);
    await exportHours(from, to, t, setup);
    setExporting(false);
  };

  const noteText = (note: RefusalNote) => {
    const date = note.first === note.last ? formatBusinessDate(note.first) : `${formatBusinessDate(note.first)} – ${formatBusinessDate(note.last)}`;
    const key = { open: 'split_open', no_minutes: 'split_no_minutes', currency: 'split_currency' }[note.reason];
    return t(`corvanto.timeclock.report.${key}`, { date });
  };
  const exportButton = (
    <button type="button" className="till-button till-button--outline" disabled={exporting} onClick={() => void exportNow()}>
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
      {!held && backofficeSplits ? <p className="reports-hint">{t('corvanto.timeclock.report.split_paired')}</p> : null}
    </Card>
  );
}
