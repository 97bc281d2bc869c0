// The staff tab: the range and, for now, the hours card with its tip split and export.
import { useState } from 'react';

import { presetRange, type DateRange, type DefaultRange } from '../frame/ranges';
import { RangePicker } from '../frame/RangePicker';
import { HoursCard } from './HoursCard';

export function StaffTab({ today, defaultRange }: { today: string; defaultRange: DefaultRange }) {
  const [range, setRange] = useState<DateRange>(() => presetRange(defaultRange, today));
  return (
    <div className="reports-staff">
      <RangePicker range={range} today={today} onChange={setRange} />
      {range.from && range.to ? <HoursCard from={range.from} to={range.to} /> : null}
    </div>
  );
}
