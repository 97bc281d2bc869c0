// The single-date and date-range pickers: an outlined trigger, a popover with the calendar loaded
// on demand, quick ranges, bounds and the venue's marked days.
import { lazy, Suspense, useEffect, useRef, useState, type ReactNode } from 'react';

import { useCalendarLocale, type CalendarLabels } from '../../i18n/calendar-locale';
import { useT } from '../../i18n/react';
import { Loading } from '../../loading';
import { Popover } from '../Popover';
import {
  isPickerDate, isRange, localToday, monthOf, noonOf, openingMonth, plusMonths, presetAllowed, standardPresets, withinBounds,
  weekStartsOnOf, type Preset, type Range, type WeekStartsOn,
} from './range';

const loadCalendar = () => import('./Calendar');
const SingleCalendar = lazy(() => loadCalendar().then((m) => ({ default: m.SingleCalendar })));
const RangeCalendar = lazy(() => loadCalendar().then((m) => ({ default: m.RangeCalendar })));

export type MarkedDay = { date: string; name: string };

function CalendarIcon() {
  return (
    <svg aria-hidden="true" viewBox="0 0 24 24" width="20" height="20">
      <path fill="currentColor" d="M7 2h2v2h6V2h2v2h3v18H4V4h3V2zm11 8H6v10h12V10z" />
    </svg>
  );
}

type TriggerProps = { id?: string; 'aria-label'?: string; 'aria-invalid'?: boolean; className?: string };

function Trigger({ text, muted, onOpen, anchor, attrs }: { text: string; muted: boolean; onOpen: () => void; anchor: React.RefObject<HTMLButtonElement>; attrs: TriggerProps }) {
  return (
    <button ref={anchor} type="button" {...attrs} className={`picker-trigger ${attrs.className ?? ''}`} onClick={onOpen}>
      <span className={muted ? 'picker-trigger__placeholder' : undefined}>{text}</span>
      <CalendarIcon />
    </button>
  );
}

function MarkedLine({ marked, months, labels }: { marked: MarkedDay[]; months: string[]; labels: CalendarLabels }) {
  const shown = marked.filter((m) => isPickerDate(m.date) && months.includes(monthOf(m.date))).sort((a, b) => (a.date < b.date ? -1 : 1));
  return (
    <p className="picker-marked">
      {shown.length ? <span className="picker-marked__dot" aria-hidden="true" /> : null}
      {shown.map((m) => `${labels.dayMonth(m.date)} ${m.name}`).join(' · ')}
    </p>
  );
}

function useCalendarPreload() {
  useEffect(() => {
    void loadCalendar();
  }, []);
}

export type DatePickerProps = TriggerProps & {
  value: string;
  onChange: (date: string) => void;
  min?: string;
  max?: string;
  placeholder?: string;
  weekStartsOn?: WeekStartsOn;
  formatValue?: (date: string) => string;
  today?: string;
  marked?: MarkedDay[];
  none?: { label: string; onPick: () => void };
};

export function DatePicker({ value, onChange, min, max, placeholder, weekStartsOn, formatValue, today = localToday(), marked = [], none, ...attrs }: DatePickerProps) {
  const { t } = useT();
  const calendar = useCalendarLocale();
  useCalendarPreload();
  const anchor = useRef<HTMLButtonElement>(null);
  const [open, setOpen] = useState(false);
  const [month, setMonth] = useState(() => openingMonth(value, today, min, max));
  const valid = isPickerDate(value);
  const text = valid ? (formatValue ?? calendar.labels.day)(value) : value === '' && none && !placeholder ? none.label : placeholder ?? t('common.date_picker.pick_date');
  const todayAllowed = withinBounds(today, min, max);
  const close = () => setOpen(false);
  return (
    <>
      <Trigger text={text} muted={!valid && !(value === '' && none && !placeholder)} anchor={anchor} attrs={attrs} onOpen={() => {
        setMonth(openingMonth(value, today, min, max));
        setOpen(true);
      }} />
      <Popover anchor={anchor} open={open} onClose={close} label={t('common.date_picker.pick_date')}>
        <Suspense fallback={<Loading />}>
          <SingleCalendar
            month={month}
            onMonthChange={setMonth}
            weekStartsOn={weekStartsOnOf(weekStartsOn ?? calendar.weekStartsOn)}
            min={min}
            max={max}
            marked={marked.map((m) => m.date).filter(isPickerDate)}
            locale={calendar.locale}
            dir={calendar.dir}
            months={1}
            selected={valid ? value : ''}
            onPick={(date) => {
              onChange(date);
              close();
            }}
          />
        </Suspense>
        <MarkedLine marked={marked} months={[month]} labels={calendar.labels} />
        {todayAllowed || none ? (
          <div className="picker-footer">
            {none ? (
              <button type="button" aria-pressed={value === ''} className="button-outline" onClick={() => { none.onPick(); close(); }}>
                {none.label}
              </button>
            ) : <span />}
            {todayAllowed ? (
              <button type="button" className="button-outline" onClick={() => { onChange(today); close(); }}>
                {t('common.date_picker.today')}
              </button>
            ) : null}
          </div>
        ) : null}
      </Popover>
    </>
  );
}

export type DateRangePickerProps = TriggerProps & {
  value: Range | null;
  onChange: (range: Range, presetId?: string) => void;
  min?: string;
  max?: string;
  maxDays?: number;
  presets?: Preset[];
  standardPresets?: boolean;
  placeholder?: string;
  weekStartsOn?: WeekStartsOn;
  today?: string;
  formatValue?: (range: Range) => string;
  unbounded?: { label: string; onPick: () => void };
  marked?: MarkedDay[];
};

export function DateRangePicker({
  value, onChange, min, max, maxDays, presets = [], standardPresets: withStandard = true, placeholder, weekStartsOn, today = localToday(),
  formatValue, unbounded, marked = [], ...attrs
}: DateRangePickerProps) {
  const { t } = useT();
  const calendar = useCalendarLocale();
  useCalendarPreload();
  const anchor = useRef<HTMLButtonElement>(null);
  const [open, setOpen] = useState(false);
  const [first, setFirst] = useState<string | null>(null);
  const start = weekStartsOnOf(weekStartsOn ?? calendar.weekStartsOn);
  const valid = isRange(value) ? value : null;
  const narrow = typeof window.matchMedia === 'function' && window.matchMedia('(width < 52rem)').matches;
  const endMonth = () => monthOf(valid?.to ?? (max && today > max ? max : today));
  const [month, setMonth] = useState(() => (narrow ? endMonth() : plusMonths(endMonth(), -1)));
  const quick: Preset[] = [
    ...(withStandard ? standardPresets(today, start).map((p) => ({ ...p, label: t(`common.date_picker.${p.id}`) })) : []),
    ...presets,
  ];
  const text = valid
    ? (formatValue ?? ((r: Range) => calendar.labels.range(r.from, r.to)))(valid)
    : value === null && unbounded ? unbounded.label : placeholder ?? t('common.date_picker.pick_range');
  const close = () => {
    setOpen(false);
    setFirst(null);
  };
  const presetList: ReactNode = (
    <div role="group" aria-label={t('common.date_picker.presets')} className={narrow ? 'picker-presets picker-presets--row' : 'picker-presets'}>
      {quick.map((p) => {
        const pressed = valid?.from === p.range.from && valid?.to === p.range.to;
        return (
          <button key={p.id} type="button" className="button-outline" aria-pressed={pressed} disabled={!presetAllowed(p.range, { min, max, maxDays })}
            onClick={() => { onChange(p.range, p.id); close(); }}>
            {p.label}
          </button>
        );
      })}
      {unbounded ? (
        <button type="button" className="button-outline" aria-pressed={value === null} onClick={() => { unbounded.onPick(); close(); }}>
          {unbounded.label}
        </button>
      ) : null}
    </div>
  );
  return (
    <>
      <Trigger text={text} muted={!valid && !(value === null && unbounded)} anchor={anchor} attrs={attrs} onOpen={() => {
        setMonth(narrow ? endMonth() : plusMonths(endMonth(), -1));
        setOpen(true);
      }} />
      <Popover anchor={anchor} open={open} onClose={close} label={t('common.date_picker.pick_range')}>
        <div className={narrow ? 'picker-range picker-range--narrow' : 'picker-range'}>
          {presetList}
          <div>
            <Suspense fallback={<Loading />}>
              <RangeCalendar
                month={month}
                onMonthChange={setMonth}
                weekStartsOn={start}
                min={min}
                max={max}
                maxDays={maxDays}
                marked={marked.map((m) => m.date).filter(isPickerDate)}
                locale={calendar.locale}
                dir={calendar.dir}
                months={narrow ? 1 : 2}
                selected={first ? { from: first, to: first } : valid}
                onPick={(picked) => {
                  if (first && picked.from && picked.to) {
                    const [from, to] = noonOf(picked.from) <= noonOf(picked.to) ? [picked.from, picked.to] : [picked.to, picked.from];
                    onChange({ from, to });
                    close();
                  } else if (picked.from) setFirst(picked.from);
                }}
              />
            </Suspense>
            <p className="picker-live" aria-live="polite">
              {first ? t('common.date_picker.pick_last_day', { first: calendar.labels.day(first) }) : ''}
            </p>
            <MarkedLine marked={marked} months={narrow ? [month] : [month, plusMonths(month, 1)]} labels={calendar.labels} />
          </div>
        </div>
      </Popover>
    </>
  );
}
