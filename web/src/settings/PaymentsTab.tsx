// "Payments": the payment options every terminal offers, their fees, the card terminals they are
// taken on and whether tips are asked for, saved together in one write.
import { useState } from 'react';

import { toBase64 } from '../base64';
import { formatAmount, normaliseMoneySettings, type MoneySettings } from '../format/money';
import { invoke } from '../ipc';
import { errorText } from '../logger';
import { showToast } from '../platform/toasts';
import { useT } from '../i18n/react';
import { useEditedRead } from '../loader';
import { LoadFailedNotice } from '../notices';
import { readPaymentOptions } from '../order/pay-math';
import { readSetting, readSettings } from '../platform/client';
import { writeSettingEntries } from '../platform/settings';
import { settingsActor } from '../staff/settings-actor';
import { feeExample, feeName, type Surcharge } from './fees';
import { MoneyText, PercentText } from './fields';
import {
  addOption, addTerminal, feeOn, importTerminal, KINDS, terminalFile, paymentEntries, paymentProblems, readTerminals, removeTerminal,
  withBasis, withFeeLabel, withGate, withKind, withoutMember, withRate, type GateChoice, type PaymentOption, type Payments, type Terminal,
} from './payments';
import { Choice, FieldRow, SwitchRow } from '../ui/settings-rows';
import { useSettingsSection } from '../ui/settings-sections';

type Loaded = { payments: Payments; money: MoneySettings };

/** A terminal written into Downloads; the shell numbers the name when it is taken. The name written. */
async function exportTerminal(terminal: Terminal): Promise<string> {
  const file = terminalFile(terminal);
  const saved = await invoke<{ name: string }>('plugin:fs|write_file', { path: file.name, contents: toBase64(new TextEncoder().encode(file.text)) });
  return saved.name;
}

export function PaymentsTab() {
  const { t } = useT();
  const [imported, setImported] = useState<string[]>([]);
  const readTab = async (): Promise<Loaded> => {
    const [methods, terminals, tips, venue] = await Promise.all([
      readSetting('payments.methods'), readSetting('payments.terminals'), readSetting('payments.tips'),
      readSettings(['locale', 'venue.currency', 'venue.currencyDigits']),
    ]);
    const names = { cash: t('corvanto.payment_options.cash'), card: t('corvanto.payment_options.card') };
    return {
      payments: { options: readPaymentOptions(methods, names), terminals: readTerminals(terminals), tips: tips?.enabled ?? true },
      money: normaliseMoneySettings(venue['venue.currency'], venue['venue.currencyDigits'], venue.locale?.currency, null),
    };
  };
  const { read, saved, setSaved, edited, setEdited } = useEditedRead(readTab, 'payment settings', (loaded): Payments => loaded.payments);
  const dirty = saved !== null && edited !== null && JSON.stringify(saved.payments) !== JSON.stringify(edited);
  useSettingsSection('payments', {
    isDirty: dirty,
    problems: edited ? paymentProblems(edited) : [],
    submit: async () => {
      if (!edited || !saved) return;
      await writeSettingEntries(settingsActor(), paymentEntries(edited));
      setSaved({ ...saved, payments: edited });
    },
    reset: () => saved && setEdited(saved.payments),
  }, { label: t('corvanto.settings_nav.payments') });
  if (read.status === 'failed' && saved === null) {
    return <LoadFailedNotice title={t('corvanto.settings_page.read_failed')} detail={read.error} onRetry={read.reload} />;
  }
  if (!edited || !saved) return null;
  const { digits } = saved.money;
  const plain = { ...saved.money, currencyStyle: 'code' as const, currency: '', symbolPosition: 'after' as const };
  const amount = (minor: number) => formatAmount(minor, plain).trim();
  const setOption = (index: number, option: PaymentOption) => setEdited({ ...edited, options: edited.options.map((o, i) => (i === index ? option : o)) });
  const move = (index: number, by: number) => {
    const options = [...edited.options];
    const [taken] = options.splice(index, 1);
    if (taken) options.splice(index + by, 0, taken);
    setEdited({ ...edited, options });
  };
  const setTerminal = (index: number, terminal: Terminal) => setEdited({ ...edited, terminals: edited.terminals.map((x, i) => (i === index ? terminal : x)) });
  return (
    <div className="settings-stack">
      <p className="settings-block__intro">{t('corvanto.payment_options.intro')}</p>
      {edited.options.map((option, index) => (
        <section key={index} className="settings-block settings-charge" role="region" aria-label={option.label.trim() || option.id}>
          <FieldRow label={t('corvanto.payment_options.name')}>
            {(id) => <input id={id} type="text" value={option.label} onChange={(event) => setOption(index, { ...option, label: event.target.value })} />}
          </FieldRow>
          <FieldRow label={t('corvanto.payment_options.kind')}>
            {(id) => <Choice id={id} value={option.kind} options={KINDS.map((kind) => ({ value: kind, label: t(`corvanto.payment_options.kind_${kind}`) }))}
              onChange={(kind) => setOption(index, withKind(option, kind))} />}
          </FieldRow>
          <SwitchRow label={t('corvanto.payment_options.enabled')} checked={option.enabled} onChange={(enabled) => setOption(index, { ...option, enabled })} />
          {edited.terminals.length > 0 || option.terminalId !== undefined ? (
            <FieldRow label={t('corvanto.payment_options.terminal')}>
              {(id) => <Choice id={id} value={option.terminalId ?? ''} options={[
                { value: '', label: t('corvanto.payment_options.terminal_none') },
                ...edited.terminals.map((x) => ({ value: x.id, label: x.label.trim() || x.id })),
                ...(option.terminalId !== undefined && !edited.terminals.some((x) => x.id === option.terminalId) ? [{ value: option.terminalId, label: option.terminalId }] : []),
              ]} onChange={(terminalId) => setOption(index, terminalId === '' ? withoutMember(option, 'terminalId') : { ...option, terminalId })} />}
            </FieldRow>
          ) : null}
          {option.kind !== 'cash' ? (
            <SwitchRow label={t('corvanto.payment_options.fee')} checked={option.surcharge !== undefined}
              onChange={(on) => setOption(index, on ? { ...option, surcharge: feeOn() } : withoutMember(option, 'surcharge'))} />
          ) : null}
          {option.surcharge ? (
            <FeeEditor option={option} surcharge={option.surcharge} digits={digits} amount={amount} onChange={(surcharge) => setOption(index, { ...option, surcharge })} />
          ) : null}
          <div className="settings-actions">
            <button type="button" className="button-outline" disabled={index === 0} onClick={() => move(index, -1)}>
              {t('corvanto.payment_options.up', { name: option.label.trim() || option.id })}
            </button>
            <button type="button" className="button-outline" disabled={index === edited.options.length - 1} onClick={() => move(index, 1)}>
              {t('corvanto.payment_options.down', { name: option.label.trim() || option.id })}
            </button>
            <button type="button" className="button-outline" onClick={() => setEdited({ ...edited, options: edited.options.filter((_, i) => i !== index) })}>
              {t('corvanto.payment_options.remove', { name: option.label.trim() || option.id })}
            </button>
          </div>
        </section>
      ))}
      <button type="button" className="button-outline" onClick={() => setEdited({ ...edited, options: addOption(edited.options) })}>
        {t('corvanto.payment_options.add')}
      </button>
      <section className="settings-block">
        <h2 className="settings-block__title">{t('corvanto.payment_options.terminals')}</h2>
        <p className="settings-block__intro">{t('corvanto.payment_options.terminals_intro')}</p>
        {edited.terminals.map((terminal, index) => (
          <div key={index} className="settings-block settings-charge" role="group" aria-label={terminal.label.trim() || terminal.id}>
            <FieldRow label={t('corvanto.payment_options.terminal_name')}>
              {(id) => <input id={id} type="text" value={terminal.label} onChange={(event) => setTerminal(index, { ...terminal, label: event.target.value })} />}
            </FieldRow>
            <FieldRow label={t('corvanto.payment_options.driver')}>
              {(id) => <Choice id={id} value={terminal.driver} options={[
                { value: 'manual', label: t('corvanto.payment_options.driver_manual') },
                ...(terminal.driver !== 'manual' ? [{ value: terminal.driver, label: terminal.driver }] : []),
              ]} onChange={(driver) => setTerminal(index, { ...terminal, driver })} />}
            </FieldRow>
            <FieldRow label={t('corvanto.payment_options.owner')}>
              {(id) => <Choice id={id} value={terminal.ownerDeviceId} options={[
                { value: 'master', label: t('corvanto.payment_options.owner_master') },
                ...(terminal.ownerDeviceId !== 'master' ? [{ value: terminal.ownerDeviceId, label: terminal.ownerDeviceId }] : []),
              ]} onChange={(ownerDeviceId) => setTerminal(index, { ...terminal, ownerDeviceId })} />}
            </FieldRow>
            <div className="settings-actions">
              <button type="button" className="button-outline" onClick={() => void exportTerminal(terminal).then(
                (name) => showToast({ tone: 'success', title: t('corvanto.payment_options.exported', { name }) }),
                (failure: unknown) => showToast({ tone: 'error', title: errorText(failure) }),
              )}>
                {t('corvanto.payment_options.export', { name: terminal.label.trim() || terminal.id })}
              </button>
              <button type="button" className="button-outline" onClick={() => setEdited(removeTerminal(edited, terminal.id))}>
                {t('corvanto.payment_options.remove', { name: terminal.label.trim() || terminal.id })}
              </button>
            </div>
          </div>
        ))}
        <div className="settings-actions">
          <button type="button" className="button-outline" onClick={() => setEdited({ ...edited, terminals: addTerminal(edited.terminals) })}>
            {t('corvanto.payment_options.add_terminal')}
          </button>
          <label className="button-outline settings-file">
            <span>{t('corvanto.payment_options.import')}</span>
            <input type="file" accept=".json,application/json" onChange={(event) => {
              const file = event.target.files?.[0];
              event.target.value = '';
              if (!file) return;
              void file.text().then((text) => {
                const read = importTerminal(text, edited);
                if ('error' in read) {
                  showToast({ tone: 'error', title: read.error });
                  return;
                }
                setEdited(read.payments);
                setImported(read.warnings);
              });
            }} />
          </label>
        </div>
        {imported.map((warning) => <p key={warning} className="settings-row__hint" role="note">{warning}</p>)}
      </section>
      <section className="settings-block">
        <SwitchRow label={t('corvanto.payment_options.tips')} hint={t('corvanto.payment_options.tips_hint')} checked={edited.tips} onChange={(tips) => setEdited({ ...edited, tips })} />
      </section>
    </div>
  );
}

function FeeEditor({ option, surcharge, digits, amount, onChange }: {
  option: PaymentOption; surcharge: Surcharge; digits: number; amount: (minor: number) => string; onChange: (surcharge: Surcharge) => void;
}) {
  const { t } = useT();
  const gate: GateChoice = surcharge.gate?.direction ?? 'every';
  return (
    <div className="settings-fee">
      <FieldRow label={t('corvanto.payment_options.fee_basis')}>
        {(id) => <Choice<Surcharge['basis']> id={id} value={surcharge.basis} options={[
          { value: 'percent', label: t('corvanto.payment_options.fee_percent') },
          { value: 'fixed', label: t('corvanto.payment_options.fee_fixed') },
        ]} onChange={(basis) => onChange(withBasis(surcharge, basis))} />}
      </FieldRow>
      {surcharge.basis === 'percent' ? (
        <FieldRow label={t('corvanto.payment_options.fee_rate')}>
          {(id) => <PercentText id={id} bp={surcharge.percentBp ?? 0} onChange={(typed) => onChange(withRate(surcharge, typed))} />}
        </FieldRow>
      ) : (
        <FieldRow label={t('corvanto.payment_options.fee_amount')}>
          {(id) => <MoneyText id={id} minor={surcharge.amountMinor ?? 0} digits={digits} onChange={(amountMinor) => onChange({ ...surcharge, amountMinor })} />}
        </FieldRow>
      )}
      <FieldRow label={t('corvanto.payment_options.fee_when')}>
        {(id) => <Choice<GateChoice> id={id} value={gate} options={[
          { value: 'every', label: t('corvanto.payment_options.gate_every') },
          { value: 'at_or_above', label: t('corvanto.payment_options.gate_at_or_above') },
          { value: 'below', label: t('corvanto.payment_options.gate_below') },
        ]} onChange={(choice) => onChange(withGate(surcharge, choice))} />}
      </FieldRow>
      {surcharge.gate ? (
        <FieldRow label={t('corvanto.payment_options.gate_total')}>
          {(id) => <MoneyText id={id} minor={surcharge.gate?.totalMinor ?? 0} digits={digits}
            onChange={(totalMinor) => surcharge.gate && onChange({ ...surcharge, gate: { ...surcharge.gate, totalMinor } })} />}
        </FieldRow>
      ) : null}
      <FieldRow label={t('corvanto.payment_options.fee_prints_as')}>
        {(id) => <input id={id} type="text" value={surcharge.label ?? ''} placeholder={feeName(option, { ...surcharge, label: '' })}
          onChange={(event) => onChange(withFeeLabel(surcharge, event.target.value))} />}
      </FieldRow>
      <p className="settings-fee__example" role="note">{feeExample(option, surcharge, amount)}</p>
    </div>
  );
}
