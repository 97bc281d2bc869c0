// The sales tab: what sold over a range: revenue by daypart and by customer group, the items with
// their channels, returns, discounts and margins, the items sorted by how well they sell and earn,
// and one item's sales in a dialog.
import { useEffect, useMemo, useState } from 'react';

import { formatMoney } from '../../format/money';
import { commands } from '../../generated/bindings';
import type { MoneyStampRow, ReportItemRow, SettingsRead } from '../../generated/records';
import { useT } from '../../i18n/react';
import { localised, readCatalog, type CatalogSection } from '../../order/catalog/catalog';
import { readSettings } from '../../platform/client';
import { holdsPermission, useStaffState } from '../../staff/state';
import { Card, channelName, Choice, ViewSwitch } from '../frame/cards';
import { BarChart, RingChart } from '../frame/chart';
import { moneyHeldBack, moneyScope } from '../../format/money-scope';
import { MoneyNotice } from '../frame/MoneyNotice';
import { optional, ReadFailed, settled, useRangeRead } from '../frame/range-read';
import { presetRange, type DateRange, type DefaultRange } from '../frame/ranges';
import { RangePicker } from '../frame/RangePicker';
import { shareOffered } from '../day/day';
import { type BrandLabel, brandLabel } from '../frame/brands';
import { ItemDialog } from './ItemDialog';
import { ALL, costSummary, filtersSet, grossBy, groupOf, itemMargin, mergeItems, NO_FILTERS, NO_GROUP, OWN, passes, relative, type Item, type SalesFilters } from './items';
import { classifyItems, GROUPS } from './sells-earns';
import { amountText, quantityText } from './quantity';

type Read = { rows: ReportItemRow[] | 'failed'; stamps: MoneyStampRow[] | undefined };
type Named = { id: string; name: string };
type Venue = { groups: Named[]; dayparts: string[]; weekStart: 'mon' | 'sat' | 'sun'; costing: boolean; sections: Map<string, string>; sectionList: Named[] };

/** The venue's customer groups, dayparts, costing switch and first day of the week from the engine's answer; a group without a name shows its id. */
export function venueOf(read: SettingsRead): Pick<Venue, 'groups' | 'dayparts' | 'costing' | 'weekStart'> {
  return {
    groups: (read['customers.groups']?.groups ?? []).map((g) => ({ id: g.id, name: g.name || g.id })),
    dayparts: (read.dayparts ?? []).map((d) => d.id),
    costing: read['costing.enabled'] === true,
    weekStart: read.locale?.weekStart ?? 'mon',
  };
}

async function readVenue(brands: readonly BrandLabel[], language: string): Promise<Venue> {
  const read = await readSettings(['customers.groups', 'dayparts', 'costing.enabled', 'locale']).catch((): SettingsRead => ({}));
  const sections = new Map<string, string>();
  const titles = new Map<string, string>();
  await Promise.all(brands.map(async ({ id }) => {
    try {
      const doc = await commands.getCatalog({ brand: id });
      if (doc.status !== 'ok' || !doc.data) return;
      const walk = (list: CatalogSection[], top?: CatalogSection) => {
        for (const s of list) {
          const owner = top ?? s;
          if (!titles.has(owner.id)) titles.set(owner.id, localised(owner.title, language) || owner.id);
          for (const item of s.items) sections.set(`${id}\u0000${item.id}`, owner.id);
          walk(s.sections, owner);
        }
      };
      for (const b of readCatalog(doc.data)) walk(b.sections);
    } catch {
      // A brand whose catalog cannot be read adds no sections.
    }
  }));
  return {
    ...venueOf(read), sections,
    sectionList: [...titles.entries()].map(([id, name]) => ({ id, name })).sort((a, b) => a.name.localeCompare(b.name)),
  };
}

const sortedUnique = (values: string[]) => [...new Set(values)].sort();


export function SalesTab({ today, brands, defaultRange, filters: shared, onFilters }: {
  today: string; brands: BrandLabel[]; defaultRange: DefaultRange;
  filters: Pick<SalesFilters, 'brand' | 'channel' | 'platform'>; onFilters: (change: Partial<Pick<SalesFilters, 'brand' | 'channel' | 'platform'>>) => void;
}) {
  const { t, language } = useT();
  const staff = useStaffState();
  const [range, setRange] = useState<DateRange>(() => presetRange(defaultRange, today));
  const read = useRangeRead<Read>(range, (span) => Promise.all([settled(commands.reportItemSales(span)), optional(commands.reportMoneyStamps(span))]).then(([rows, stamps]) => ({ rows, stamps })));
  const [own, setOwn] = useState<Omit<SalesFilters, 'brand' | 'channel' | 'platform'>>(NO_FILTERS);
  const [venue, setVenue] = useState<Venue>({ groups: [], dayparts: [], weekStart: 'mon', costing: false, sections: new Map(), sectionList: [] });
  const [daypartView, setDaypartView] = useState<'bar' | 'share'>('bar');
  const [groupView, setGroupView] = useState<'bar' | 'share'>('bar');
  const [open, setOpen] = useState<Item | null>(null);
  const f: SalesFilters = { ...own, ...shared };
  const set = (change: Partial<SalesFilters>) => {
    const { brand, channel, platform, ...rest } = change;
    if (brand !== undefined || channel !== undefined || platform !== undefined) onFilters({ ...(brand !== undefined ? { brand } : {}), ...(channel !== undefined ? { channel } : {}), ...(platform !== undefined ? { platform } : {}) });
    if (Object.keys(rest).length > 0) setOwn((current) => ({ ...current, ...rest }));
  };

  useEffect(() => {
    let live = true;
    readVenue(brands, language).then((v) => live && setVenue(v), () => undefined);
    return () => {
      live = false;
    };
  }, [brands, language]);

  const rows = read && read.rows !== 'failed' ? read.rows : [];
  const groupIds = venue.groups.map((g) => g.id);
  const sectionOf = (brand: string, item: string) => venue.sections.get(`${brand}\u0000${item}`);
  const scope = moneyScope(read?.stamps);
  const held = moneyHeldBack(scope);
  const passing = useMemo(() => rows.filter((r) => passes(r, f, groupIds, sectionOf)), [rows, f.brand, f.channel, f.platform, f.daypart, f.group, f.section, f.search, venue]);
  const items = useMemo(() => mergeItems(passing, held), [passing, held]);

  const labelOfBrand = (id: string) => brandLabel(brands, id);
  const platforms = sortedUnique(rows.flatMap((r) => (r.platform ? [r.platform] : [])));
  const hasOwn = rows.some((r) => !r.platform);
  const dayparts = sortedUnique(rows.flatMap((r) => (r.daypart ? [r.daypart] : [])));
  const rowGroups = venue.groups.filter((g) => rows.some((r) => r.customerGroupId === g.id));
  const someNoGroup = rows.some((r) => groupOf(r, groupIds) === NO_GROUP);
  const brandsIn = sortedUnique(rows.map((r) => r.brand));
  const channelsIn = sortedUnique(rows.map((r) => r.channel));
  const bar = (
    <div className="reports-range">
      <RangePicker range={range} today={today} onChange={setRange} />
      <label className="reports-field">
        <span>{t('corvanto.reports.sales.search')}</span>
        <input type="search" value={f.search} placeholder={t('corvanto.reports.sales.search')} onChange={(event) => set({ search: event.target.value })} />
      </label>
      {brandsIn.length > 1 || f.brand !== ALL ? (
        <Choice label={t('corvanto.reports.sales.all_brands')} value={f.brand} onChange={(brand) => set({ brand })}
          options={[{ value: ALL, label: t('corvanto.reports.sales.all_brands') }, ...sortedUnique([...brandsIn, ...(f.brand !== ALL ? [f.brand] : [])]).map((b) => ({ value: b, label: labelOfBrand(b) }))]} />
      ) : null}
      {channelsIn.length > 1 || f.channel !== ALL ? (
        <Choice label={t('corvanto.reports.sales.all_channels')} value={f.channel} onChange={(channel) => set({ channel })}
          options={[{ value: ALL, label: t('corvanto.reports.sales.all_channels') }, ...sortedUnique([...channelsIn, ...(f.channel !== ALL ? [f.channel] : [])]).map((c) => ({ value: c, label: channelName(t, c) }))]} />
      ) : null}
      {platforms.length > 0 || f.platform !== ALL ? (
        <Choice label={t('corvanto.reports.sales.all_platforms')} value={f.platform} onChange={(platform) => set({ platform })}
          options={[{ value: ALL, label: t('corvanto.reports.sales.all_platforms') }, ...platforms.map((p) => ({ value: p, label: p })), ...(hasOwn ? [{ value: OWN, label: t('corvanto.reports.sales.no_platform') }] : [])]} />
      ) : null}
      {dayparts.length > 1 ? (
        <Choice label={t('corvanto.reports.sales.all_dayparts')} value={f.daypart} onChange={(daypart) => set({ daypart })}
          options={[{ value: ALL, label: t('corvanto.reports.sales.all_dayparts') }, ...dayparts.map((d) => ({ value: d, label: d }))]} />
      ) : null}
      {rowGroups.length > 0 ? (
        <Choice label={t('corvanto.reports.sales.all_groups')} value={f.group} onChange={(group) => set({ group })}
          options={[{ value: ALL, label: t('corvanto.reports.sales.all_groups') }, ...rowGroups.map((g) => ({ value: g.id, label: g.name })), ...(someNoGroup ? [{ value: NO_GROUP, label: t('corvanto.reports.sales.no_group') }] : [])]} />
      ) : null}
      {venue.sectionList.length > 1 ? (
        <Choice label={t('corvanto.reports.sales.all_sections')} value={f.section} onChange={(section) => set({ section })}
          options={[{ value: ALL, label: t('corvanto.reports.sales.all_sections') }, ...venue.sectionList.map((s) => ({ value: s.id, label: s.name }))]} />
      ) : null}
    </div>
  );
  if (read?.rows === 'failed') return <ReadFailed className="reports-sales" bar={bar} />;
  if (!read) return <div className="reports-sales">{bar}</div>;

  const showCosts = holdsPermission('catalog.cost', staff) && venue.costing;
  const byDaypartRows = rows.filter((r) => passes(r, f, groupIds, sectionOf, 'daypart'));
  const daypartShares = grossBy(byDaypartRows, (r) => r.daypart ?? '', venue.dayparts);
  const byGroupRows = rows.filter((r) => passes(r, f, groupIds, sectionOf, 'group'));
  const groupShares = grossBy(byGroupRows, (r) => groupOf(r, groupIds), groupIds, NO_GROUP);
  const groupName = (id: string) => (id === NO_GROUP ? t('corvanto.reports.sales.no_group') : venue.groups.find((g) => g.id === id)?.name ?? id);
  const multiBrand = sortedUnique(items.map((i) => i.brand)).length > 1;
  const topValue = Math.max(1, ...items.map((i) => (held ? i.qtyMilli : i.grossMinor)));
  const returned = items.reduce((s, i) => s + i.returnedNetMinor, 0);
  const cost = showCosts && !held ? costSummary(items) : null;
  const classes = showCosts && !held && items.some((i) => i.costedLines + i.uncostedLines > 0) ? classifyItems(items.map(asRow)) : null;
  const totalQty = items.reduce((s, i) => s + i.qty, 0);
  const totalGross = items.reduce((s, i) => s + i.grossMinor, 0);
  const money = (minor: number) => (held ? '—' : formatMoney(minor));

  return (
    <div className="reports-sales">
      {bar}
      <MoneyNotice scope={scope} />
      {!held && daypartShares.length > 1 ? (
        <ShareCard title={t('corvanto.reports.sales.by_daypart')} shares={daypartShares.map((s) => ({ label: s.key || '—', value: s.grossMinor }))}
          view={daypartView} onView={setDaypartView} note={t('corvanto.reports.sales.daypart_basis')} />
      ) : null}
      {!held && groupShares.length > 1 && groupShares.some((g) => g.key !== NO_GROUP) ? (
        <ShareCard title={t('corvanto.reports.sales.by_group')} shares={groupShares.map((s) => ({ label: groupName(s.key), value: s.grossMinor }))}
          view={groupView} onView={setGroupView} note={t('corvanto.reports.sales.group_basis')} />
      ) : null}
      <Card title={t('corvanto.reports.sales.dishes', { count: items.length })}
        side={<span>{t('corvanto.reports.sales.totals', { qty: totalQty, gross: money(totalGross) })}</span>}>
        {f.section !== ALL ? <p className="reports-hint">{t('corvanto.reports.sales.section_basis')}</p> : null}
        {returned !== 0 && !held ? <p className="reports-hint">{t('corvanto.reports.sales.returned_line', { amount: formatMoney(returned) })}</p> : null}
        {cost ? (
          <div className="reports-hint">
            <p>{cost.kind === 'none' ? t('corvanto.reports.sales.cost_none') : t('corvanto.reports.sales.cost_line', {
              count: cost.costedLines, cost: formatMoney(cost.cost), net: formatMoney(cost.net), margin: formatMoney(cost.margin), pct: cost.pct ?? '—',
            })}</p>
            {cost.kind === 'costed' && cost.uncostedLines > 0 ? <p>{t('corvanto.reports.sales.cost_gaps', { count: cost.uncostedLines })}</p> : null}
            {cost.kind === 'none' && items.some((i) => i.uncostedLines > 0) ? <p>{t('corvanto.reports.sales.cost_gaps', { count: items.reduce((s, i) => s + i.uncostedLines, 0) })}</p> : null}
            <p>{t('corvanto.reports.sales.cost_basis')}</p>
          </div>
        ) : null}
        {items.length === 0 ? <p>{t('corvanto.reports.sales.empty')}</p> : (
          <ul className="reports-rows reports-items">
            {items.map((item) => {
              const channels = item.channels.length > 1;
              const widths = relative(item.channels.map((c) => c.grossMinor));
              const share = item.grossMinor > 0 ? widths.map((_, i) => (Math.max(0, item.channels[i]!.grossMinor) * 100) / item.grossMinor) : [];
              const margin = showCosts ? itemMargin(item) : null;
              const qty = quantityText(item.qty, item.qtyMilli, item.measure);
              return (
                <li key={`${item.brand}|${item.catalogItemId}`}>
                  <button type="button" className="reports-item" aria-label={`${t('corvanto.reports.sales.dish_open')}: ${item.name}`} onClick={() => setOpen(item)}>
                    <span>{item.name}{multiBrand ? <span className="badge">{labelOfBrand(item.brand)}</span> : null}</span>
                  </button>
                  <span className="reports-meter" aria-hidden="true">
                    {channels && !held ? (
                      <span className="reports-meter__stack" style={{ width: `${(Math.max(0, item.grossMinor) * 100) / topValue}%` }}>
                        {share.map((w, i) => <span key={i} className={`reports-colour-${i % 5}`} style={{ width: `${w}%` }} />)}
                      </span>
                    ) : <span style={{ width: `${(Math.max(0, held ? item.qtyMilli : item.grossMinor) * 100) / topValue}%` }} />}
                  </span>
                  <span className="reports-item__figures">
                    {qty}
                    {channels ? ` (${item.channels.map((c) => `${channelName(t, c.channel)} ${quantityText(c.qty, c.qtyMilli, item.measure)}`).join(' · ')})` : ''}
                    {` · ${money(item.grossMinor)}`}
                    {item.returnedQtyMilli > 0 ? ` · ${t('corvanto.reports.sales.dish_returned', { qty: amountText(item.returnedQtyMilli, item.measure), amount: money(item.returnedNetMinor) })}` : ''}
                    {item.discountMinor > 0 ? ` · −${money(item.discountMinor)}` : ''}
                    {margin === 'no_cost' ? ` · ${t('corvanto.reports.sales.dish_no_cost')}` : margin ? ` · ${t('corvanto.reports.sales.dish_margin', { pct: margin })}` : ''}
                  </span>
                </li>
              );
            })}
          </ul>
        )}
      </Card>
      {classes ? (
        <Card title={t('corvanto.reports.sales.menu_title')}>
          <p className="reports-hint">{t('corvanto.reports.sales.menu_scope')}</p>
          {classes.kind === 'too_few' ? <p>{t('corvanto.reports.sales.menu_too_few')}</p> : (
            <>
              <p className="reports-hint">{t('corvanto.reports.sales.menu_rules', { average: formatMoney(Number(classes.averageMargin)) })}</p>
              <div className="reports-quadrants">
                {GROUPS.map((g) => (
                  <section key={g} role="region" aria-label={t(`corvanto.reports.sales.menu_group_${g}`)} className="reports-tile">
                    <h3>{t(`corvanto.reports.sales.menu_group_${g}`)}</h3>
                    {classes.groups[g].length === 0 ? <p>{t('corvanto.reports.sales.menu_none')}</p> : (
                      <ul className="reports-list">
                        {classes.groups[g].map((p) => (
                          <li key={`${p.row.brand}|${p.row.catalogItemId}`}>
                            {p.row.name} {t('corvanto.reports.sales.menu_row', { portions: amountText(Number(p.portions), null), margin: formatMoney(Number(p.marginPerPortion)) })}
                          </li>
                        ))}
                      </ul>
                    )}
                  </section>
                ))}
              </div>
            </>
          )}
          {classes.notPlaced.length > 0 ? (
            <section role="region" aria-label={t('corvanto.reports.sales.menu_not_placed')}>
              <h3>{t('corvanto.reports.sales.menu_not_placed')}</h3>
              <ul className="reports-list">
                {classes.notPlaced.map((n) => <li key={`${n.row.brand}|${n.row.catalogItemId}`}>{`${n.row.name} — ${t(`corvanto.reports.sales.menu_reason_${n.reason}`)}`}</li>)}
              </ul>
            </section>
          ) : null}
        </Card>
      ) : null}
      {open && range.from && range.to ? (
        <ItemDialog item={open} brand={labelOfBrand(open.brand)} from={range.from} to={range.to} filtered={filtersSet(f)} held={held}
          dayparts={venue.dayparts} weekStart={venue.weekStart} onClose={() => setOpen(null)} />
      ) : null}
    </div>
  );
}

// The classification reads rows; a merged item carries every figure it needs.
const asRow = (item: Item): ReportItemRow => ({ ...item, channel: '', daypart: null, customerGroupId: null, platform: null });

function ShareCard({ title, shares, view, onView, note }: { title: string; shares: { label: string; value: number }[]; view: 'bar' | 'share'; onView: (v: 'bar' | 'share') => void; note: string }) {
  const offered = shareOffered(shares.length);
  return (
    <Card title={title}>
      {offered ? <ViewSwitch view={view} onChange={onView} /> : null}
      {offered && view === 'share' ? <RingChart title={title} slices={shares} /> : (
        <div className="reports-chart"><BarChart title={title} bars={shares.map((s) => ({ label: s.label, value: s.value, shown: formatMoney(s.value) }))} /></div>
      )}
      <p className="reports-hint">{note}</p>
    </Card>
  );
}
