// The service tab: how fast the kitchen worked per station, how tables turned over a range, and
// how full the room got hour by hour on one business date.
import { useEffect, useState } from 'react';

import { formatBusinessDateWithWeekday, weekdayOf } from '../../format/dates';
import { commands } from '../../generated/bindings';
import type { OccupancyRow, ServiceTimeRow, TableTurnRow } from '../../generated/records';
import { useT } from '../../i18n/react';
import { DateField } from '../../ui/DateField';
import { readStationNames, type Station } from '../../venue/stations';
import { readSetting } from '../../platform/client';
import { Card, Choice, Tile } from '../frame/cards';
import { Expandable } from '../frame/chart';
import { ReadFailed, settled, useRangeRead } from '../frame/range-read';
import { presetRange, type DateRange, type DefaultRange } from '../frame/ranges';
import { RangePicker } from '../frame/RangePicker';
import { ALL } from '../sales/items';
import { averageParty, capacityOf, capacityPercent, chartHours, duration, legCell, openHours, orderTurns, readTables, type Table } from './service';

type Kitchen = { times: ServiceTimeRow[] | 'failed'; turns: TableTurnRow[] | 'failed' };

export function ServiceTab({ today, rollover, openingHours, defaultRange }: { today: string; rollover: number; openingHours: unknown; defaultRange: DefaultRange }) {
  const { t, language } = useT();
  const [range, setRange] = useState<DateRange>(() => presetRange(defaultRange, today));
  const kitchen = useRangeRead<Kitchen>(range, (span) => Promise.all([settled(commands.reportServiceTimes(span)), settled(commands.reportTableTurns(span))]).then(([times, turns]) => ({ times, turns })));
  const [station, setStation] = useState(ALL);
  const [date, setDate] = useState('');
  const [occupancy, setOccupancy] = useState<OccupancyRow[] | 'failed' | null>(null);
  const [stations, setStations] = useState<Station[]>([]);
  const [tables, setTables] = useState<Table[]>([]);

  useEffect(() => {
    void readStationNames().then(setStations);
    readSetting('tables').then((stored) => setTables(readTables(stored)), () => undefined);
  }, []);
  useEffect(() => {
    let live = true;
    setOccupancy(null);
    commands.reportOccupancy({ businessDate: date || null }).then((r) => live && setOccupancy(r.status === 'ok' ? r.data : 'failed'), () => live && setOccupancy('failed'));
    return () => {
      live = false;
    };
  }, [date]);

  const bar = <div className="reports-range"><RangePicker range={range} today={today} onChange={setRange} /></div>;
  if (kitchen?.times === 'failed') return <ReadFailed className="reports-service" bar={bar} />;
  if (!kitchen) return <div className="reports-service">{bar}</div>;
  const failed = t('corvanto.reports.card_failed');
  const stationName = (id: string) => stations.find((s) => s.id === id)?.name ?? id;
  const present = [...new Set(kitchen.times.map((r) => r.station))].sort();
  const options = station !== ALL && !present.includes(station) ? [...present, station] : present;
  const times = station === ALL ? kitchen.times : kitchen.times.filter((r) => r.station === station);

  const turns = kitchen.turns;
  const shownDate = date || today;
  const seats = capacityOf(tables);
  const rows = occupancy === null || occupancy === 'failed' ? [] : occupancy;
  const peakGuests = Math.max(0, ...rows.map((r) => r.peakGuests));
  const peakTables = Math.max(0, ...rows.map((r) => r.peakOrders));
  const percent = capacityPercent(peakGuests, seats);
  const hours = chartHours(rollover, openHours(openingHours, weekdayOf(shownDate)), rows);
  const byHour = new Map(rows.map((r) => [r.hour, r]));
  const full = seats > 0 && rows.some((r) => r.peakGuests >= seats);
  const top = Math.max(1, seats, peakGuests);
  const tableOf = (id: string) => tables.find((tb) => tb.id === id);

  const chart = (
    <svg className="reports-bars" viewBox="0 0 100 60" preserveAspectRatio="none" role="img" aria-label={t('corvanto.reports.service.occupancy')}>
      {hours.map((h, i) => {
        const w = 100 / Math.max(1, hours.length);
        const row = byHour.get(h);
        const height = row ? (row.peakGuests / top) * 50 : 0;
        return (
          <g key={h}>
            <title>{`${t('corvanto.reports.service.hour_full', { hour: String(h).padStart(2, '0') })}: ${row?.peakGuests ?? 0}`}</title>
            {row ? <rect x={i * w + w * 0.1} y={52 - height} width={w * 0.8} height={height} className={seats > 0 && row.peakGuests >= seats ? 'reports-colour-3' : 'reports-colour-0'} /> : null}
            <text x={i * w + w / 2} y={59} textAnchor="middle" className="reports-bars__label">{String(h).padStart(2, '0')}</text>
          </g>
        );
      })}
    </svg>
  );

  return (
    <div className="reports-service">
      {bar}
      <Card title={t('corvanto.reports.service.kitchen')} side={options.length >= 2 || station !== ALL ? (
        <Choice label={t('corvanto.reports.service.station')} value={station} onChange={setStation}
          options={[{ value: ALL, label: t('corvanto.reports.service.all_stations') }, ...options.map((s) => ({ value: s, label: stationName(s) }))]} />
      ) : null}>
        {station !== ALL ? <p className="reports-hint">{t('corvanto.reports.service.filtered_station')}</p> : null}
        {times.length === 0 ? <p>{t('corvanto.reports.service.kitchen_empty')}</p> : (
          <table className="reports-table">
            <thead>
              <tr>{(['station', 'tickets', 'queue', 'cook', 'pass', 'total'] as const).map((c) => <th key={c} scope="col">{t(`corvanto.reports.service.${c}`)}</th>)}</tr>
            </thead>
            <tbody>
              {times.map((r) => (
                <tr key={r.station}>
                  <th scope="row">{stationName(r.station)}</th>
                  <td>{r.tickets}</td>
                  <td>{legCell(r.queueCount, r.queueP50Secs, r.queueP90Secs)}</td>
                  <td>{legCell(r.cookCount, r.cookP50Secs, r.cookP90Secs)}</td>
                  <td>{legCell(r.passCount, r.passP50Secs, r.passP90Secs)}</td>
                  <td>{legCell(r.totalCount, r.totalP50Secs, r.totalP90Secs)}</td>
                </tr>
              ))}
            </tbody>
          </table>
        )}
        <p className="reports-hint">{t('corvanto.reports.service.legs_caption')}</p>
      </Card>
      <Card title={t('corvanto.reports.service.turns')}>
        {turns === 'failed' ? <p>{failed}</p> : turns.reduce((s, r) => s + r.turns, 0) === 0 ? <p>{t('corvanto.reports.service.turns_empty')}</p> : (() => {
          const party = averageParty(turns);
          const most = Math.max(1, ...turns.map((r) => r.turns));
          return (
            <>
              <div className="reports-tiles">
                <Tile title={t('corvanto.reports.service.turns_total')} value={String(turns.reduce((s, r) => s + r.turns, 0))} />
                <Tile title={t('corvanto.reports.service.party_size')} value={party ? party.text : '—'}
                  caption={party ? t('corvanto.reports.service.party_size_caption', { count: party.turns }) : t('corvanto.reports.service.no_covers')} />
              </div>
              <ul className="reports-rows">
                {orderTurns(turns).map((r) => {
                  const table = tableOf(r.tableId);
                  return (
                    <li key={r.tableId}>
                      <span>{table?.label ?? r.tableId}{table?.zone ? <span className="reports-hint">{` · ${table.zone}`}</span> : null}</span>
                      <span className="reports-meter" aria-hidden="true"><span style={{ width: `${(r.turns * 100) / most}%` }} /></span>
                      <span>{`${t('corvanto.reports.service.turns_n', { count: r.turns })} ${duration(r.p50Secs)}${r.turns > 1 ? ` · p90 ${duration(r.p90Secs)}` : ''}`}</span>
                    </li>
                  );
                })}
              </ul>
            </>
          );
        })()}
        <p className="reports-hint">{t('corvanto.reports.service.turns_caption')}</p>
      </Card>
      <Card title={t('corvanto.reports.service.occupancy')} side={
        <div className="reports-day__head">
          <label className="reports-field">
            <span>{t('corvanto.reports.day.pick_date')}</span>
            <DateField value={shownDate} max={today} onChange={(picked) => setDate(picked === today ? '' : picked)} />
          </label>
          <span className="badge">{shownDate === today ? `${t('corvanto.reports.day.today_live')} · ` : ''}{formatBusinessDateWithWeekday(shownDate, language)}</span>
        </div>
      }>
        {occupancy === 'failed' ? <p>{failed}</p> : occupancy === null ? null : !rows.some((r) => r.peakOrders > 0) ? <p>{t('corvanto.reports.service.occupancy_empty')}</p> : (
          <>
            <div className="reports-tiles">
              <Tile title={t('corvanto.reports.service.peak_guests')} value={peakGuests > 0 ? String(peakGuests) : '—'}
                caption={percent !== null ? t('corvanto.reports.service.of_seats', { percent, seats }) : t('corvanto.reports.service.no_seats')} />
              <Tile title={t('corvanto.reports.service.peak_tables')} value={String(peakTables)} />
            </div>
            <Expandable title={t('corvanto.reports.service.occupancy')}>{chart}</Expandable>
            {full ? (
              <ul className="reports-legend">
                <li><span className="reports-swatch reports-colour-0" aria-hidden="true" />{t('corvanto.reports.service.seated')}</li>
                <li><span className="reports-swatch reports-colour-3" aria-hidden="true" />{t('corvanto.reports.service.at_capacity')}</li>
              </ul>
            ) : null}
          </>
        )}
        <p className="reports-hint">{t('corvanto.reports.service.occupancy_caption')}</p>
      </Card>
    </div>
  );
}
