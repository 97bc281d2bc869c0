// "Modules": one switch for each optional feature this build has. The switches are saved
// together through the save bar, as the person signed in.
import { useState } from 'react';

import { useT } from '../i18n/react';
import { useLoaderInto } from '../loader';
import { LoadFailedNotice } from '../notices';
import { readSettingOrRefused, readSettingTextOrNull, writeSettings } from '../platform/settings';
import { product } from '../skin/product';
import { heldReason, listedModules, MODULES, moduleState, switchDisabled, switchEntries, type ModuleContext, type ModuleId } from './modules';
import { SwitchRow } from './rows';
import { useSettingsSection } from './sections';

type States = Record<ModuleId, boolean | null>;
type Loaded = { states: States; country: string | null; currency: string | null };

const HELD_KEYS: Readonly<Record<string, string>> = {
  'Could not be read just now.': 'corvanto.modules.held_unknown',
  'Another module needs this one.': 'corvanto.modules.held_needed',
  'Needs another module first.': 'corvanto.modules.held_needs_first',
  'Which country the venue trades in decides this, and it is not set yet.': 'corvanto.modules.held_no_country',
  'The venue trades in another country now. It can be switched off here, and not on again.': 'corvanto.modules.held_other_country',
  'Not available in your country.': 'corvanto.modules.held_not_here',
};

const SWITCH_READS = ['floor.enabled', 'stations.enabled', 'kds.enabled', 'timeclock.enabled', 'packaging.enabled'];

// A key whose read failed leaves its module unknown, so it is held rather than guessed.
async function readTab(): Promise<Loaded> {
  const texts = new Map(await Promise.all(SWITCH_READS.map(async (key) => {
    try {
      return [key, { text: await readSettingOrRefused(key) }] as const;
    } catch {
      return [key, null] as const;
    }
  })));
  const failed = (id: ModuleId) => (id === 'stations' ? ['stations.enabled', 'kds.enabled'] : [`${id}.enabled`]).some((key) => texts.get(key) === null);
  const state = (id: ModuleId) => (failed(id) ? null : moduleState(id, (key) => texts.get(key)?.text ?? null));
  const states: States = { floor: state('floor'), packaging: state('packaging'), timeclock: state('timeclock'), stations: state('stations') };
  const [country, currency] = await Promise.all([readSettingTextOrNull('venue.country'), readSettingTextOrNull('venue.currency')]);
  return { states, country: country?.trim() || null, currency: currency?.trim().toUpperCase() || null };
}

export function ModulesTab({ pages }: { pages: ReadonlySet<string> }) {
  const { t } = useT();
  const [saved, setSaved] = useState<Loaded | null>(null);
  const [edited, setEdited] = useState<States | null>(null);
  const read = useLoaderInto(readTab, 'module switches', (loaded) => {
    setSaved(loaded);
    setEdited(loaded.states);
  });
  const changed = saved && edited ? MODULES.filter((m) => saved.states[m.id] !== null && edited[m.id] !== saved.states[m.id]) : [];
  useSettingsSection('modules', {
    isDirty: changed.length > 0,
    problems: [],
    submit: async () => {
      if (!saved || !edited || changed.length === 0) return;
      await writeSettings(changed.flatMap((m) => switchEntries(m.id, edited[m.id] === true)));
      setSaved({ ...saved, states: edited });
    },
    reset: () => saved && setEdited(saved.states),
  }, { label: t('corvanto.settings_nav.modules') });
  if (read.status === 'failed' && saved === null) {
    return <LoadFailedNotice title={t('corvanto.settings_page.read_failed')} detail={read.error} onRetry={read.reload} />;
  }
  if (!saved || !edited) return null;
  // Held by what is stored, not by the edits standing on the page.
  const context: ModuleContext = { states: saved.states, country: saved.country, currency: saved.currency, pages };
  const heldText = (reason: string, m: (typeof MODULES)[number]) =>
    HELD_KEYS[reason] ? t(HELD_KEYS[reason]) : t('corvanto.modules.held_currency', { currencies: (m.currencies ?? []).join(', ') });
  return (
    <div className="settings-stack">
      <p>{t('corvanto.modules.intro')}</p>
      <section className="settings-block">
        {listedModules(context).map((m) => {
          const reason = heldReason(m, context);
          return (
            <SwitchRow key={m.id} label={t(`corvanto.modules.${m.id}`)} checked={edited[m.id] === true} disabled={switchDisabled(m, context)}
              onChange={(on) => setEdited({ ...edited, [m.id]: on })}
              hint={reason ? heldText(reason, m) : t(`corvanto.modules.${m.id}_description`)} />
          );
        })}
      </section>
      <p className="settings-row__hint">{t('corvanto.modules.only_switches')}</p>
      <p className="settings-row__hint">{t('corvanto.modules.ships_inside', { product: product.shortName })}</p>
    </div>
  );
}
