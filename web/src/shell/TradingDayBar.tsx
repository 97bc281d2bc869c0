// The trading-day bar under the rail's clock: it draws the phase the venue's hours give for now,
// and computes nothing of its own.
import { useEffect, useState } from 'react';

import { dateLocaleCode } from '../i18n/i18n';
import { useT } from '../i18n/react';
import { formatBusinessDate, readVenueLocale, venueClock, venueDateOf, type Holiday } from '../format/dates';
import { readSettingOrNull } from '../platform/client';
import { readPreferences } from '../platform/preferences';
import { useVenueSettings } from '../platform/venue-settings';
import { aheadText, lineText, tradingPhase } from '../venue/trading-day';
import { useRolloverHour } from './data';

type Shown = { show: boolean; lookahead: number };

// The device preferences are re-read with the clock, so a change in Preferences shows within a tick.
function useShown(now: Date): Shown {
  const [shown, setShown] = useState<Shown>({ show: false, lookahead: 3 });
  useEffect(() => {
    let live = true;
    readPreferences().then(
      (prefs) => live && setShown({ show: prefs.display.showTradingDay, lookahead: prefs.display.tradingDayLookahead }),
      () => undefined,
    );
    return () => {
      live = false;
    };
  }, [now]);
  return shown;
}

const readHours = async (): Promise<unknown[]> => (await readSettingOrNull('openingHours')) ?? [];
const readHolidays = async (): Promise<Holiday[]> => (await readVenueLocale()).holidays;

export function TradingDayBar({ now }: { now: Date }) {
  const { t, language } = useT();
  const { show, lookahead } = useShown(now);
  const openingHours = useVenueSettings(readHours, []);
  const holidays = useVenueSettings(readHolidays, []);
  const rolloverHour = useRolloverHour();
  if (!show) return null;
  const phase = tradingPhase({ openingHours, rolloverHour, holidays, now: { date: venueDateOf(now), minute: venueClock(now).minuteOfDay }, lookaheadDays: lookahead });
  const weekday = (date: string) => {
    try {
      return new Intl.DateTimeFormat(dateLocaleCode(language), { weekday: 'long', timeZone: 'UTC' }).format(new Date(`${date}T12:00:00Z`));
    } catch {
      return formatBusinessDate(date);
    }
  };
  if (phase.line === null && phase.holiday === null && phase.ahead.length === 0) return null;
  return (
    <div className={`trading-day${phase.warning ? ' trading-day--warning' : ''}`} role="group" aria-label={t('corvanto.device_sections.surface_trading_day')}
      title={phase.hours.length > 0 ? t('corvanto.shell.trading_day_title', { hours: phase.hours.join(', ') }) : undefined}>
      {phase.holiday ? <span className="badge badge--information trading-day__holiday">{phase.holiday.name || t('corvanto.shell.trading_day_holiday')}</span> : null}
      {phase.progress !== null ? (
        <div className="trading-day__track" role="progressbar" aria-valuemin={0} aria-valuemax={100} aria-valuenow={Math.round(phase.progress * 100)}>
          <div className="trading-day__fill" style={{ width: `${phase.progress * 100}%` }} />
        </div>
      ) : null}
      {phase.line ? <span className="trading-day__line">{lineText(phase.line, t)}</span> : null}
      {phase.ahead.length > 0 ? (
        <ul className="trading-day__ahead">
          {phase.ahead.map((holiday) => <li key={holiday.date}>{aheadText(holiday, t, weekday, formatBusinessDate)}</li>)}
          {phase.moreAhead > 0 ? <li>{t('corvanto.shell.trading_day_more_ahead', { count: phase.moreAhead })}</li> : null}
        </ul>
      ) : null}
    </div>
  );
}
