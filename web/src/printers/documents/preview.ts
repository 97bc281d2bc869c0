// The receipt and bill of the sample order as the tab previews them: on the roll in a printer's
// width and character set, or as the page of a page template, through the builders that print.
import { pageDocOf, pageLayoutOf, type PageDoc, type PayeeAccount, type Sheet } from '../../documents/page';
import { receiptDoc, type DocContext, type ReceiptSettings } from '../../documents/receipt';
import { amountFormatter, layoutThermal, type Charset, type PaperWidth } from '../../documents/roll';
import { sampleOrder } from '../../documents/sample-order';
import { moneySettings } from '../../format/money';
import { fixedT } from '../../i18n/i18n';

type Json = Record<string, unknown>;
export type PreviewVariant = 'receipt' | 'bill';
export const SAMPLE_AT = '2026-08-04T19:42:00Z';
const DATE_FORMATS = ['YYYY-MM-DD', 'DD.MM.YYYY', 'MM/DD/YYYY'] as const;

const strings = (value: unknown): string[] => (Array.isArray(value) ? value.filter((x): x is string => typeof x === 'string') : []);

/** A template's settings as the receipt builder takes them. */
export function previewSettings(template: Json): ReceiptSettings {
  const settings: ReceiptSettings = {};
  if (strings(template.headerLines).length) settings.headerLines = strings(template.headerLines);
  if (strings(template.footerLines).length) settings.footerLines = strings(template.footerLines);
  const dateFormat = DATE_FORMATS.find((f) => f === template.dateFormat);
  if (dateFormat) settings.dateFormat = dateFormat;
  if (template.timeFormat === '12h') settings.timeFormat = '12h';
  if (typeof template.currencyStyle === 'string') settings.currencyStyle = template.currencyStyle;
  return settings;
}

function context(venueName: string, language: string): DocContext {
  const fixed = fixedT(language);
  return { t: (key, values) => String(fixed(key, values)), venueName, vatRateBp: 0, digits: moneySettings().digits, signature: true, zone: 'UTC' };
}

const languageOf = (template: Json) => (typeof template.locale === 'string' && template.locale ? template.locale : 'en');

/** The sample receipt or bill of a template laid out on the roll. */
export function rollPreview(template: Json, variant: PreviewVariant, venueName: string, paper: PaperWidth, charset: Charset): string {
  const money = moneySettings();
  const settings = previewSettings(template);
  const format = amountFormatter(settings, money.currency, money.digits, money.mark, money.symbolPosition, charset);
  const order = sampleOrder(SAMPLE_AT, money.digits, variant === 'receipt');
  const doc = receiptDoc(order, settings, variant, variant === 'bill' ? SAMPLE_AT : null, false, context(venueName, languageOf(template)));
  return layoutThermal(doc, { formatAmount: format, paperWidth: paper, encoding: charset });
}

/** The sample receipt or bill of a page template as its page document, with the logo's shown copy. */
export function pagePreview(template: Json, variant: PreviewVariant, venueName: string, sheet: Sheet, payee: { name: string; accounts: PayeeAccount[] }, logo: string | null = null): PageDoc {
  const money = moneySettings();
  const settings = previewSettings(template);
  const format = amountFormatter(settings, money.currency, money.digits, money.mark, money.symbolPosition, 'utf8');
  return pageDocOf({
    order: sampleOrder(SAMPLE_AT, money.digits, variant === 'receipt'), variant, copy: false, settings, ctx: context(venueName, languageOf(template)),
    layout: pageLayoutOf(template.pageLayout), sheet, format, stamp: variant === 'bill' ? SAMPLE_AT : null, payee, logo,
  });
}
