// "Inventory" and "Costing": the switches of the stock ledger and its costing, what a delivery
// line asks for, where things are kept, and the costing policy. Each change is written at once;
// a refused one shows the back end's sentence and the tab reads the stored value back.
import { useEffect, useState } from 'react';

import { useT } from '../i18n/react';
import { useLoaderInto } from '../loader';
import { LoadFailedNotice } from '../notices';
import { onEvent, readSettings } from '../platform/client';
import { writeSetting, type SettingKey, type SettingValue } from '../platform/settings';
import { showToast } from '../platform/toasts';
import { holdsPermission, useStaffState } from '../staff/state';
import { settingsActor } from '../staff/settings-actor';
import { ModuleOffer, SwitchRow } from '../ui/settings-rows';
import { DELIVERY_FIELDS, tickField, withPlace, type DeliveryField } from './stock-settings';

const KEYS = ['inventory.enabled', 'inventory.fields', 'inventory.locations', 'inventory.locationList', 'inventory.recipes', 'costing.enabled', 'costing.policy'] as const;

type Stock = { inventory: boolean; fields: string[]; locations: boolean; places: string[]; recipes: boolean; costing: boolean; policy: 'last' | 'average' };

async function readStock(): Promise<Stock> {
  const read = await readSettings(KEYS);
  return {
    inventory: read['inventory.enabled'] === true,
    fields: read['inventory.fields'] ?? [],
    locations: read['inventory.locations'] === true,
    places: read['inventory.locationList'] ?? [],
    recipes: read['inventory.recipes'] === true,
    costing: read['costing.enabled'] === true,
    policy: read['costing.policy'] === 'average' ? 'average' : 'last',
  };
}

function useStock() {
  const { t } = useT();
  const [stock, setStock] = useState<Stock | null>(null);
  const read = useLoaderInto(readStock, 'stock settings', setStock);
  useEffect(() => onEvent('config.updated', () => read.reload(), () => read.reload()), [read.reload]);
  const write = async <K extends SettingKey>(key: K, value: SettingValue<K>, done?: string): Promise<void> => {
    try {
      await writeSetting(settingsActor(), key, value);
      if (done) showToast({ tone: 'success', title: done });
    } catch (failure) {
      const reason = failure instanceof Error && failure.message !== '' ? failure.message : t('corvanto.inventory.settings.not_saved');
      showToast({ tone: 'error', title: reason });
    } finally {
      read.reload();
    }
  };
  return { stock, read, write };
}

function Loading({ read }: { read: ReturnType<typeof useStock>['read'] }) {
  const { t } = useT();
  if (read.status === 'failed') return <LoadFailedNotice title={t('corvanto.inventory.settings.read_failed')} detail={read.error} onRetry={read.reload} />;
  return <p role="status">{t('corvanto.inventory.settings.loading')}</p>;
}

/** A stock module's offer while it is off: what it does, and the switch that turns it on (`blocked` says why it cannot yet). */
function StockOffer({ module, points, onTurnOn, blocked }: { module: 'inventory' | 'costing'; points: readonly string[]; onTurnOn: (on: boolean) => void; blocked?: string }) {
  const { t } = useT();
  const keys = `corvanto.${module}.settings`;
  return (
    <div className="settings-stack">
      <ModuleOffer title={t(`${keys}.offer_title`)} label={t(`${keys}.offer_title`)} points={points.map((k) => t(`${keys}.${k}`))}>
        {blocked === undefined ? null : <p className="settings-row__hint">{blocked}</p>}
        <SwitchRow label={t(`${keys}.use`)} checked={false} disabled={blocked !== undefined} onChange={onTurnOn} />
      </ModuleOffer>
    </div>
  );
}

export function InventoryTab() {
  const { t } = useT();
  const { stock, read, write } = useStock();
  const [typed, setTyped] = useState('');
  if (!stock) return <Loading read={read} />;
  const flip = (on: boolean) => void write('inventory.enabled', on, t(on ? 'corvanto.inventory.settings.turned_on' : 'corvanto.inventory.settings.turned_off'));
  if (!stock.inventory) return <StockOffer module="inventory" points={['offer_counts', 'offer_reserve', 'offer_record', 'offer_never_block']} onTurnOn={flip} />;
  const add = () => {
    const next = withPlace(stock.places, typed);
    if (!next) return;
    setTyped('');
    void write('inventory.locationList', next);
  };
  return (
    <div className="settings-stack">
      <section className="settings-block" aria-label={t('corvanto.inventory.settings.section')}>
        <h2 className="settings-block__title">{t('corvanto.inventory.settings.section')}</h2>
        <SwitchRow label={t('corvanto.inventory.settings.use')} checked onChange={flip} hint={t('corvanto.inventory.settings.off_note')} />
        <fieldset className="settings-row">
          <legend>{t('corvanto.inventory.settings.fields')}</legend>
          {DELIVERY_FIELDS.map((field: DeliveryField) => (
            <label key={field} className="settings-check">
              <input type="checkbox" checked={stock.fields.includes(field)} onChange={(e) => void write('inventory.fields', tickField(stock.fields, field, e.target.checked))} />
              <span>{t(`corvanto.inventory.settings.field_${field}`)}</span>
            </label>
          ))}
        </fieldset>
        <SwitchRow label={t('corvanto.inventory.settings.locations')} checked={stock.locations} onChange={(on) => void write('inventory.locations', on)} />
        {stock.locations ? (
          <div className="settings-row" role="group" aria-label={t('corvanto.inventory.settings.places')}>
            <p className="settings-block__title">{t('corvanto.inventory.settings.places')}</p>
            <ul className="settings-list">
              {stock.places.map((place) => (
                <li key={place}>
                  <span>{place}</span>{' '}
                  <button type="button" className="btn" aria-label={t('corvanto.inventory.settings.remove_place', { place })}
                    onClick={() => void write('inventory.locationList', stock.places.filter((p) => p !== place))}>
                    {t('corvanto.inventory.settings.remove')}
                  </button>
                </li>
              ))}
            </ul>
            <form onSubmit={(e) => { e.preventDefault(); add(); }}>
              <input aria-label={t('corvanto.inventory.settings.new_place')} value={typed} onChange={(e) => setTyped(e.target.value)} />{' '}
              <button type="submit" className="btn" disabled={withPlace(stock.places, typed) === null}>{t('corvanto.inventory.settings.add')}</button>
            </form>
          </div>
        ) : null}
        <SwitchRow label={t('corvanto.inventory.settings.recipes')} checked={stock.recipes} onChange={(on) => void write('inventory.recipes', on)} />
      </section>
    </div>
  );
}

export function CostingTab() {
  const { t } = useT();
  const staff = useStaffState();
  const { stock, read, write } = useStock();
  if (!stock) return <Loading read={read} />;
  const flip = (on: boolean) => void write('costing.enabled', on, t(on ? 'corvanto.costing.settings.turned_on' : 'corvanto.costing.settings.turned_off'));
  if (!stock.costing) {
    const blocked = stock.inventory ? undefined : t('corvanto.costing.settings.needs_inventory');
    return <StockOffer module="costing" points={['offer_cost', 'offer_margin', 'offer_policy']} onTurnOn={flip} blocked={blocked} />;
  }
  const mayPolicy = holdsPermission('costing.write', staff);
  return (
    <div className="settings-stack">
      <section className="settings-block" aria-label={t('corvanto.costing.settings.section')}>
        <h2 className="settings-block__title">{t('corvanto.costing.settings.section')}</h2>
        <SwitchRow label={t('corvanto.costing.settings.use')} checked onChange={flip} hint={t('corvanto.costing.settings.off_note')} />
        <fieldset className="settings-row" disabled={!mayPolicy}>
          <legend>{t('corvanto.costing.settings.policy')}</legend>
          {(['last', 'average'] as const).map((policy) => (
            <label key={policy} className="settings-check">
              <input type="radio" name="costing-policy" checked={stock.policy === policy} onChange={() => void write('costing.policy', policy)} />
              <span>{t(`corvanto.costing.settings.policy_${policy}`)}</span>
            </label>
          ))}
          <p className="settings-row__hint">{t(`corvanto.costing.settings.policy_${stock.policy}_hint`)}</p>
          <p className="settings-row__hint">{t('corvanto.costing.settings.policy_from_next')}</p>
        </fieldset>
        {mayPolicy ? null : <p className="settings-row__hint">{t('corvanto.costing.settings.policy_needs')}</p>}
      </section>
    </div>
  );
}
