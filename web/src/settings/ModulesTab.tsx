// "Modules": one switch for each optional feature this build has. A switch takes effect at once,
// written as the person signed in, and the states are read again after it and after every
// settings change.
import { useEffect, useState } from 'react';

import { useT } from '../i18n/react';
import { useLoaderInto } from '../loader';
import { LoadFailedNotice } from '../notices';
import { onEvent, readSettingOrNull, readSettings } from '../platform/client';
import { writeSettingEntries } from '../platform/settings';
import { settingsActor } from './actor';
import { showToast } from '../platform/toasts';
import { product } from '../skin/product';
import { heldReason, listedModules, MODULES, moduleStates, notConfigured, switchDisabled, switchEntries, SWITCH_READS, type ModuleContext, type ModuleId } from './modules';
import { isUsable, secretKeyOf } from '../email/drain';
import { commands } from '../generated/bindings';
import { SwitchRow } from './rows';

type States = Record<ModuleId, boolean | null>;
type Loaded = { states: States; country: string | null; currency: string | null; configured: Partial<Record<ModuleId, boolean>> };

/** Whether e-mail has a complete sending transport; left out (no warning) when that could not be read. */
async function emailConfigured(): Promise<boolean | undefined> {
  const transport = await readSettingOrNull('email.transport').catch(() => undefined);
  if (transport === undefined) return undefined;
  const stored = transport ? await commands.secretIsSet({ key: secretKeyOf(transport.kind) }) : null;
  if (stored?.status === 'error') return undefined;
  return transport !== null && isUsable(transport, stored?.data === true);
}

const HELD_KEYS: Readonly<Record<string, string>> = {
  'Could not be read just now.': 'corvanto.modules.held_unknown',
  'Another module needs this one.': 'corvanto.modules.held_needed',
  'Needs another module first.': 'corvanto.modules.held_needs_first',
  'Which country the venue trades in decides this, and it is not set yet.': 'corvanto.modules.held_no_country',
  'The venue trades in another country now. It can be switched off here, and not on again.': 'corvanto.modules.held_other_country',
  'Not available in your country.': 'corvanto.modules.held_not_here',
};

// A failed read leaves every module unknown, so each is held rather than guessed.
async function readTab(): Promise<Loaded> {
  const states = moduleStates(await readSettings(SWITCH_READS).catch(() => null));
  const [country, currency, email] = await Promise.all([readSettingOrNull('venue.country'), readSettingOrNull('venue.currency'), emailConfigured()]);
  return { states, country: country?.trim() || null, currency: currency?.trim().toUpperCase() || null, configured: email === undefined ? {} : { email } };
}

export function ModulesTab({ pages }: { pages: ReadonlySet<string> }) {
  const { t } = useT();
  const [saved, setSaved] = useState<Loaded | null>(null);
  const [switching, setSwitching] = useState<ModuleId | null>(null);
  const read = useLoaderInto(readTab, 'module switches', setSaved);
  useEffect(() => onEvent('config.updated', () => read.reload(), () => read.reload()), [read.reload]);
  const flip = async (id: ModuleId, on: boolean) => {
    setSwitching(id);
    try {
      await writeSettingEntries(settingsActor(), switchEntries(id, on));
    } catch (failure) {
      const reason = failure instanceof Error ? failure.message : String(failure);
      showToast({ tone: 'error', title: t('corvanto.modules.switch_failed', { name: t(`corvanto.modules.${id}`), reason }) });
    } finally {
      setSwitching(null);
      read.reload();
    }
  };
  if (read.status === 'failed' && saved === null) {
    return <LoadFailedNotice title={t('corvanto.settings_page.read_failed')} detail={read.error} onRetry={read.reload} />;
  }
  if (!saved) return null;
  const context: ModuleContext = { states: saved.states, country: saved.country, currency: saved.currency, pages };
  const heldText = (reason: string, m: (typeof MODULES)[number]) =>
    HELD_KEYS[reason] ? t(HELD_KEYS[reason]) : t('corvanto.modules.held_currency', { currencies: (m.currencies ?? []).join(', ') });
  return (
    <div className="settings-stack">
      <p>{t('corvanto.modules.intro')}</p>
      <section className="settings-block">
        {listedModules(context).map((m) => {
          const reason = heldReason(m, context);
          const warning = notConfigured(m.id, saved.states[m.id], saved.configured);
          const hint = switching === m.id ? t('corvanto.modules.switching') : reason ? heldText(reason, m) : t(`corvanto.modules.${m.id}_description`);
          return (
            <SwitchRow key={m.id} label={t(`corvanto.modules.${m.id}`)} checked={saved.states[m.id] === true}
              disabled={switching !== null || switchDisabled(m, context)} onChange={(on) => void flip(m.id, on)}
              hint={warning ? <><span className="settings-badge settings-badge--warn" role="status">{t(`corvanto.modules.${m.id}_not_configured`)}</span> {hint}</> : hint} />
          );
        })}
      </section>
      <p className="settings-row__hint">{t('corvanto.modules.only_switches')}</p>
      <p className="settings-row__hint">{t('corvanto.modules.ships_inside', { product: product.shortName })}</p>
    </div>
  );
}
