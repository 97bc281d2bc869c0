// "Formats": how the venue writes dates and times, and whether cash is rounded to a coin. Saved
// as the "locale" document (its other members kept) and "payments.cashRounding".
import { useState } from 'react';

import { useT } from '../i18n/react';
import { useLoaderInto } from '../loader';
import { LoadFailedNotice } from '../notices';
import { isObject } from '../platform/guards';
import { readSettingJson, readSettingText, writeSettings } from '../platform/settings';
import { Choice, FieldRow, SwitchRow } from './rows';
import { useSettingsSection } from './sections';

type Formats = { weekStart: 'mon' | 'sat' | 'sun'; dateFormat: 'DD.MM.YYYY' | 'YYYY-MM-DD' | 'MM/DD/YYYY'; timeFormat: '24h' | '12h'; rounding: boolean; increment: number };
type Loaded = { formats: Formats; digits: number };

const pick = <V extends string>(value: unknown, allowed: readonly V[], fallback: V): V => (allowed.find((a) => a === value) ?? fallback);

function currencyDigits(currency: string, stored: string | null): number {
  const n = Number(stored);
  if (stored !== null && /^\d$/.test(stored.trim()) && n <= 4) return n;
  try {
    return new Intl.NumberFormat('en', { style: 'currency', currency }).resolvedOptions().maximumFractionDigits ?? 2;
  } catch {
    return 2;
  }
}

async function readFormats(): Promise<Loaded> {
  const [locale, currency, digits, rounding] = await Promise.all([
    readSettingJson('locale'), readSettingText('venue.currency'), readSettingText('venue.currencyDigits'), readSettingJson('payments.cashRounding'),
  ]);
  const l = isObject(locale) ? locale : {};
  const r = isObject(rounding) ? rounding : {};
  const increment = typeof r.incrementMinor === 'number' && Number.isInteger(r.incrementMinor) && r.incrementMinor > 0 ? r.incrementMinor : 5;
  return {
    digits: currencyDigits((currency ?? '').trim().toUpperCase() || 'USD', digits),
    formats: {
      weekStart: pick(l.weekStart, ['mon', 'sat', 'sun'] as const, 'mon'),
      dateFormat: pick(l.dateFormat, ['DD.MM.YYYY', 'YYYY-MM-DD', 'MM/DD/YYYY'] as const, 'DD.MM.YYYY'),
      timeFormat: pick(l.timeFormat, ['24h', '12h'] as const, '24h'),
      rounding: r.enabled === true,
      increment,
    },
  };
}

const coins = (digits: number) => (digits === 0 ? [5, 10, 50, 100, 500, 1000, 5000] : [5, 10, 25, 50, 100, 500, 1000]);

async function saveFormats(formats: Formats): Promise<void> {
  const stored = await readSettingJson('locale');
  const locale = { ...(isObject(stored) ? stored : {}), weekStart: formats.weekStart, dateFormat: formats.dateFormat, timeFormat: formats.timeFormat };
  await writeSettings([
    ['locale', JSON.stringify(locale)],
    ['payments.cashRounding', JSON.stringify({ enabled: formats.rounding, incrementMinor: formats.increment })],
  ]);
}

export function FormatsTab() {
  const { t } = useT();
  const [saved, setSaved] = useState<Loaded | null>(null);
  const [edited, setEdited] = useState<Formats | null>(null);
  const read = useLoaderInto(readFormats, 'formats settings', (loaded) => {
    setSaved(loaded);
    setEdited(loaded.formats);
  });
  const dirty = saved !== null && edited !== null && JSON.stringify(saved.formats) !== JSON.stringify(edited);
  useSettingsSection('locale', {
    isDirty: dirty,
    problems: [],
    submit: async () => {
      if (!edited || !saved) return;
      await saveFormats(edited);
      setSaved({ ...saved, formats: edited });
    },
    reset: () => saved && setEdited(saved.formats),
  }, { label: t('corvanto.settings_nav.locale') });
  if (read.status === 'failed' && saved === null) {
    return <LoadFailedNotice title={t('corvanto.settings_page.read_failed')} detail={read.error} onRetry={read.reload} />;
  }
  if (!edited || !saved) return null;
  const set = (change: Partial<Formats>) => setEdited({ ...edited, ...change });
  const unit = 10 ** saved.digits;
  return (
    <div className="settings-stack">
      <section className="settings-block">
        <FieldRow label={t('corvanto.locale.week_start')}>
          {(id) => <Choice id={id} value={edited.weekStart} options={(['mon', 'sat', 'sun'] as const).map((d) => ({ value: d, label: t(`corvanto.locale.${d}`) }))} onChange={(weekStart) => set({ weekStart })} />}
        </FieldRow>
        <FieldRow label={t('corvanto.locale.date_format')}>
          {(id) => <Choice id={id} value={edited.dateFormat} options={(['DD.MM.YYYY', 'YYYY-MM-DD', 'MM/DD/YYYY'] as const).map((f) => ({ value: f, label: f }))} onChange={(dateFormat) => set({ dateFormat })} />}
        </FieldRow>
        <FieldRow label={t('corvanto.locale.time_format')}>
          {(id) => <Choice id={id} value={edited.timeFormat} options={(['24h', '12h'] as const).map((f) => ({ value: f, label: f }))} onChange={(timeFormat) => set({ timeFormat })} />}
        </FieldRow>
      </section>
      <section className="settings-block">
        <SwitchRow label={t('corvanto.locale.cash_rounding')} hint={t('corvanto.locale.cash_rounding_hint')} checked={edited.rounding} onChange={(rounding) => set({ rounding })} />
        {edited.rounding ? (
          <FieldRow label={t('corvanto.locale.round_to')}>
            {(id) => (
              <Choice<number> id={id} value={edited.increment} options={[...new Set([...coins(saved.digits), edited.increment])].map((coin) => ({
                value: coin, label: saved.digits === 0 ? String(coin) : (coin / unit).toFixed(saved.digits),
              }))} onChange={(increment) => set({ increment })} />
            )}
          </FieldRow>
        ) : null}
      </section>
    </div>
  );
}
