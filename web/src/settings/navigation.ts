// The settings navigation: which tabs a person may open on this device, grouped one fixed way;
// the tabs switched-off modules hide from the board; and the ranked search over tab names, field
// names and the hints beside them.
import { INTAKE_SETTINGS_RIGHTS } from '../platform/intake-link';
import { moduleById } from './modules';

export type Offered = 'master' | 'every' | 'always';
export type NavRow = { group: string; id: string; label: string; hint: string; opens: readonly string[]; offered: Offered; readOnlyWithout?: string };
export type NavItem = Omit<NavRow, 'group' | 'offered'>;
export type NavGroup = { label: string; items: NavItem[]; perDevice?: true };

const row = (group: string, id: string, label: string, hint: string, opens: string | readonly string[], offered: Offered = 'master', readOnlyWithout?: string): NavRow => ({
  group, id, label, hint, opens: typeof opens === 'string' ? [opens] : opens, offered, ...(readOnlyWithout ? { readOnlyWithout } : {}),
});

/** Every tab, in navigation order (English labels; a screen translates them by id). */
export const NAVIGATION: readonly NavRow[] = Object.freeze([
  row('Venue', 'identity', 'Business details', 'Name, company, addresses, VAT', 'venue.write'),
  row('Venue', 'hours', 'Hours', 'Opening hours, trading day', 'venue.write'),
  row('Venue', 'locale', 'Formats', 'Dates, times, money', 'venue.write'),
  row('Venue', 'staff', 'Staff', 'Roster, roles, PINs', ['staff.write', 'roles.write'], 'every'),
  row('Venue', 'shifts', 'Shifts', 'Who worked when, and corrections', ['timeclock.read', 'terminal.write'], 'every', 'timeclock.write'),
  row('Venue', 'timeclock', 'Time clock', 'Long shifts and the tip split', 'venue.write'),
  row('Venue', 'floor', 'Floor', 'Zones, tables, plan', 'venue.write'),
  row('Venue', 'orders', 'Orders', 'Order types and layout', 'venue.write'),
  row('Venue', 'kiosk', 'Kiosk', 'Guests order for themselves', 'venue.write'),
  row('Venue', 'modules', 'Modules', 'Switch features on and off', 'venue.write'),
  row('Products', 'catalog', 'Catalog', 'Categories, items, prices', 'catalog.write'),
  row('Products', 'prices', 'Prices', 'Price lists and defaults', 'catalog.write'),
  row('Products', 'languages', 'Languages', 'Catalog languages', 'catalog.write'),
  row('Products', 'shelflabels', 'Shelf labels', 'Electronic shelf-edge labels', 'catalog.write'),
  row('Products', 'pricelabels', 'Price labels', 'Paper price labels', 'catalog.write'),
  row('Sales', 'payments', 'Payments', 'Payment options, tips, card terminals', 'sales.write'),
  row('Sales', 'charges', 'Charges & discounts', 'Automatic charges and discounts', 'sales.write'),
  row('Sales', 'fiscal', 'Fiscal', 'Receipts for the tax authority', 'fiscal.read', 'master', 'fiscal.write'),
  row('Sales', 'b2b', 'Revenue Service', 'Tax invoices and waybills', 'fiscal.read', 'master', 'fiscal.write'),
  row('Printing', 'printers', 'Printers', 'Printers and the cash drawer', 'hardware.write'),
  row('Printing', 'documents', 'Documents', 'Receipts, tickets, reports', 'hardware.write'),
  row('Hardware', 'stations', 'Stations', 'Preparation and routing', 'hardware.write'),
  row('Hardware', 'displays', 'Displays', 'Guest and camera screens', 'hardware.write'),
  row('Hardware', 'scanning', 'Scanning', 'Barcodes and QR codes', 'hardware.write'),
  row('Hardware', 'scale', 'Scale', 'A USB terminal scale', 'hardware.write'),
  row('Guests', 'reservations', 'Reservations', 'Booking times and limits', 'venue.write'),
  row('Guests', 'preorders', 'Pre-orders', 'Orders for a later day, and their slip', 'venue.write'),
  row('Guests', 'customers', 'Customers', 'Registry, VAT treatment', 'venue.write'),
  row('Guests', 'loyalty', 'Loyalty', 'The program and its rewards', 'venue.write'),
  row('Guests', 'email', 'Email', 'Receipt and bill delivery', 'venue.write'),
  row('Stock', 'inventory', 'Inventory', 'Counts, deliveries, stocktakes', 'venue.write'),
  row('Stock', 'purchasing', 'Purchasing', 'Suppliers, orders, deliveries', 'venue.write'),
  row('Stock', 'costing', 'Costing', 'What stock costs, costing policy', 'venue.write'),
  row('Stock', 'packaging', 'Packaging & deposits', 'Containers and deposits', 'venue.write'),
  row('Stock', 'supply', 'Supply', 'Stock ordering, city', 'venue.write'),
  row('Appearance', 'gallery', 'Gallery', 'Venue images', 'venue.write'),
  row('Appearance', 'lockscreen', 'Lock screen', 'Welcome and idle screens', 'venue.write'),
  row('Appearance', 'appearance', 'Skin', 'Venue colours and logo', 'venue.write'),
  row('Connections', 'backoffice', 'Backoffice', 'Pairing and sync', 'backoffice.read', 'master', 'backoffice.write'),
  row('Connections', 'devices', 'Devices', 'Add terminals, kitchen screens, displays', 'devices.write'),
  row('Connections', 'agent', 'AI assistants', 'Let an AI assistant connect', 'devices.read', 'master', 'devices.write'),
  row('Connections', 'delivery', 'Online orders', 'Delivery platforms and their listings', INTAKE_SETTINGS_RIGHTS, 'every'),
  row('Connections', 'couriers', 'Couriers', "Couriers for the venue's own orders", 'intake.write'),
  row('Connections', 'cameras', 'Cameras', 'Connection and camera list', 'cameras.write', 'every'),
  row('This device', 'device', 'Preferences', 'Language, theme, size', 'terminal.write', 'always'),
  row('Data', 'data', 'This database', 'What it holds, and resets', ['data.export', 'data.reset'], 'every'),
  row('Data', 'backup', 'Backup', 'Backups, restore, export', ['data.export', 'data.reset'], 'every'),
  row('This install', 'about', 'About', 'Product and version', 'terminal.write', 'always'),
]);

/** Whether a tab opens read-only: it names a write permission the person does not hold. */
export const readOnlyFor = (tab: string, holds: (permission: string) => boolean): boolean => {
  const needed = NAVIGATION.find((r) => r.id === tab)?.readOnlyWithout;
  return needed !== undefined && !holds(needed);
};

export type NavOptions = { may: (opens: readonly string[]) => boolean; master: boolean; built: ReadonlySet<string> };

export function buildSettingsNav({ may, master, built }: NavOptions): NavGroup[] {
  const groups: NavGroup[] = [];
  for (const tab of NAVIGATION) {
    const kept = built.has(tab.id) && (tab.offered === 'always' || ((tab.offered === 'every' || master) && may(tab.opens)));
    let group = groups.find((g) => g.label === tab.group);
    if (!group && (kept || tab.group === 'This device')) {
      group = { label: tab.group, items: [], ...(tab.group === 'This device' ? { perDevice: true as const } : {}) };
      groups.push(group);
    }
    if (kept && group) {
      const { group: _group, offered: _offered, ...item } = tab;
      group.items.push(item);
    }
  }
  return groups;
}

/** Which tabs the modules that are off hide; a module without a state hides nothing. */
export function moduleHiddenPages(states: Readonly<Record<string, boolean | null>>): Set<string> {
  const hidden = new Set<string>();
  for (const [module, on] of Object.entries(states)) if (on === false) for (const page of moduleById(module)?.pages ?? []) hidden.add(page);
  return hidden;
}

export function settingsBoard(groups: readonly NavGroup[], hidden: ReadonlySet<string>): NavGroup[] {
  if (hidden.size === 0) return [...groups];
  return groups.map((g) => ({ ...g, items: g.items.filter((item) => !hidden.has(item.id)) })).filter((g) => g.items.length > 0);
}

export type IndexEntry = { page: string; text: string; prose?: string };
export type SearchResult = { page: string; group: string; matched: 'label' | 'field' | 'hint' | 'prose' | 'group'; field?: string; hidden: boolean; rank: number };

const normalise = (text: string) => text.toLowerCase().replace(/\s+/g, ' ').trim();

function rankOf(text: string, query: string, base: number): number | null {
  const hay = normalise(text);
  const at = hay.indexOf(query);
  if (at < 0) return null;
  return at === 0 || /\s/.test(hay[at - 1] ?? '') ? base : base + 1;
}

/** The ranked results for a query of at least two characters; `entries` are the index, translated. */
export function searchSettings(groups: readonly NavGroup[], typed: string, entries: readonly IndexEntry[], hidden: ReadonlySet<string>): SearchResult[] {
  const query = normalise(typed);
  if (query.length < 2) return [];
  const results: (SearchResult & { place: number })[] = [];
  let place = 0;
  for (const group of groups) {
    for (const item of group.items) {
      place += 1;
      const own = entries.filter((e) => e.page === item.id);
      let field: { rank: number; text: string } | null = null;
      for (const e of own) {
        const rank = rankOf(e.text, query, 10);
        if (rank === null) continue;
        if (!field || rank < field.rank || (rank === field.rank && e.text.length < field.text.length)) field = { rank, text: e.text };
      }
      let prose: { rank: number; text: string } | null = null;
      for (const e of own) {
        const rank = e.prose === undefined ? null : rankOf(e.prose, query, 25);
        if (rank !== null && (!prose || rank < prose.rank)) prose = { rank, text: e.text };
      }
      const candidates: { matched: SearchResult['matched']; rank: number | null; field?: string }[] = [
        { matched: 'label', rank: rankOf(item.label, query, 0) },
        { matched: 'field', rank: field?.rank ?? null, field: field?.text },
        { matched: 'hint', rank: rankOf(item.hint, query, 20) },
        { matched: 'prose', rank: prose?.rank ?? null, field: prose?.text },
        { matched: 'group', rank: rankOf(group.label, query, 30) },
      ];
      let best: (typeof candidates)[number] | null = null;
      for (const c of candidates) if (c.rank !== null && (!best || c.rank < (best.rank ?? Infinity))) best = c;
      if (!best || best.rank === null) continue;
      results.push({ page: item.id, group: group.label, matched: best.matched, ...(best.field !== undefined ? { field: best.field } : {}), hidden: hidden.has(item.id), rank: best.rank, place });
    }
  }
  return results.sort((a, b) => a.rank - b.rank || a.place - b.place).map(({ place: _place, ...result }) => result);
}
