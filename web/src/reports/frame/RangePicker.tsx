// The range picker of the ranged tabs: a preset counted back from today, or two dates chosen,
// neither after today.
import { useId } from 'react';

import { isCalendarDate } from '../../format/calendar-date';
import { useT } from '../../i18n/react';
import { DateField } from '../../ui/DateField';
import { presetRange, type DateRange, type RangePreset } from './ranges';

const PRESETS: RangePreset[] = ['today', 'yesterday', 'last7', 'last30', 'month', 'custom'];

export function RangePicker({ range, today, onChange, withAll = false }: { range: DateRange; today: string; onChange: (range: DateRange) => void; withAll?: boolean }) {
  const { t } = useT();
  const id = useId();
  const presets: RangePreset[] = withAll ? [...PRESETS, 'all'] : PRESETS;
  const pick = (value: string) => {
    const preset = presets.find((p) => p === value);
    if (preset) onChange(presetRange(preset, today));
  };
  const setEnd = (end: 'from' | 'to', value: string) => {
    if (!isCalendarDate(value) || value > today) return;
    const next = { ...range, [end]: value };
    if (next.from && next.to && next.from > next.to) {
      if (end === 'from') next.to = value;
      else next.from = value;
    }
    onChange(next);
  };
  return (
    <div className="reports-range" role="group" aria-label={t('corvanto.reports.range.label')}>
      <div className="reports-field">
        <label htmlFor={id}>{t('corvanto.reports.range.label')}</label>
        <select id={id} value={range.preset} onChange={(event) => pick(event.target.value)}>
          {presets.map((preset) => (
            <option key={preset} value={preset}>{t(`corvanto.reports.range.${preset}`)}</option>
          ))}
        </select>
      </div>
      {range.preset === 'custom' ? (
        <>
          <label className="reports-field">
            <span>{t('corvanto.reports.range.from')}</span>
            <DateField value={range.from ?? ''} max={today} optional onChange={(day) => setEnd('from', day)} />
          </label>
          <label className="reports-field">
            <span>{t('corvanto.reports.range.to')}</span>
            <DateField value={range.to ?? ''} max={today} optional onChange={(day) => setEnd('to', day)} />
          </label>
        </>
      ) : null}
    </div>
  );
}
