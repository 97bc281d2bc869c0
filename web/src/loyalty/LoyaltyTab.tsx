// "Loyalty": the venue's programmes, edited as a form of typed text and saved by the settings
// frame's save bar. Saving writes each programme onto its stored one by id and never removes one; a
// programme is retired with its switch. Managed by the back office, the form is read-only.
import { useEffect, useId, useMemo, useState, type ReactNode } from 'react';

import { moneySettings } from '../format/money';
import { commands } from '../generated/bindings';
import type { LoyaltyProgram, NamedCustomerGroup } from '../generated/records';
import { useT } from '../i18n/react';
import {
  addedProgram, allProblems, loadedForms, moneyText, multiplierText, newReward, newRule, newTier, percentText, piecesText, savedList, sameForms, wholeText,
  withTrigger, type ProgramForm, type RewardForm, type RuleForm, type TierForm, type Trigger,
} from './program-form';
import { LoadFailedNotice } from '../notices';
import { readSettings } from '../platform/client';
import { unwrapResult, writeSetting } from '../platform/settings';
import { staffState } from '../staff/state';
import { itemsOf } from '../order/catalog/catalog-walk';
import { readLocalCatalog } from '../order/catalog/local-catalog';
import { Choice, FieldRow, SwitchRow } from '../ui/settings-rows';
import { useSettingsSection } from '../ui/settings-sections';

const K = 'corvanto.loyalty_settings.';
type T = (key: string, values?: Record<string, unknown>) => string;

export type CatalogEntry = { id: string; name: string; brand: string };
type Loaded = { stored: LoyaltyProgram[]; readOnly: boolean; items: CatalogEntry[]; groups: NamedCustomerGroup[] };

/** Each catalog item once, under the first brand that has it. */
export function catalogEntries(menus: readonly { brand: string; menu: unknown }[]): CatalogEntry[] {
  const seen = new Map<string, CatalogEntry>();
  for (const { brand, menu } of menus)
    for (const item of itemsOf(menu)) {
      const id = item.id;
      const name = item.name;
      if (typeof id === 'string' && !seen.has(id)) seen.set(id, { id, name: typeof name === 'string' ? name : id, brand });
    }
  return [...seen.values()];
}

async function loadTab(): Promise<Loaded> {
  const [programs, read, menus] = await Promise.all([
    commands.loyaltyPrograms(),
    readSettings(['loyalty.source', 'customers.source', 'customers.groups']),
    readLocalCatalog().catch(() => []),
  ]);
  return {
    stored: unwrapResult(programs),
    readOnly: read['loyalty.source'] === 'backoffice' && read['customers.source'] === 'backoffice',
    items: catalogEntries(menus),
    groups: read['customers.groups']?.groups ?? [],
  };
}

function signedIn(): string {
  const staff = staffState.get().staff;
  if (!staff) throw new Error('sign in to change the loyalty programmes');
  return staff.id;
}

/** A button that asks once more before it removes. */
function RemoveButton({ onRemove, disabled }: { onRemove: () => void; disabled: boolean }) {
  const { t } = useT();
  const [armed, setArmed] = useState(false);
  return (
    <button type="button" className="settings-button settings-button--danger" disabled={disabled} onClick={() => (armed ? onRemove() : setArmed(true))} onBlur={() => setArmed(false)}>
      {t(armed ? `${K}remove_confirm` : `${K}remove`)}
    </button>
  );
}

function TextInput({ id, value, onChange, disabled, filter = (v: string) => v, mode }: {
  id: string; value: string; onChange: (value: string) => void; disabled: boolean; filter?: (typed: string) => string; mode?: 'numeric' | 'decimal';
}) {
  return <input id={id} className="settings-input" value={value} disabled={disabled} inputMode={mode} onChange={(e) => onChange(filter(e.currentTarget.value))} />;
}

/** Items picked by search: name, id or brand; a picked id whose item is gone says so. */
function ItemPicker({ label, picked, items, disabled, onChange }: { label: string; picked: string[]; items: CatalogEntry[]; disabled: boolean; onChange: (ids: string[]) => void }) {
  const { t } = useT();
  const [query, setQuery] = useState('');
  const searchId = useId();
  const brands = new Set(items.map((i) => i.brand)).size;
  const byId = new Map(items.map((i) => [i.id, i]));
  const words = query.trim().toLowerCase();
  const found = words === '' ? [] : items.filter((i) => !picked.includes(i.id) && `${i.name} ${i.id} ${i.brand}`.toLowerCase().includes(words)).slice(0, 8);
  const name = (id: string) => {
    const item = byId.get(id);
    if (!item) return t(`${K}item_gone`, { id });
    return brands > 1 ? `${item.name} · ${item.brand}` : item.name;
  };
  return (
    <div className="loyalty-items" data-settings-field="">
      <label className="settings-row__label" htmlFor={searchId}>{label}</label>
      <ul className="loyalty-items__picked">
        {picked.map((id) => (
          <li key={id}>
            <span>{name(id)}</span>
            <button type="button" className="settings-button" disabled={disabled} aria-label={t(`${K}item_remove`, { name: name(id) })} onClick={() => onChange(picked.filter((x) => x !== id))}>×</button>
          </li>
        ))}
      </ul>
      <input id={searchId} className="settings-input" type="search" value={query} disabled={disabled} placeholder={t(`${K}item_search`)} onChange={(e) => setQuery(e.currentTarget.value)} />
      {found.length > 0 ? (
        <ul className="loyalty-items__found">
          {found.map((item) => (
            <li key={item.id}>
              <button type="button" className="settings-button" disabled={disabled} onClick={() => { onChange([...picked, item.id]); setQuery(''); }}>{brands > 1 ? `${item.name} · ${item.brand}` : item.name}</button>
            </li>
          ))}
        </ul>
      ) : null}
    </div>
  );
}

function Section({ title, children }: { title: string; children: ReactNode }) {
  return (
    <section className="settings-block">
      <h3 className="settings-block__title">{title}</h3>
      {children}
    </section>
  );
}

type Edit<V> = { value: V; onChange: (next: V) => void; disabled: boolean; items: CatalogEntry[]; t: T; digits: number };

function RuleRows({ value: rule, onChange, disabled, items, t, digits, onRemove }: Edit<RuleForm> & { onRemove: () => void }) {
  const triggers: Trigger[] = ['amount', 'quantity', 'visit'];
  return (
    <div className="loyalty-entry">
      <FieldRow label={t(`${K}trigger`)}>{(id) => <Choice id={id} value={rule.trigger} disabled={disabled} options={triggers.map((v) => ({ value: v, label: t(`${K}trigger_${v}`) }))} onChange={(v) => onChange(withTrigger(rule, v))} />}</FieldRow>
      <FieldRow label={t(`${K}rule_units`)}>{(id) => <TextInput id={id} value={rule.units} disabled={disabled} filter={wholeText} mode="numeric" onChange={(units) => onChange({ ...rule, units })} />}</FieldRow>
      {rule.trigger === 'amount' ? (
        <FieldRow label={t(`${K}per_money`)} hint={t(`${K}per_money_hint`)}>{(id) => <TextInput id={id} value={rule.perMoney} disabled={disabled} filter={(v) => moneyText(v, digits)} mode="decimal" onChange={(perMoney) => onChange({ ...rule, perMoney })} />}</FieldRow>
      ) : null}
      {rule.trigger === 'quantity' ? (
        <FieldRow label={t(`${K}per_pieces`)}>{(id) => <TextInput id={id} value={rule.perPieces} disabled={disabled} filter={piecesText} mode="decimal" onChange={(perPieces) => onChange({ ...rule, perPieces })} />}</FieldRow>
      ) : null}
      {rule.trigger === 'visit' ? <p className="settings-row__hint">{t(`${K}visit_hint`)}</p> : null}
      <ItemPicker label={t(`${K}rule_items`)} picked={rule.itemIds} items={items} disabled={disabled} onChange={(itemIds) => onChange({ ...rule, itemIds })} />
      <RemoveButton disabled={disabled} onRemove={onRemove} />
    </div>
  );
}

function RewardRows({ value: reward, onChange, disabled, items, t, digits, onRemove }: Edit<RewardForm> & { onRemove: () => void }) {
  return (
    <div className="loyalty-entry">
      <FieldRow label={t(`${K}reward_name`)}>{(id) => <TextInput id={id} value={reward.name} disabled={disabled} onChange={(name) => onChange({ ...reward, name })} />}</FieldRow>
      <FieldRow label={t(`${K}reward_cost`)}>{(id) => <TextInput id={id} value={reward.cost} disabled={disabled} filter={wholeText} mode="numeric" onChange={(cost) => onChange({ ...reward, cost })} />}</FieldRow>
      <FieldRow label={t(`${K}reward_target`)}>{(id) => <Choice id={id} value={reward.onItem ? 'item' : 'order'} disabled={disabled} options={[{ value: 'order', label: t(`${K}target_order`) }, { value: 'item', label: t(`${K}target_item`) }]} onChange={(v) => onChange({ ...reward, onItem: v === 'item' })} />}</FieldRow>
      <FieldRow label={t(`${K}reward_kind`)}>{(id) => <Choice id={id} value={reward.kind} disabled={disabled} options={[{ value: 'amount', label: t(`${K}kind_amount`) }, { value: 'percent', label: t(`${K}kind_percent`) }]} onChange={(kind) => onChange({ ...reward, kind, value: '' })} />}</FieldRow>
      <FieldRow label={t(reward.kind === 'amount' ? `${K}value_amount` : `${K}value_percent`)}>
        {(id) => <TextInput id={id} value={reward.value} disabled={disabled} mode="decimal" filter={reward.kind === 'amount' ? (v) => moneyText(v, digits) : percentText} onChange={(value) => onChange({ ...reward, value })} />}
      </FieldRow>
      {reward.onItem ? <ItemPicker label={t(`${K}reward_items`)} picked={reward.itemIds} items={items} disabled={disabled} onChange={(itemIds) => onChange({ ...reward, itemIds })} /> : null}
      <RemoveButton disabled={disabled} onRemove={onRemove} />
    </div>
  );
}

function TierRows({ value: tier, onChange, disabled, t, groups, onRemove }: Omit<Edit<TierForm>, 'items' | 'digits'> & { groups: NamedCustomerGroup[]; onRemove: () => void }) {
  const options = [{ value: '', label: t(`${K}group_none`) }, ...groups.map((g) => ({ value: g.id, label: g.name || g.id }))];
  if (tier.groupId !== '' && !groups.some((g) => g.id === tier.groupId)) options.push({ value: tier.groupId, label: t(`${K}group_removed`, { id: tier.groupId }) });
  return (
    <div className="loyalty-entry">
      <FieldRow label={t(`${K}tier_name`)}>{(id) => <TextInput id={id} value={tier.name} disabled={disabled} onChange={(name) => onChange({ ...tier, name })} />}</FieldRow>
      <FieldRow label={t(`${K}tier_threshold`)}>{(id) => <TextInput id={id} value={tier.threshold} disabled={disabled} filter={wholeText} mode="numeric" onChange={(threshold) => onChange({ ...tier, threshold })} />}</FieldRow>
      <FieldRow label={t(`${K}tier_multiplier`)}>{(id) => <TextInput id={id} value={tier.multiplier} disabled={disabled} filter={multiplierText} mode="decimal" onChange={(multiplier) => onChange({ ...tier, multiplier })} />}</FieldRow>
      <FieldRow label={t(`${K}tier_discount`)}>{(id) => <TextInput id={id} value={tier.discount} disabled={disabled} filter={percentText} mode="decimal" onChange={(discount) => onChange({ ...tier, discount })} />}</FieldRow>
      <FieldRow label={t(`${K}tier_group`)}>{(id) => <Choice id={id} value={tier.groupId} disabled={disabled} options={options} onChange={(groupId) => onChange({ ...tier, groupId })} />}</FieldRow>
      <RemoveButton disabled={disabled} onRemove={onRemove} />
    </div>
  );
}

const replaced = <V,>(list: readonly V[], at: number, next: V) => list.map((entry, i) => (i === at ? next : entry));
const without = <V,>(list: readonly V[], at: number) => list.filter((_, i) => i !== at);

function ProgramEditor({ form, onChange, disabled, items, groups, t, digits }: { form: ProgramForm; onChange: (next: ProgramForm) => void; disabled: boolean; items: CatalogEntry[]; groups: NamedCustomerGroup[]; t: T; digits: number }) {
  const set = (change: Partial<ProgramForm>) => onChange({ ...form, ...change });
  const units: ProgramForm['unit'][] = ['points', 'stamps', 'visits'];
  const common = { disabled, items, t, digits };
  return (
    <>
      <Section title={t(`${K}program_section`)}>
        <FieldRow label={t(`${K}name`)}>{(id) => <TextInput id={id} value={form.name} disabled={disabled} onChange={(name) => set({ name })} />}</FieldRow>
        <FieldRow label={t(`${K}unit`)}>{(id) => <Choice id={id} value={form.unit} disabled={disabled} options={units.map((u) => ({ value: u, label: t(`${K}unit_${u}`) }))} onChange={(unit) => set({ unit })} />}</FieldRow>
        <FieldRow label={t(`${K}unit_label`)} hint={t(`${K}unit_label_hint`)}>{(id) => <TextInput id={id} value={form.unitLabel} disabled={disabled} onChange={(unitLabel) => set({ unitLabel })} />}</FieldRow>
        <SwitchRow label={t(`${K}active`)} checked={form.active} disabled={disabled} onChange={(active) => set({ active })} />
      </Section>
      <Section title={t(`${K}rules_section`)}>
        {form.rules.map((rule, i) => (
          <RuleRows key={i} value={rule} {...common} onChange={(next) => set({ rules: replaced(form.rules, i, next) })} onRemove={() => set({ rules: without(form.rules, i) })} />
        ))}
        <button type="button" className="settings-button" disabled={disabled} onClick={() => set({ rules: [...form.rules, newRule()] })}>{t(`${K}add_rule`)}</button>
      </Section>
      <Section title={t(`${K}exclusions_section`)}>
        <ItemPicker label={t(`${K}excluded_items`)} picked={form.excludedIds} items={items} disabled={disabled} onChange={(excludedIds) => set({ excludedIds })} />
      </Section>
      <Section title={t(`${K}rewards_section`)}>
        {form.rewards.map((reward, i) => (
          <RewardRows key={reward.id} value={reward} {...common} onChange={(next) => set({ rewards: replaced(form.rewards, i, next) })} onRemove={() => set({ rewards: without(form.rewards, i) })} />
        ))}
        <button type="button" className="settings-button" disabled={disabled} onClick={() => set({ rewards: [...form.rewards, newReward()] })}>{t(`${K}add_reward`)}</button>
      </Section>
      <Section title={t(`${K}tiers_section`)}>
        <FieldRow label={t(`${K}tier_measure`)}>{(id) => <Choice id={id} value={form.tierMeasure} disabled={disabled} options={[{ value: 'earned', label: t(`${K}measure_earned`) }, { value: 'visits', label: t(`${K}measure_visits`) }]} onChange={(tierMeasure) => set({ tierMeasure })} />}</FieldRow>
        <FieldRow label={t(`${K}tier_window`)} hint={t(`${K}tier_window_hint`)}>{(id) => <TextInput id={id} value={form.tierWindow} disabled={disabled} filter={wholeText} mode="numeric" onChange={(tierWindow) => set({ tierWindow })} />}</FieldRow>
        {form.tiers.map((tier, i) => (
          <TierRows key={tier.id} value={tier} disabled={disabled} t={t} groups={groups} onChange={(next) => set({ tiers: replaced(form.tiers, i, next) })} onRemove={() => set({ tiers: without(form.tiers, i) })} />
        ))}
        <button type="button" className="settings-button" disabled={disabled} onClick={() => set({ tiers: [...form.tiers, newTier()] })}>{t(`${K}add_tier`)}</button>
      </Section>
      <Section title={t(`${K}expiry_section`)}>
        <FieldRow label={t(`${K}expiry_months`)} hint={t(`${K}expiry_hint`)}>{(id) => <TextInput id={id} value={form.expiryMonths} disabled={disabled} filter={wholeText} mode="numeric" onChange={(expiryMonths) => set({ expiryMonths })} />}</FieldRow>
      </Section>
    </>
  );
}

export function LoyaltyTab() {
  const { t } = useT();
  const digits = moneySettings().digits;
  const [loaded, setLoaded] = useState<Loaded | null>(null);
  const [failed, setFailed] = useState<string | null>(null);
  const [start, setStart] = useState<ProgramForm[]>([]);
  const [forms, setForms] = useState<ProgramForm[]>([]);
  const [selected, setSelected] = useState(0);
  const load = () => {
    setFailed(null);
    loadTab().then(
      (next) => {
        const fresh = loadedForms(next.stored, digits);
        setLoaded(next);
        setStart(fresh);
        setForms(fresh);
      },
      (failure: unknown) => setFailed(failure instanceof Error ? failure.message : String(failure)),
    );
  };
  useEffect(load, []);

  const dirty = loaded !== null && !loaded.readOnly && !sameForms(forms, start);
  // What nobody has touched yet is not wrong: the blank programme a fresh venue starts with is
  // judged once someone edits it.
  const problems = useMemo(
    () => (dirty ? allProblems(forms, digits).map((p) => t(`${K}problem_${p.kind}`, { program: p.programName || t(`${K}unnamed`) })) : []),
    [forms, dirty, digits, t],
  );
  useSettingsSection('loyalty', {
    isDirty: dirty,
    problems,
    submit: async () => {
      if (!loaded) return;
      const list = savedList(loaded.stored, forms, digits);
      await writeSetting(signedIn(), 'loyalty.programs', { programs: list });
      setLoaded({ ...loaded, stored: list });
      setStart(forms);
    },
    reset: () => {
      const keep = forms[selected]?.id;
      setForms(start);
      const at = start.findIndex((f) => f.id === keep);
      setSelected(at >= 0 ? at : 0);
    },
  }, { label: t(`${K}title`) });

  if (failed !== null) return <LoadFailedNotice title={t('corvanto.settings_page.load_failed')} detail={failed || null} onRetry={load} />;
  if (!loaded) return <p role="status">{t('common.loading')}</p>;
  const form = forms[selected] ?? forms[0];
  const disabled = loaded.readOnly;
  return (
    <div className="loyalty-tab">
      <h2 className="settings-block__title">{t(`${K}title`)}</h2>
      {disabled ? <p className="settings-row__hint" role="note">{t(`${K}managed_by_backoffice`)}</p> : null}
      <div className="loyalty-tab__programs">
        {forms.length >= 2 ? (
          <FieldRow label={t(`${K}program_picker`)}>
            {(id) => <Choice id={id} value={selected} options={forms.map((f, i) => ({ value: i, label: f.name.trim() || t(`${K}unnamed`) }))} onChange={setSelected} />}
          </FieldRow>
        ) : null}
        <button type="button" className="settings-button" disabled={disabled} onClick={() => { setForms([...forms, addedProgram()]); setSelected(forms.length); }}>{t(`${K}add_program`)}</button>
      </div>
      {form ? <ProgramEditor form={form} disabled={disabled} items={loaded.items} groups={loaded.groups} t={t} digits={digits} onChange={(next) => setForms(replaced(forms, selected, next))} /> : null}
    </div>
  );
}
