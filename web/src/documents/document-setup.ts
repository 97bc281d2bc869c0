// What a printed document takes of the venue: the receipt settings of the template its profile
// rules choose, and the venue's facts (name, VAT rate, money digits, signature, zone).
import { venueFormats } from '../format/dates';
import { moneySettings } from '../format/money';
import type { OrderView, SettingsRead } from '../generated/records';
import { translate } from '../i18n/i18n';
import { readSettings } from '../platform/client';
import { chooseProfile, templateSetOf, type ReceiptTemplate } from './profiles';
import { amountFormatter, layoutThermal, type Charset, type PaperWidth, type ThermalDoc } from './roll';
import type { DocContext, ReceiptSettings } from './receipt';

/** `template` is the stored template the settings come from (its paper and page layout beside them). */
/** `profiles` are the venue's named templates a document may be printed with instead, by id and name. */
export type DocumentSetup = { settings: ReceiptSettings; ctx: DocContext; template: ReceiptTemplate; profileId: string; profiles: { id: string; name: string }[] };

/** What the roll documents print of a template as the engine read it. */
export function receiptSettings(template: ReceiptTemplate): ReceiptSettings {
  const settings: ReceiptSettings = {};
  if (template.headerLines) settings.headerLines = template.headerLines;
  if (template.footerLines) settings.footerLines = template.footerLines;
  // A template that names no format prints the venue's own (its Formats tab), not a fixed one.
  const formats = venueFormats();
  settings.dateFormat = template.dateFormat ?? formats.dateFormat;
  settings.timeFormat = template.timeFormat ?? formats.timeFormat;
  if (typeof template.currencyStyle === 'string') settings.currencyStyle = template.currencyStyle;
  return settings;
}

/**
 * The receipt settings and the venue facts a document prints: for an order, those of the template
 * its profile rules choose (or of the profile asked for), else the default template's.
 */
export async function readDocumentSetup(order?: Pick<OrderView, 'platformVenueId' | 'platform' | 'brand' | 'channel'>, profileId?: string | null): Promise<DocumentSetup> {
  const venue = await readSettings(['venue.name', 'venue.vatRateBp', 'receipt', 'appearance.signature', 'documents.profiles', 'documents.assign']).catch((): SettingsRead => ({}));
  const ctx: DocContext = {
    t: (key, values) => translate(key, values),
    venueName: venue['venue.name']?.trim() || 'Corvanto',
    vatRateBp: venue['venue.vatRateBp'] ?? 0,
    digits: moneySettings().digits,
    signature: venue['appearance.signature'] !== 'off',
  };
  const zone = venueFormats().timeZone;
  if (zone) ctx.zone = zone;
  const set = templateSetOf(venue.receipt, venue['documents.profiles'], venue['documents.assign']);
  const chosen = order ? chooseProfile(set, order, profileId) : { profileId: 'default', template: set.receipt };
  const profiles = set.profiles.map((p) => ({ id: p.id, name: p.name?.trim() || p.id }));
  return { settings: receiptSettings(chosen.template), ctx, template: chosen.template, profileId: chosen.profileId, profiles };
}

/** How the setup's documents write an amount in the venue's money, in the printer's charset. */
export function setupAmounts(setup: Pick<DocumentSetup, 'settings'>, charset: Charset = 'utf8'): (minor: number) => string {
  const money = moneySettings();
  return amountFormatter(setup.settings, money.currency, money.digits, money.mark, money.symbolPosition, charset);
}

/** A document laid out as the roll prints it, its amounts as the setup writes them. */
export function layoutOnRoll(setup: Pick<DocumentSetup, 'settings'>, doc: ThermalDoc, paper: PaperWidth = '80mm', charset: Charset = 'utf8'): string {
  return layoutThermal(doc, { formatAmount: setupAmounts(setup, charset), paperWidth: paper, encoding: charset });
}
