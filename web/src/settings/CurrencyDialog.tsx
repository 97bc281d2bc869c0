// After the venue's currency changed: keep every stored number as it is, or convert them all at
// the rate typed. The plan is made from what was read when the dialog opened and fixed at the
// first write; a failed step is tried again from that step with the same plan, so no amount is
// converted twice.
import { useRef, useState } from 'react';

import { refreshMoneySettings } from '../format/money';
import { useT } from '../i18n/react';
import { useLoaderInto } from '../loader';
import { LoadFailedNotice } from '../notices';
import { readPaymentOptions } from '../order/pay-math';
import type { CurrencyChangeDoc } from '../generated/records';
import { readSetting, readSettings } from '../platform/client';
import { writeSetting, writeSettingEntries } from '../platform/settings';
import { settingsActor } from '../staff/settings-actor';
import { holdsPermission, useStaffState } from '../staff/state';
import { TillDialog } from '../ui/Dialog';
import {
  changeRecord, conversionPlan, conversionRefusal, factorOf, settingsEntries, stepsFrom, totalMoved,
  type ConversionPlan, type ConversionStep, type CurrencyChange, type Factor, type MoneyDocuments,
} from './currency';
import { readLocalCatalog, writeLocalCatalog, writePriceLists } from '../order/catalog/local-catalog';
import { moneyText } from './texts';

/** Everything the conversion touches, read at once. */
export async function readMoneyDocuments(): Promise<MoneyDocuments> {
  const [menus, documents] = await Promise.all([
    readLocalCatalog(),
    readSettings(['catalog.priceLists', 'charges', 'payments.methods', 'payments.cashRounding', 'approvals.voidThresholdMinor', 'approvals.compThresholdMinor', 'approvals.discountThresholdMinor']),
  ]);
  const rounding = documents['payments.cashRounding'];
  const step = rounding?.incrementMinor ?? 0;
  return {
    menus,
    // As the engine reads them: lists it cannot read price nothing, so there is nothing to convert.
    priceLists: documents['catalog.priceLists'] ?? null,
    // Charges the engine cannot read are left as stored rather than written over as none.
    charges: documents.charges ?? null,
    paymentMethods: readPaymentOptions(documents['payments.methods']),
    // As the engine applies them: a threshold it cannot read asks for no approval, so there is none to convert.
    thresholds: { void: documents['approvals.voidThresholdMinor'] ?? null, comp: documents['approvals.compThresholdMinor'] ?? null, discount: documents['approvals.discountThresholdMinor'] ?? null },
    // A rounding without a step rounds nothing, so it has nothing to convert.
    cashRounding: step > 0 ? { enabled: rounding?.enabled === true, incrementMinor: step } : null,
  };
}

async function appendChange(record: CurrencyChangeDoc): Promise<void> {
  const stored = await readSetting('venue.currencyChanges');
  await writeSetting(settingsActor(), 'venue.currencyChanges', { changes: [...(stored?.changes ?? []), record] });
}

type Fixed = { plan: ConversionPlan; factor: Factor; failedAt: ConversionStep | null; written: Set<string> };

export function CurrencyDialog({ change, onClose }: { change: CurrencyChange; onClose: () => void }) {
  const { t } = useT();
  const staff = useStaffState();
  const [read, setRead] = useState<MoneyDocuments | null>(null);
  const [typed, setTyped] = useState('');
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  // Set at the first write and kept until the conversion is done.
  const fixed = useRef<Fixed | null>(null);
  const load = useLoaderInto(readMoneyDocuments, 'amounts to convert', setRead);
  const factor = fixed.current?.factor ?? factorOf(typed);
  const plan = fixed.current?.plan ?? (read && factor ? conversionPlan(read, factor, change) : null);
  const held = new Set(['venue.write', 'sales.write', 'catalog.write'].filter((p) => holdsPermission(p, staff)));
  const refusal = conversionRefusal(held);

  const keep = async () => {
    setBusy(true);
    setError(null);
    try {
      await appendChange(changeRecord(change, new Date().toISOString(), null));
      onClose();
    } catch (failure) {
      setError(failure instanceof Error && failure.message.trim() !== '' ? failure.message : t('corvanto.currency_change.record_failed'));
    } finally {
      setBusy(false);
    }
  };

  const convert = async () => {
    if (!read || !plan || !factor) return;
    fixed.current ??= { plan, factor, failedAt: null, written: new Set() };
    const run = fixed.current;
    setBusy(true);
    setError(null);
    for (const step of stepsFrom(run.failedAt, run.plan.converted.menus.length > 0)) {
      try {
        if (step === 'settings') await writeSettingEntries(settingsActor(), settingsEntries(run.plan.converted));
        else if (step === 'priceLists') {
          if (run.plan.converted.priceLists !== null) await writePriceLists(run.plan.converted.priceLists);
        } else if (step === 'catalog') await writeLocalCatalog(read.menus, run.plan.converted.menus, run.written);
        else await appendChange(changeRecord(change, new Date().toISOString(), run.factor));
      } catch (failure) {
        run.failedAt = step;
        setError(failure instanceof Error && failure.message.trim() !== '' ? failure.message : t('corvanto.currency_change.convert_failed'));
        setBusy(false);
        return;
      }
    }
    await refreshMoneySettings().catch(() => undefined);
    setBusy(false);
    onClose();
  };

  const from = { digits: change.fromDigits };
  const examples = plan
    ? `${plan.examples.map((e) => `${e.name} ${moneyText(e.fromMinor, from.digits)} → ${moneyText(e.toMinor, change.toDigits)}`).join(', ')}${plan.counts.prices > plan.examples.length ? ', …' : ''}`
    : '';
  const moves = plan
    ? `${t('corvanto.currency_change.moves', {
        prices: plan.counts.prices, costs: plan.counts.costs, options: plan.counts.optionDeltas, rows: plan.counts.listRows,
        charges: plan.counts.charges, fees: plan.counts.surcharges, thresholds: plan.counts.thresholds,
      })}${plan.counts.rounding > 0 ? t('corvanto.currency_change.and_rounding') : ''}.`
    : '';
  const started = fixed.current !== null;
  const canConvert = !busy && plan !== null && totalMoved(plan.counts) > 0 && refusal === null;
  return (
    <TillDialog title={t('corvanto.currency_change.title')} onClose={() => undefined} wide footer={
      <>
        {started ? null : (
          <button type="button" className="button-outline" disabled={busy || read === null} onClick={() => void keep()}>{t('corvanto.currency_change.keep')}</button>
        )}
        <button type="button" disabled={!canConvert} onClick={() => void convert()}>
          {t(busy ? 'corvanto.currency_change.working' : started ? 'corvanto.currency_change.try_again' : 'corvanto.currency_change.convert')}
        </button>
      </>
    }>
      <p>{t('corvanto.currency_change.intro', { from: change.fromCurrency, to: change.toCurrency })}</p>
      {load.status === 'failed' && read === null ? (
        <LoadFailedNotice title={t('corvanto.settings_page.read_failed')} detail={load.error} onRetry={load.reload} />
      ) : null}
      <div className="settings-row" data-settings-field="">
        <label className="settings-row__label" htmlFor="currency-change-rate">{t('corvanto.currency_change.rate_label', { to: change.toCurrency })}</label>
        <div className="settings-row__control">
          <input id="currency-change-rate" type="text" inputMode="decimal" value={typed} disabled={started} onChange={(event) => setTyped(event.target.value)} />
        </div>
        <p className="settings-row__hint">{t('corvanto.currency_change.rate_hint', { from: change.fromCurrency })}</p>
      </div>
      <p>
        <strong>{t('corvanto.currency_change.convert')}</strong> — {t('corvanto.currency_change.convert_means', { to: change.toCurrency })}
        {examples !== '' ? ` (${examples})` : ''}. {moves}
      </p>
      <p><strong>{t('corvanto.currency_change.keep')}</strong> — {t('corvanto.currency_change.keep_means', { to: change.toCurrency })}</p>
      {refusal ? <p role="note">{refusal}</p> : null}
      {error ? <p role="alert">{error}</p> : null}
    </TillDialog>
  );
}
