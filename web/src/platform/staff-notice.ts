// What staff must still do about a platform order, as the engine recorded it: a cancel of an order
// that holds money to give back, or a basket changed after the order was settled. The engine
// writes it in English with the platform's id; a screen shows it in its language, the platform by
// its label, and a form it does not know as written.
import { isolateLtr, translate } from '../i18n/i18n';
import { platformLabel, type PlatformBrandLike } from './platforms';

const CANCELLED = /^(\S+) cancelled order (.+), which holds a (\S+) payment — refund it, then void$/;
const CHANGED = /^(\S+) changed order (.+) after it was settled — check it and refund if needed$/;

export function staffNoticeText(notice: string, platform: string, brand?: PlatformBrandLike): string {
  const label = platformLabel(platform, brand);
  const cancelled = CANCELLED.exec(notice);
  if (cancelled) {
    const held = cancelled[3] ?? '';
    const key = `corvanto.method.${held}`;
    const method = translate(key) === key ? held : translate(key);
    return translate('corvanto.delivery_page.notice_cancelled_paid', { platform: label, order: isolateLtr(cancelled[2] ?? ''), method });
  }
  const changed = CHANGED.exec(notice);
  if (changed) return translate('corvanto.delivery_page.notice_changed_settled', { platform: label, order: isolateLtr(changed[2] ?? '') });
  return notice;
}
