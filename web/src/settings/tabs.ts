// The settings frame's own rules: the tabs this build shows a page for, where a requested tab
// lands for the person signed in, and the search index of the fields those pages show.
import { buildSettingsNav, NAVIGATION, type IndexEntry, type NavGroup } from './navigation';
import { MODULES } from './modules';
import { PRINTERS_TABS } from '../printers';
import { SETUP_TABS } from './setup-panels';

type T = (key: string, values?: Record<string, unknown>) => string;

/** The tabs with a page in this build; the board, the search and deep links offer only these. */
export const PANEL_TABS: ReadonlySet<string> = new Set(['identity', 'hours', 'locale', 'modules', 'payments', 'charges', 'appearance', 'device', 'about', 'catalog', 'scanning', 'scale', 'fiscal', ...SETUP_TABS, 'devices', 'agent', ...Object.keys(PRINTERS_TABS), 'data', 'backup', 'reservations', 'kiosk', 'supply', 'preorders', 'inventory', 'purchasing', 'costing', 'email', 'b2b', 'customers', 'loyalty', 'backoffice', 'shelflabels', 'cameras', 'delivery', 'couriers']);
const EVERY_TAB: ReadonlySet<string> = new Set(NAVIGATION.map((tab) => tab.id));

const ALIASES: Readonly<Record<string, string>> = { service: 'orders', drawer: 'printers' };
export const unalias = (tab: string) => ALIASES[tab] ?? tab;

const GROUP_KEYS: Readonly<Record<string, string>> = {
  Venue: 'group_venue', Products: 'group_catalog', Sales: 'group_sales', Printing: 'group_printing', Hardware: 'group_hardware',
  Guests: 'group_guests', Stock: 'group_stock', Appearance: 'group_appearance', Connections: 'group_connections',
  'This device': 'group_this_device', Data: 'group_data', 'This install': 'group_install',
};
const LABEL_KEYS: Readonly<Record<string, string>> = { device: 'corvanto.settings_nav.preferences', about: 'corvanto.about.title' };

/** The groups, their labels and hints in the window's language. */
export function translated(groups: readonly NavGroup[], t: T): NavGroup[] {
  return groups.map((group) => ({
    ...group,
    label: t(`corvanto.settings_nav.${GROUP_KEYS[group.label] ?? ''}`),
    items: group.items.map((item) => ({
      ...item,
      label: t(LABEL_KEYS[item.id] ?? `corvanto.settings_nav.${item.id}`),
      hint: t(`corvanto.settings_nav.${item.id}_hint`),
    })),
  }));
}

export type Navigation = { board: NavGroup[]; permitted: NavGroup[] };

/** What the person may open here: the pages this build has, and every tab their role reaches. */
export function navigationFor(may: (opens: readonly string[]) => boolean, master: boolean, t: T): Navigation {
  return {
    board: translated(buildSettingsNav({ may, master, built: PANEL_TABS }), t),
    permitted: buildSettingsNav({ may, master, built: EVERY_TAB }),
  };
}

export const firstTab = (groups: readonly NavGroup[]) => (groups.some((g) => g.items.some((i) => i.id === 'catalog')) ? 'catalog' : 'device');

/**
 * Where a requested tab lands: "home" stays home; a tab the person may not open gives the first
 * tab; a permitted tab without a page in this build is not available; any other opens.
 */
export function landing(nav: Navigation, asked: string): { tab: string } | { notInBuild: string } {
  if (asked === 'home') return { tab: 'home' };
  const tab = unalias(asked);
  const permitted = nav.permitted.some((g) => g.items.some((i) => i.id === tab));
  if (!permitted) return { tab: firstTab(nav.board) };
  return PANEL_TABS.has(tab) ? { tab } : { notInBuild: tab };
}

/** The index: each field, section or sub-tab a page of this build shows, by its label's key. */
export const SEARCH_INDEX: readonly { page: string; label: string; hint?: string }[] = [
  { page: 'device', label: 'corvanto.device.language' },
  { page: 'devices', label: 'corvanto.devices.handheld_title', hint: 'corvanto.devices.handheld_hint' },
  { page: 'device', label: 'corvanto.device.theme' },
  { page: 'device', label: 'corvanto.device.date_format', hint: 'corvanto.device.formats_note' },
  { page: 'device', label: 'corvanto.device.time_format', hint: 'corvanto.device.formats_note' },
  { page: 'device', label: 'corvanto.device.display_size' },
  { page: 'device', label: 'corvanto.device.start_fullscreen' },
  { page: 'device', label: 'corvanto.notify.settings_title' },
  { page: 'device', label: 'corvanto.screen_prefs.catalog_on_this_terminal', hint: 'corvanto.screen_prefs.catalog_description' },
  { page: 'device', label: 'corvanto.screen_prefs.settings', hint: 'corvanto.screen_prefs.settings_description' },
  { page: 'device', label: 'corvanto.screen_prefs.resume' },
  { page: 'device', label: 'corvanto.device_sections.trading_day', hint: 'corvanto.device_sections.trading_day_hint' },
  { page: 'device', label: 'corvanto.device_sections.kitchen', hint: 'corvanto.device_sections.kitchen_info' },
  { page: 'appearance', label: 'corvanto.appearance.signature_section', hint: 'corvanto.appearance.signature_info' },
  { page: 'appearance', label: 'corvanto.appearance.skin' },
  { page: 'appearance', label: 'corvanto.appearance.skin_section', hint: 'corvanto.appearance.skin_info' },
  { page: 'about', label: 'corvanto.about.telemetry_label', hint: 'corvanto.about.telemetry_hint' },
  { page: 'locale', label: 'corvanto.locale.cash_rounding', hint: 'corvanto.locale.cash_rounding_hint' },
  { page: 'locale', label: 'corvanto.locale.date_format' },
  { page: 'locale', label: 'corvanto.locale.round_to' },
  { page: 'locale', label: 'corvanto.locale.time_format' },
  { page: 'locale', label: 'corvanto.locale.week_start' },
  { page: 'locale', label: 'corvanto.amounts.mark', hint: 'corvanto.amounts.mark_hint' },
  { page: 'locale', label: 'corvanto.amounts.decimal' },
  { page: 'locale', label: 'corvanto.amounts.grouping' },
  { page: 'charges', label: 'corvanto.charges.applies_to_fixed' },
  { page: 'charges', label: 'corvanto.charges.basis' },
  { page: 'charges', label: 'corvanto.charges.label' },
  { page: 'charges', label: 'corvanto.charges.rate_pct' },
  { page: 'charges', label: 'corvanto.charges.removal_needs_manager' },
  { page: 'charges', label: 'corvanto.charges.type' },
  // The order tab's sections set here or pointing elsewhere.
  { page: 'orders', label: 'corvanto.orders_tab.delivery_title' },
  { page: 'orders', label: 'corvanto.orders_tab.driver_cash' },
  { page: 'orders', label: 'corvanto.orders_tab.tile_title' },
  { page: 'orders', label: 'corvanto.orders_tab.tile_photos' },
  { page: 'orders', label: 'corvanto.orders_tab.tile_allergens', hint: 'corvanto.orders_tab.tile_allergens_hint' },
  { page: 'orders', label: 'corvanto.orders_tab.tile_code' },
  { page: 'orders', label: 'corvanto.orders_tab.details_title', hint: 'corvanto.orders_tab.details_description' },
  { page: 'orders', label: 'corvanto.orders_tab.kitchen_timing', hint: 'corvanto.orders_tab.kitchen_timing_text' },
  { page: 'orders', label: 'corvanto.orders_tab.who_title', hint: 'corvanto.orders_tab.who_description' },
  // The modules the tab lists: those whose page is on the board.
  ...MODULES.filter((m) => PANEL_TABS.has(m.pages[0] ?? '')).map((m) => ({ page: 'modules', label: `corvanto.modules.${m.id}`, hint: `corvanto.modules.${m.id}_description` })),
  { page: 'identity', label: 'corvanto.business.venue_name' },
  { page: 'identity', label: 'corvanto.business.foundation' },
  { page: 'identity', label: 'corvanto.business.legal_name' },
  { page: 'identity', label: 'corvanto.business.accounts' },
  { page: 'identity', label: 'corvanto.business.trading' },
  { page: 'identity', label: 'corvanto.business.vat_payer', hint: 'corvanto.business.vat_payer_hint' },
  { page: 'hours', label: 'corvanto.hours.tab_week' },
  { page: 'hours', label: 'corvanto.hours.tab_trading' },
  { page: 'hours', label: 'corvanto.hours.tab_closures' },
  { page: 'hours', label: 'corvanto.hours.rollover', hint: 'corvanto.hours.rollover_hint' },
  { page: 'hours', label: 'corvanto.hours.dayparts' },
  { page: 'payments', label: 'corvanto.payment_options.fee', hint: 'corvanto.payment_options.intro' },
  { page: 'payments', label: 'corvanto.payment_options.terminals', hint: 'corvanto.payment_options.terminals_intro' },
  { page: 'payments', label: 'corvanto.payment_options.tips', hint: 'corvanto.payment_options.tips_hint' },
  { page: 'data', label: 'corvanto.data.approver' },
  { page: 'data', label: 'corvanto.data.facts_title', hint: 'corvanto.data.hint_short' },
  { page: 'data', label: 'corvanto.data.maintenance', hint: 'corvanto.data.maintenance_hint' },
  { page: 'data', label: 'corvanto.data.reason_label' },
  { page: 'backup', label: 'corvanto.backup.auto_title', hint: 'corvanto.backup.auto_summary' },
  { page: 'backup', label: 'corvanto.backup.custody_title', hint: 'corvanto.backup.custody_hint' },
  { page: 'backup', label: 'corvanto.backup.off_encrypt', hint: 'corvanto.backup.off_encrypt_hint' },
  { page: 'backup', label: 'corvanto.backup.off_folder', hint: 'corvanto.backup.off_folder_hint' },
  { page: 'backup', label: 'corvanto.backup.off_pass', hint: 'corvanto.backup.off_pass_hint' },
  { page: 'backup', label: 'corvanto.backup.off_pass_confirm' },
  { page: 'backup', label: 'corvanto.backup.off_title', hint: 'corvanto.backup.off_offer' },
  { page: 'backup', label: 'corvanto.backup.snapshots' },
  { page: 'backup', label: 'corvanto.data.approver' },
  { page: 'b2b', label: 'corvanto.b2b_tab.account_title', hint: 'corvanto.b2b_tab.account_hint' },
  { page: 'b2b', label: 'corvanto.b2b_tab.waybill_title' },
  { page: 'email', label: 'corvanto.email_tab.transport_title' },
  { page: 'email', label: 'corvanto.email_tab.sender_title' },
  { page: 'email', label: 'corvanto.email_tab.close_to', hint: 'corvanto.email_tab.close_to_hint' },
  { page: 'email', label: 'corvanto.email_tab.test_title' },
  { page: 'email', label: 'corvanto.email_tab.outbox_title', hint: 'corvanto.email_tab.outbox_hint' },
  // The shelf labels' connection, binding and labels.
  ...['code_label', 'colours', 'connection_title', 'design', 'item_label', 'labels_title', 'second_item', 'split', 'start_title', 'turn'].map((key) => ({ page: 'shelflabels', label: `corvanto.shelf_labels.${key}` })),
  // The kiosk page's sections and fields, each with its hint where it has one.
  ...([
    ['types_title', 'types_hint'], ['send_at_confirm', 'send_at_confirm_hint'], ['cap_label', 'cap_hint'], ['hours_title', 'hours_hint'],
    ['hidden_title'], ['scale_title', 'scale_hint'], ['saver_playback'], ['saver_overlay'], ['idle_label', 'idle_hint'], ['idle_warning_enabled'],
    ['idle_warning_duration'], ['tile_size_label'], ['payment_title'], ['kiosks_title'], ['code_title', 'code_hint'], ['code_again_label'],
    ['preview_skin', 'preview_help'], ['preview_scale'], ['kitchen_title'], ['limits_title'], ['collections_title'], ['collections_only'],
    ['picks_title', 'picks_hint'], ['suggest_title'], ['upsell_timing'], ['suggest_when'], ['saver_title'], ['saver_image_seconds'], ['look_title'],
    ['idle_image_label'], ['first_language_label'], ['attract_title', 'attract_hint'], ['elsewhere_title'],
  ] satisfies [string, string?][]).map(([key, hint]) => ({
    page: 'kiosk', label: `corvanto.kiosk_settings.${key}`, ...(hint ? { hint: `corvanto.kiosk_settings.${hint}` } : {}),
  })),
  // The kiosk page's skins card and schedule.
  ...['title', 'rule_every_year', 'rule_from', 'rule_hours_from', 'rule_hours_to', 'rule_name_label', 'rule_skin_label', 'rule_to', 'rule_weekdays_label', 'try_moment_date', 'try_moment_time']
    .map((key) => ({ page: 'kiosk', label: `corvanto.kiosk_skin.${key}` })),
];

/** The index as the search reads it, in the window's language. */
export const searchEntries = (t: T): IndexEntry[] =>
  SEARCH_INDEX.map(({ page, label, hint }) => ({ page, text: t(label), ...(hint ? { prose: t(hint) } : {}) }));
