// The venue settings the pay view and its dialogs read: payment options, tips and the refund reason
// chips (what a document prints of the venue is documents/document-setup.ts').
import { readSettings } from '../platform/client';
import { heldVenueSettings } from '../platform/held-settings';
import type { SettingsRead } from '../generated/records';
import { translate } from '../i18n/i18n';
import { defaultOrderSettings, loadOrderSettings, type ReasonBlock } from './order-settings';
import { readPaymentOptions, tipsAsked, type PaymentOption } from './pay-math';

export type PaySettings = { options: PaymentOption[]; tipsOn: boolean; refundChips: string[]; returnWindowDays: number };

export const chipText = (block: ReasonBlock) =>
  'text' in block ? block.text : translate(`corvanto.order.reason_blocks.${block.key}`, { defaultValue: block.key });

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

const heldPaySettings = heldVenueSettings(readPaySettings, DEFAULT_PAY_SETTINGS);

/** The pay settings, followed; read once for all of a screen's pieces that show them (see held-settings). */
export const usePaySettings = (): PaySettings => heldPaySettings()[0];
