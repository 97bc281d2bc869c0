// The period of a revenue-service list, with the two dates of a custom one.
import { useT } from '../i18n/react';
import type { CustomDates, Period } from './ledger';

const S = 'corvanto.b2b.';

export function PeriodPicker({ periods, period, custom, onPeriod, onCustom }: {
  periods: readonly Period[];
  period: Period;
  custom: CustomDates;
  onPeriod: (period: Period) => void;
  onCustom: (custom: CustomDates) => void;
}) {
  const { t } = useT();
  return (
    <>
      <label>
        <span>{t(`${S}period`)}</span>
        <select value={period} onChange={(e) => onPeriod(periods.find((p) => p === e.target.value) ?? 'last30')}>
          {periods.map((p) => <option key={p} value={p}>{t(`${S}period_${p}`)}</option>)}
        </select>
      </label>
      {period === 'custom' ? (
        <>
          <label>
            <span>{t(`${S}period_from`)}</span>
            <input type="date" value={custom.from} onChange={(e) => onCustom({ ...custom, from: e.target.value })} />
          </label>
          <label>
            <span>{t(`${S}period_to`)}</span>
            <input type="date" value={custom.to} onChange={(e) => onCustom({ ...custom, to: e.target.value })} />
          </label>
        </>
      ) : null}
    </>
  );
}
