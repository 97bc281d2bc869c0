// "Formats": how the venue writes dates and times, and whether cash is rounded to a coin. Saved
// as the "locale" document (its other members kept) and "payments.cashRounding" in one write.
import { cashStepChoices, currencySymbol, formatAmount, normaliseMoneySettings, refreshMoneySettings, type CashRounding, type MoneySettings } from '../format/money';
import { useT } from '../i18n/react';
import { useEditedRead } from '../loader';
import { LoadFailedNotice } from '../notices';
import { readSetting, readSettings } from '../platform/client';
import { writeSettingEntries } from '../platform/settings';
import { settingsActor } from '../staff/settings-actor';
import { cashDemo, formatsEntries, readCashRounding, readFormats, type AmountStyle, type Formats } from './formats';
import { Choice, FieldRow, SwitchRow } from '../ui/settings-rows';
import { useSettingsSection } from '../ui/settings-sections';

type Edited = { formats: Formats; rounding: CashRounding; style: AmountStyle };
type Loaded = Edited & { money: MoneySettings };

async function readTab(): Promise<Loaded> {
  const read = await readSettings(['locale', 'venue.currency', 'venue.currencyDigits', 'payments.cashRounding']);
  const locale = read.locale ?? null;
  const rounding = read['payments.cashRounding'] ?? null;
  const money = normaliseMoneySettings(read['venue.currency'], read['venue.currencyDigits'], locale?.currency, rounding);
  return { formats: readFormats(locale), rounding: readCashRounding(rounding), style: styleOf(money), money };
}

const styleOf = (money: MoneySettings): AmountStyle => ({
  currencyStyle: money.currencyStyle, mark: money.mark ?? '', symbolPosition: money.symbolPosition, decimalSeparator: money.decimalSeparator, digitGrouping: money.digitGrouping,
});

export function FormatsTab() {
  const { t } = useT();
  const { read, saved, setSaved, edited, setEdited } = useEditedRead(readTab, 'formats settings', (loaded): Edited => ({ formats: loaded.formats, rounding: loaded.rounding, style: loaded.style }));
  const dirty = saved !== null && edited !== null && JSON.stringify({ formats: saved.formats, rounding: saved.rounding, style: saved.style }) !== JSON.stringify(edited);
  useSettingsSection('locale', {
    isDirty: dirty,
    problems: [],
    submit: async () => {
      if (!edited || !saved) return;
      // "locale" is read afresh, so the members other tabs wrote since are kept.
      await writeSettingEntries(settingsActor(), formatsEntries(await readSetting('locale'), edited.formats, edited.style, edited.rounding));
      setSaved({ ...saved, ...edited });
      void refreshMoneySettings().catch(() => undefined);
    },
    reset: () => saved && setEdited({ formats: saved.formats, rounding: saved.rounding, style: saved.style }),
  }, { label: t('corvanto.settings_nav.locale') });
  if (read.status === 'failed' && saved === null) {
    return <LoadFailedNotice title={t('corvanto.settings_page.read_failed')} detail={read.error} onRetry={read.reload} />;
  }
  if (!edited || !saved) return null;
  const setFormats = (change: Partial<Formats>) => setEdited({ ...edited, formats: { ...edited.formats, ...change } });
  const setRounding = (change: Partial<CashRounding>) => setEdited({ ...edited, rounding: { ...edited.rounding, ...change } });
  const setStyle = (change: Partial<AmountStyle>) => setEdited({ ...edited, style: { ...edited.style, ...change } });
  const styled = { ...saved.money, ...edited.style, mark: edited.style.mark.trim() || undefined };
  const { digits } = saved.money;
  const plain = { ...saved.money, currencyStyle: 'code' as const, currency: '', symbolPosition: 'after' as const };
  const amount = (minor: number) => formatAmount(minor, plain).trim();
  const coins = cashStepChoices(digits);
  const chosen = coins.some((c) => c.incrementMinor === edited.rounding.incrementMinor) ? coins : [...coins, { incrementMinor: edited.rounding.incrementMinor, key: '' }];
  const note = (key: string) => (key && t(key) !== key ? ` — ${t(key)}` : '');
  return (
    <div className="settings-stack">
      <section className="settings-block">
        <FieldRow label={t('corvanto.locale.week_start')}>
          {(id) => <Choice id={id} value={edited.formats.weekStart} options={(['mon', 'sat', 'sun'] as const).map((d) => ({ value: d, label: t(`corvanto.locale.${d}`) }))} onChange={(weekStart) => setFormats({ weekStart })} />}
        </FieldRow>
        <FieldRow label={t('corvanto.locale.date_format')}>
          {(id) => <Choice id={id} value={edited.formats.dateFormat} options={(['DD.MM.YYYY', 'YYYY-MM-DD', 'MM/DD/YYYY'] as const).map((f) => ({ value: f, label: f }))} onChange={(dateFormat) => setFormats({ dateFormat })} />}
        </FieldRow>
        <FieldRow label={t('corvanto.locale.time_format')}>
          {(id) => <Choice id={id} value={edited.formats.timeFormat} options={(['24h', '12h'] as const).map((f) => ({ value: f, label: f }))} onChange={(timeFormat) => setFormats({ timeFormat })} />}
        </FieldRow>
      </section>
      <section className="settings-block">
        <h2 className="settings-block__title">{t('corvanto.amounts.title')}</h2>
        <FieldRow label={t('corvanto.amounts.style')}>
          {(id) => <Choice<AmountStyle['currencyStyle']> id={id} value={edited.style.currencyStyle} options={[
            { value: 'symbol', label: t('corvanto.amounts.style_symbol') },
            { value: 'code', label: t('corvanto.amounts.style_code', { code: saved.money.currency }) },
          ]} onChange={(currencyStyle) => setStyle({ currencyStyle })} />}
        </FieldRow>
        {edited.style.currencyStyle === 'symbol' ? (
          <FieldRow label={t('corvanto.amounts.mark')} hint={t('corvanto.amounts.mark_hint', { mark: currencySymbol(saved.money.currency) })}>
            {(id) => <input id={id} type="text" value={edited.style.mark} placeholder={currencySymbol(saved.money.currency)} onChange={(event) => setStyle({ mark: event.target.value })} />}
          </FieldRow>
        ) : null}
        <FieldRow label={t('corvanto.amounts.position')}>
          {(id) => <Choice<AmountStyle['symbolPosition']> id={id} value={edited.style.symbolPosition} options={[
            { value: 'before', label: t('corvanto.amounts.before') },
            { value: 'after', label: t('corvanto.amounts.after') },
          ]} onChange={(symbolPosition) => setStyle({ symbolPosition })} />}
        </FieldRow>
        <FieldRow label={t('corvanto.amounts.decimal')}>
          {(id) => <Choice<AmountStyle['decimalSeparator']> id={id} value={edited.style.decimalSeparator} options={[
            { value: 'dot', label: t('corvanto.amounts.dot') },
            { value: 'comma', label: t('corvanto.amounts.comma') },
          ]} onChange={(decimalSeparator) => setStyle({ decimalSeparator })} />}
        </FieldRow>
        <SwitchRow label={t('corvanto.amounts.grouping')} checked={edited.style.digitGrouping} onChange={(digitGrouping) => setStyle({ digitGrouping })} />
        <p className="settings-block__intro" role="note">{t('corvanto.amounts.sample', { amount: formatAmount(digits >= 2 ? 123456789 * 10 ** (digits - 2) : Math.round(123456789 / 10 ** (2 - digits)), styled) })}</p>
      </section>
      <section className="settings-block">
        <SwitchRow label={t('corvanto.locale.cash_rounding')} hint={t('corvanto.locale.cash_rounding_hint')} checked={edited.rounding.enabled} onChange={(enabled) => setRounding({ enabled })} />
        {edited.rounding.enabled ? (
          <>
            <FieldRow label={t('corvanto.locale.round_to')}>
              {(id) => (
                <Choice<number> id={id} value={edited.rounding.incrementMinor} options={chosen.map((coin) => ({
                  value: coin.incrementMinor, label: `${amount(coin.incrementMinor)}${note(coin.key)}`,
                }))} onChange={(incrementMinor) => setRounding({ incrementMinor })} />
              )}
            </FieldRow>
            <table className="settings-demo">
              <caption>{t('corvanto.locale.demo_title')}</caption>
              <thead>
                <tr><th scope="col">{t('corvanto.locale.demo_bill')}</th><th scope="col">{t('corvanto.locale.demo_paid')}</th><th scope="col">{t('corvanto.locale.demo_difference')}</th></tr>
              </thead>
              <tbody>
                {cashDemo(digits, edited.rounding).map(({ bill, paid }) => (
                  <tr key={bill}>
                    <td>{amount(bill)}</td>
                    <td>{amount(paid)}</td>
                    <td>{paid === bill ? t('corvanto.locale.unchanged') : `${paid > bill ? '+' : '−'}${amount(Math.abs(paid - bill))}`}</td>
                  </tr>
                ))}
              </tbody>
            </table>
          </>
        ) : null}
      </section>
    </div>
  );
}
