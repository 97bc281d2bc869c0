// "Orders": the venue-wide rules of order taking, one record saved as its 23 keys at once.
import { useState } from 'react';
import { useNavigate } from 'react-router-dom';

import { useT } from '../i18n/react';
import { useLoaderInto } from '../loader';
import { LoadFailedNotice } from '../notices';
import { ORDER_TYPES, type OrderType } from '../order/frame-settings';
import { defaultOrderSettings, defaultReasonBlocks, ORDER_SETTING_KEYS, readOrderSettings, type NoteBlock, type OrderSettings, type ReasonKind } from '../order/order-settings';
import { readSettingOrNull, readSettings } from '../platform/client';
import { isObject, member } from '../platform/guards';
import { writeSettingEntries } from '../platform/settings';
import { settingsActor } from '../staff/settings-actor';
import { loadFloorPlanLenient, tableServiceUsable, type FloorPlan } from '../tables/floor-plan';
import { addBlock, addCourse, approvalFor, approvalMode, courseNameTyped, MAX_COURSES, orderEntries, returnWindow, sameBlock, tickType, type ApprovalMode } from './orders-tab';
import { Choice, FieldRow, SwitchRow } from '../ui/settings-rows';
import { useSettingsSection } from '../ui/settings-sections';
import { CatalogViewPicker } from '../ui/CatalogViewPicker';

type Loaded = { settings: OrderSettings; plan: FloorPlan; intake: boolean; inventory: boolean; perGuestCharge: boolean };

async function readAll(): Promise<Loaded> {
  const [stored, plan, intake, inventory, charges] = await Promise.all([
    readSettings(ORDER_SETTING_KEYS), loadFloorPlanLenient(), readSettingOrNull('intake.enabled'), readSettingOrNull('inventory.enabled'),
    readSettingOrNull('charges').catch(() => null),
  ]);
  const perGuestCharge = Array.isArray(charges) && charges.some((c: unknown) => isObject(c) && member(c, 'basis') === 'fixed_per_guest');
  return { settings: readOrderSettings(stored), plan, intake: intake === true, inventory: inventory === true, perGuestCharge };
}

export function OrdersTab() {
  const { t } = useT();
  const navigate = useNavigate();
  const [loaded, setLoaded] = useState<Loaded | null>(null);
  const [saved, setSaved] = useState<OrderSettings | null>(null);
  const [edited, setEdited] = useState<OrderSettings | null>(null);
  const [days, setDays] = useState('');
  const read = useLoaderInto(readAll, 'order settings', (data) => {
    setLoaded(data);
    setSaved(data.settings);
    setEdited(data.settings);
    setDays(String(data.settings.returnsWindowDays));
  });
  const dirty = saved !== null && edited !== null && JSON.stringify(saved) !== JSON.stringify(edited);
  useSettingsSection('orders', {
    isDirty: dirty,
    problems: [],
    submit: async () => {
      if (!edited) return;
      await writeSettingEntries(settingsActor(), orderEntries(edited));
      setSaved(edited);
    },
    reset: () => {
      if (!saved) return;
      setEdited(saved);
      setDays(String(saved.returnsWindowDays));
    },
  }, { label: t('corvanto.settings_nav.orders') });
  if (read.status === 'failed' && loaded === null)
    return <LoadFailedNotice title={t('corvanto.settings_page.read_failed')} detail={read.error} onRetry={read.reload} />;
  if (!loaded || !edited) return null;
  const s = edited;
  const edit = (change: Partial<OrderSettings>) => setEdited({ ...s, ...change });
  const typeName = (type: OrderType) => t(`corvanto.orders_tab.type_${type}`);
  const dineIn = s.manualOrderTypes.includes('dine_in');
  const usable = tableServiceUsable(loaded.plan, s.manualOrderTypes);
  const service = !dineIn ? 'service_no_dine_in' : usable ? 'service_tables'
    : loaded.plan.enabled && loaded.plan.tableService ? 'service_no_tables' : 'service_counter';
  const approvals = [['voidThresholdMinor', 'voids'], ['compThresholdMinor', 'comps'], ['discountThresholdMinor', 'discounts']] as const;
  return (
    <div className="settings-stack">
      <section className="settings-block">
        <h2>{t('corvanto.orders_tab.types_title')}</h2>
        {ORDER_TYPES.map((type) => {
          const ticked = s.manualOrderTypes.includes(type);
          const last = ticked && s.manualOrderTypes.length === 1;
          return (
            <div key={type} className="settings-row settings-row--switch" data-settings-field="">
              <label className="settings-switch" title={last ? t('corvanto.orders_tab.keep_one') : undefined}>
                <input type="checkbox" checked={ticked} disabled={last} onChange={(e) => edit(tickType(s, type, e.target.checked))} />
                <span>{typeName(type)}</span>
              </label>
              <p className="settings-row__hint">{last ? t('corvanto.orders_tab.keep_one') : t(`corvanto.orders_tab.hint_${type}`)}</p>
            </div>
          );
        })}
        {s.manualOrderTypes.length === 1 ? (
          <p>{t(`corvanto.orders_tab.only_${s.manualOrderTypes[0]!}`)} {t('corvanto.orders_tab.only_one')}</p>
        ) : (
          <FieldRow label={t('corvanto.orders_tab.opens_on')}>
            {(id) => <Choice<OrderType> id={id} value={s.defaultType} options={s.manualOrderTypes.map((type) => ({ value: type, label: typeName(type) }))}
              onChange={(defaultType) => edit({ defaultType })} />}
          </FieldRow>
        )}
        <p className="settings-row__hint">{t('corvanto.orders_tab.types_note')}</p>
        {!s.manualOrderTypes.includes('delivery') && loaded.intake ? (
          <div role="status" className="settings-warning">
            <p>{t('corvanto.orders_tab.bridge_connected')}</p>
            <p><strong>{t('corvanto.orders_tab.platform_orders_lead')}</strong> {t('corvanto.orders_tab.platform_orders_body')}</p>
            <button type="button" className="button-outline" onClick={() => navigate('/settings', { state: { tab: 'delivery' } })}>{t('corvanto.orders_tab.open_delivery')}</button>
          </div>
        ) : null}
      </section>
      <section className="settings-block">
        <h2>{t('corvanto.orders_tab.service_title')}</h2>
        <p>{t(`corvanto.orders_tab.${service}`)}</p>
        <button type="button" className="button-outline" onClick={() => navigate('/settings', { state: { tab: 'floor' } })}>{t('corvanto.orders_tab.open_floor')}</button>
      </section>
      <section className="settings-block">
        <h2>{t('corvanto.orders_tab.start_title')}</h2>
        <SwitchRow label={t('corvanto.orders_tab.ask_name')} checked={s.askCustomerName} onChange={(askCustomerName) => edit({ askCustomerName })}
          hint={[t('corvanto.orders_tab.ask_name_hint'), ...(!s.askCustomerName && usable ? [t('corvanto.orders_tab.ask_name_off_tables')] : [])].join(' ')} />
        {dineIn ? (
          <SwitchRow label={t('corvanto.orders_tab.ask_guests')} checked={s.askGuestCount} onChange={(askGuestCount) => edit({ askGuestCount })}
            hint={s.askGuestCount ? undefined
              : [t('corvanto.orders_tab.ask_guests_off'), ...(loaded.perGuestCharge ? [t('corvanto.orders_tab.ask_guests_per_guest')] : [])].join(' ')} />
        ) : null}
        <SwitchRow label={t('corvanto.orders_tab.order_note')} checked={s.orderNote} onChange={(orderNote) => edit({ orderNote })} />
        <SwitchRow label={t('corvanto.orders_tab.coursing')} checked={s.coursingEnabled} onChange={(coursingEnabled) => edit({ coursingEnabled })}
          hint={t(s.coursingEnabled ? 'corvanto.orders_tab.coursing_on' : 'corvanto.orders_tab.coursing_off')} />
        {s.coursingEnabled ? <CourseNames names={s.courseNames} onChange={(courseNames) => edit({ courseNames })} /> : null}
        <FieldRow label={t('corvanto.orders_tab.type_change')}>
          {(id) => <Choice<OrderSettings['typeChangePrices']> id={id} value={s.typeChangePrices} options={(['ask', 'keep', 'reprice'] as const).map((v) => ({ value: v, label: t(`corvanto.orders_tab.type_change_${v}`) }))}
            onChange={(typeChangePrices) => edit({ typeChangePrices })} />}
        </FieldRow>
        <FieldRow label={t('corvanto.orders_tab.returns_window')}>
          {(id) => <input id={id} type="text" inputMode="numeric" maxLength={4} value={days} onChange={(e) => {
            const typed = e.target.value.replace(/\D/g, '');
            setDays(typed);
            const taken = returnWindow(typed);
            if (taken !== null) edit({ returnsWindowDays: taken });
          }} onBlur={() => setDays(String(s.returnsWindowDays))} />}
        </FieldRow>
      </section>
      {s.manualOrderTypes.includes('delivery') ? (
        <section className="settings-block">
          <h2>{t('corvanto.orders_tab.delivery_title')}</h2>
          {/* Only the drawer takes a driver's cash in this build, so nothing is stored. */}
          <FieldRow label={t('corvanto.orders_tab.driver_cash')}>
            {(id) => (
              <select id={id} value="drawer" onChange={() => undefined}>
                <option value="drawer">{t('corvanto.orders_tab.driver_cash_drawer')}</option>
                <option value="pouch" disabled>{t('corvanto.orders_tab.driver_cash_pouch')}</option>
              </select>
            )}
          </FieldRow>
        </section>
      ) : null}
      <NoteButtons blocks={s.noteBlocks} onChange={(noteBlocks) => edit({ noteBlocks })} />
      <ReasonButtons reasons={s.reasonBlocks} onChange={(reasonBlocks) => edit({ reasonBlocks })} />
      <section className="settings-block">
        <h2>{t('corvanto.orders_tab.layout_title')}</h2>
        <CatalogViewPicker value={s.catalogView} withVenue={false} label={t('corvanto.orders_tab.layout')}
          onChange={(catalogView) => catalogView !== 'venue' && edit({ catalogView })} />
        <h3>{t('corvanto.orders_tab.tile_title')}</h3>
        {s.catalogView === 'cards' ? <SwitchRow label={t('corvanto.orders_tab.tile_photos')} checked={s.showItemPhotos} onChange={(showItemPhotos) => edit({ showItemPhotos })} /> : null}
        <SwitchRow label={t('corvanto.orders_tab.tile_allergens')} checked={s.showAllergenChips} onChange={(showAllergenChips) => edit({ showAllergenChips })}
          hint={t(s.catalogView === 'compact' ? 'corvanto.orders_tab.tile_allergens_compact_hint' : 'corvanto.orders_tab.tile_allergens_hint')} />
        {s.catalogView === 'list' ? <SwitchRow label={t('corvanto.orders_tab.tile_code')} checked={s.showItemCode} onChange={(showItemCode) => edit({ showItemCode })} /> : null}
        <h3>{t('corvanto.orders_tab.details_title')}</h3>
        <p className="settings-row__hint">{t('corvanto.orders_tab.details_description')}</p>
        <SwitchRow label={t('corvanto.orders_tab.details_allergens')} checked={s.detailsAllergens} onChange={(detailsAllergens) => edit({ detailsAllergens })} />
        <SwitchRow label={t('corvanto.orders_tab.details_stock')} checked={s.detailsStock} onChange={(detailsStock) => edit({ detailsStock })}
          hint={t(loaded.inventory ? 'corvanto.orders_tab.details_stock_hint' : 'corvanto.orders_tab.details_stock_off')} />
        <SwitchRow label={t('corvanto.orders_tab.details_product')} checked={s.detailsProduct} onChange={(detailsProduct) => edit({ detailsProduct })} />
        <FieldRow label={t('corvanto.orders_tab.sort')}>
          {(id) => <Choice<OrderSettings['itemSort']> id={id} value={s.itemSort} options={[{ value: 'menu', label: t('corvanto.orders_tab.sort_menu') }, { value: 'name', label: t('corvanto.orders_tab.sort_name') }]}
            onChange={(itemSort) => edit({ itemSort })} />}
        </FieldRow>
      </section>
      <section className="settings-block">
        <h2>{t('corvanto.orders_tab.approvals_title')}</h2>
        {approvals.map(([field, name]) => (
          <FieldRow key={field} label={t(`corvanto.orders_tab.approvals_${name}`)}>
            {(id) => <Choice<ApprovalMode> id={id} value={approvalMode(s[field])} options={(['never', 'amount', 'always'] as const).map((v) => ({ value: v, label: t(`corvanto.orders_tab.approval_${v}`) }))}
              onChange={(mode) => edit({ [field]: approvalFor(mode, s[field]) })} />}
          </FieldRow>
        ))}
        <h3>{t('corvanto.orders_tab.void_fired_title')}</h3>
        <SwitchRow label={t('corvanto.orders_tab.void_fired')} checked={s.voidFiredAlways} onChange={(voidFiredAlways) => edit({ voidFiredAlways })}
          hint={t(s.voidFiredAlways ? 'corvanto.orders_tab.void_fired_on' : 'corvanto.orders_tab.void_fired_off')} />
        <h3>{t('corvanto.orders_tab.who_title')}</h3>
        <p className="settings-row__hint">{t('corvanto.orders_tab.who_description')}</p>
        <button type="button" className="button-outline" onClick={() => navigate('/settings', { state: { tab: 'staff' } })}>{t('corvanto.orders_tab.open_staff')}</button>
      </section>
      <section className="settings-block">
        <h2>{t('corvanto.orders_tab.kitchen_timing')}</h2>
        <p>{t('corvanto.orders_tab.kitchen_timing_text')}</p>
        <button type="button" className="button-outline" onClick={() => navigate('/settings', { state: { tab: 'stations' } })}>{t('corvanto.orders_tab.open_stations')}</button>
      </section>
    </div>
  );
}

type Translate = ReturnType<typeof useT>['t'];
const noteText = (t: Translate, block: NoteBlock) => ('key' in block ? t(`corvanto.order.note_blocks.${block.key}`) : block.text);
const reasonText = (t: Translate, block: NoteBlock) => ('key' in block ? t(`corvanto.order.reason_blocks.${block.key}`) : block.text);

/** A row of removable buttons, the ready-made ones not yet there, and a field for one's own. */
function BlockEditor({ label, blocks, offered, textOf, none, removeKey, ownLabel, onChange }: {
  label: string; blocks: NoteBlock[]; offered: NoteBlock[]; textOf: (block: NoteBlock) => string; none: string;
  removeKey: 'remove_block' | 'remove_reason'; ownLabel: string; onChange: (blocks: NoteBlock[]) => void;
}) {
  const { t } = useT();
  const [own, setOwn] = useState('');
  const addOwn = () => {
    if (own.trim() === '') return;
    onChange(addBlock(blocks, { text: own }));
    setOwn('');
  };
  const missing = offered.filter((o) => !blocks.some((b) => sameBlock(b, o)));
  return (
    <div className="settings-row" role="group" aria-label={label} data-settings-field="">
      <span className="settings-row__label">{label}</span>
      {blocks.length === 0 ? <p className="settings-row__hint">{none}</p> : (
        <ul className="settings-chips">
          {blocks.map((block, i) => (
            <li key={'key' in block ? `k:${block.key}` : `t:${block.text}`}>
              {textOf(block)}{' '}
              <button type="button" className="button-outline" aria-label={t(`corvanto.orders_tab.${removeKey}`, { name: textOf(block) })}
                onClick={() => onChange(blocks.filter((_, k) => k !== i))}>×</button>
            </li>
          ))}
        </ul>
      )}
      {missing.length > 0 ? (
        <div className="settings-toolbar" role="group" aria-label={t('corvanto.orders_tab.add_builtin')}>
          {missing.map((block) => <button key={'key' in block ? block.key : block.text} type="button" className="button-outline" onClick={() => onChange(addBlock(blocks, block))}>+ {textOf(block)}</button>)}
        </div>
      ) : null}
      <div className="settings-toolbar">
        <input type="text" aria-label={ownLabel} placeholder={ownLabel} maxLength={32} value={own} onChange={(e) => setOwn(e.target.value)}
          onKeyDown={(e) => { if (e.key === 'Enter') { e.preventDefault(); addOwn(); } }} />
        <button type="button" className="button-outline" disabled={own.trim() === ''} onClick={addOwn}>{t('corvanto.orders_tab.add')}</button>
      </div>
    </div>
  );
}

function NoteButtons({ blocks, onChange }: { blocks: NoteBlock[]; onChange: (blocks: NoteBlock[]) => void }) {
  const { t } = useT();
  const stored = JSON.stringify(blocks) !== JSON.stringify(defaultOrderSettings.noteBlocks);
  return (
    <section className="settings-block">
      <h2>{t('corvanto.orders_tab.notes_title')}</h2>
      <BlockEditor label={t('corvanto.orders_tab.note_blocks')} blocks={blocks} offered={defaultOrderSettings.noteBlocks} textOf={(b) => noteText(t, b)}
        none={t('corvanto.orders_tab.no_note_blocks')} removeKey="remove_block" ownLabel={t('corvanto.orders_tab.add_own_block')} onChange={onChange} />
      {stored ? <button type="button" className="button-outline" onClick={() => onChange(defaultOrderSettings.noteBlocks)}>{t('corvanto.orders_tab.restore_blocks')}</button> : null}
    </section>
  );
}
const REASON_KINDS: readonly ReasonKind[] = ['void', 'comp', 'discount', 'refund'];
function ReasonButtons({ reasons, onChange }: { reasons: OrderSettings['reasonBlocks']; onChange: (reasons: OrderSettings['reasonBlocks']) => void }) {
  const { t } = useT();
  const stored = JSON.stringify(reasons) !== JSON.stringify(defaultOrderSettings.reasonBlocks);
  return (
    <section className="settings-block">
      <h2>{t('corvanto.orders_tab.reasons_title')}</h2>
      {REASON_KINDS.map((kind) => (
        <BlockEditor key={kind} label={t(`corvanto.orders_tab.reasons_${kind}`)} blocks={reasons[kind]} offered={defaultReasonBlocks(kind)} textOf={(b) => reasonText(t, b)}
          none={t('corvanto.orders_tab.no_reasons')} removeKey="remove_reason" ownLabel={t('corvanto.orders_tab.add_own_reason')}
          onChange={(list) => onChange({ ...reasons, [kind]: list })} />
      ))}
      {stored ? <button type="button" className="button-outline" onClick={() => onChange(defaultOrderSettings.reasonBlocks)}>{t('corvanto.orders_tab.restore_reasons')}</button> : null}
    </section>
  );
}

/** The names of the courses: the defaults until one is typed; a blank one is marked. */
function CourseNames({ names, onChange }: { names: string[] | null; onChange: (names: string[] | null) => void }) {
  const { t } = useT();
  const shown = names ?? [t('corvanto.coursing.default_1'), t('corvanto.coursing.default_2'), t('corvanto.coursing.default_3')];
  return (
    <div className="settings-row" role="group" aria-label={t('corvanto.orders_tab.courses')} data-settings-field="">
      <span className="settings-row__label">{t('corvanto.orders_tab.courses')}</span>
      <ol className="settings-courses">
        {shown.map((name, i) => (
          <li key={i}>
            <input type="text" aria-label={t('corvanto.orders_tab.course_name', { n: i + 1 })} value={name} aria-invalid={name.trim() === '' ? true : undefined}
              onChange={(e) => onChange(shown.map((x, k) => (k === i ? courseNameTyped(e.target.value) : x)))} />
            {i === shown.length - 1 && shown.length >= 2 ? (
              <button type="button" className="button-outline" aria-label={t('corvanto.orders_tab.remove_course', { name })} onClick={() => onChange(shown.slice(0, -1))}>×</button>
            ) : null}
          </li>
        ))}
      </ol>
      {shown.length < MAX_COURSES ? (
        <button type="button" className="button-outline" onClick={() => onChange(addCourse(shown, (n) => t('corvanto.coursing.course_n', { n })))}>{t('corvanto.orders_tab.add_course')}</button>
      ) : null}
      {names !== null ? <button type="button" className="button-outline" onClick={() => onChange(null)}>{t('corvanto.orders_tab.restore_courses')}</button> : null}
    </div>
  );
}
