// The venue settings the pay view and its dialogs read: payment options, tips, the refund reason
// chips, the receipt settings and what the roll documents need of the venue.
import { venueFormats } from '../format/dates';
import { moneySettings } from '../format/money';
import { member } from '../platform/guards';
import { readSettings } from '../platform/client';
import { jsonOrNull, readSettingTextOrNull } from '../platform/settings';
import type { DocContext, ReceiptSettings } from '../documents/receipt';
import { chooseProfile, templateSetOf } from '../documents/profiles';
import type { OrderView, SettingsRead } from '../generated/records';
import { translate } from '../i18n/i18n';
import { defaultOrderSettings, loadOrderSettings, type ReasonBlock } from './order-settings';
import { readPaymentOptions, tipsAsked, type PaymentOption } from './pay-math';

export type PaySettings = { options: PaymentOption[]; tipsOn: boolean; refundChips: string[]; returnWindowDays: number };

// English for the built-in refund reasons until the venue's language has its own texts.
const REFUND_REASON_TEXT: Record<string, string> = {
  complaint: 'Guest complaint',
  wrong_item: 'Wrong item',
  charged_twice: 'Charged twice',
  guest_changed_mind: 'Guest changed their mind',
};

export const chipText = (block: ReasonBlock) =>
  'text' in block ? block.text : translate(`corvanto.order.reason_blocks.${block.key}`, { defaultValue: REFUND_REASON_TEXT[block.key] ?? block.key });

export const DEFAULT_PAY_SETTINGS: PaySettings = {
  options: readPaymentOptions(null),
  tipsOn: true,
  refundChips: defaultOrderSettings.reasonBlocks.refund.map(chipText),
  returnWindowDays: defaultOrderSettings.returnsWindowDays,
};

export async function readPaySettings(): Promise<PaySettings> {
  const [read, orders] = await Promise.all([
    readSettings(['payments.methods', 'payments.tips']).catch((): SettingsRead => ({})),
    loadOrderSettings().catch(() => defaultOrderSettings),
  ]);
  return {
    options: readPaymentOptions(read['payments.methods'] ?? null),
    tipsOn: tipsAsked(read['payments.tips']),
    refundChips: orders.reasonBlocks.refund.map(chipText),
    returnWindowDays: orders.returnsWindowDays,
  };
}

/** `template` is the stored template the settings come from (its paper and page layout beside them). */
export type DocumentSetup = { settings: ReceiptSettings; ctx: DocContext; template: Record<string, unknown>; profileId: string };

function receiptSettings(value: unknown): ReceiptSettings {
  const lines = (key: string) => {
    const list = member(value, key);
    return Array.isArray(list) ? list.filter((x): x is string => typeof x === 'string') : undefined;
  };
  const settings: ReceiptSettings = {};
  const header = lines('headerLines');
  const footer = lines('footerLines');
  if (header) settings.headerLines = header;
  if (footer) settings.footerLines = footer;
  const dateFormat = member(value, 'dateFormat');
  if (dateFormat === 'YYYY-MM-DD' || dateFormat === 'DD.MM.YYYY' || dateFormat === 'MM/DD/YYYY') settings.dateFormat = dateFormat;
  const timeFormat = member(value, 'timeFormat');
  if (timeFormat === '24h' || timeFormat === '12h') settings.timeFormat = timeFormat;
  const style = member(value, 'currencyStyle');
  if (typeof style === 'string') settings.currencyStyle = style;
  return settings;
}

/**
 * The receipt settings and the venue facts a document prints: for an order, those of the template
 * its profile rules choose (or of the profile asked for), else the default template's.
 */
export async function readDocumentSetup(order?: Pick<OrderView, 'platformVenueId' | 'platform' | 'brand' | 'channel'>, profileId?: string | null): Promise<DocumentSetup> {
  const [[receipt, signature, profiles, assign], venue] = await Promise.all([
    Promise.all(['receipt', 'appearance.signature', 'documents.profiles', 'documents.assign'].map((key) => readSettingTextOrNull(key).catch(() => null))),
    readSettings(['venue.name', 'venue.vatRateBp']).catch((): SettingsRead => ({})),
  ]);
  const ctx: DocContext = {
    t: (key, values) => translate(key, values),
    venueName: venue['venue.name']?.trim() || 'Corvanto',
    vatRateBp: venue['venue.vatRateBp'] ?? 0,
    digits: moneySettings().digits,
    signature: signature !== 'off',
  };
  const zone = venueFormats().timeZone;
  if (zone) ctx.zone = zone;
  const set = templateSetOf(jsonOrNull(receipt ?? null), jsonOrNull(profiles ?? null), jsonOrNull(assign ?? null));
  const chosen = order ? chooseProfile(set, order, profileId) : { profileId: 'default', template: set.receipt };
  return { settings: receiptSettings(chosen.template), ctx, template: chosen.template, profileId: chosen.profileId };
}
