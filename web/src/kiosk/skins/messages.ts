// Refusals and warnings of kiosk skins as translation keys with their variables, shared by every
// place that words them (the settings tab, the served state, the floor check).
import type { Refusal } from '../../skin/manifest';

const REFUSED = 'corvanto.kiosk_skin.refused.';
const WARNED = 'corvanto.kiosk_skin.warned.';
const MIB = 1_048_576;

export type SkinMessage = { key: string; vars: Record<string, string | number> };
export type KioskSkinWarning = { warning: 'video_unread'; path: string } | { warning: 'screensaver_still' };

const megabytes = (bytes: number) => (bytes / MIB).toFixed(bytes < MIB ? 2 : 1);
const cutDown = (n: number, places: number) => Math.floor(n * 10 ** places) / 10 ** places;

export function kioskSkinRefusalKey(refusal: Refusal): SkinMessage {
  const r: Record<string, unknown> = refusal;
  const vars: Record<string, string | number> = {};
  for (const [name, value] of Object.entries(r)) {
    if (name !== 'reason' && (typeof value === 'string' || typeof value === 'number')) vars[name] = value;
  }
  const number = (name: string) => {
    const value = r[name];
    return typeof value === 'number' ? value : 0;
  };
  let message = refusal.reason;
  switch (refusal.reason) {
    case 'floor':
      message = `floor_${String(r.check)}`;
      for (const name of ['part', 'state', 'measure', 'size', 'theme']) vars[name] ??= '';
      break;
    case 'field_missing':
      message = r.field === 'name' ? 'name_missing' : 'id_missing';
      break;
    case 'screensaver_invalid':
      if (typeof r.item === 'number') message = 'screensaver_item_invalid';
      break;
    case 'contract_unknown':
      vars.contract = r.contract === undefined || r.contract === null ? '—' : typeof r.contract === 'string' ? r.contract : JSON.stringify(r.contract);
      break;
    case 'file_kind':
      message = r.wanted === 'font' ? 'file_kind_font' : r.wanted === 'video' ? 'file_kind_video' : 'file_kind_image';
      break;
    case 'file_too_large':
    case 'file_size':
      vars.size = megabytes(number('bytes'));
      vars.max = megabytes(number('max'));
      break;
    case 'unpacked_too_large':
      vars.max = megabytes(number('max'));
      break;
    case 'css_too_large':
      vars.size = Math.ceil(number('bytes') / 1024);
      vars.max = Math.ceil(number('max') / 1024);
      break;
    case 'contrast':
      vars.ratio = cutDown(number('ratio'), 2).toFixed(2);
      vars.min = number('min').toFixed(1);
      break;
  }
  if (refusal.reason.startsWith('css_') && typeof r.line !== 'number') vars.line = '—';
  return { key: REFUSED + message, vars };
}

export function kioskSkinWarningKey(warning: KioskSkinWarning): SkinMessage {
  return warning.warning === 'video_unread'
    ? { key: `${WARNED}video_unread`, vars: { path: warning.path } }
    : { key: `${WARNED}screensaver_still`, vars: {} };
}
