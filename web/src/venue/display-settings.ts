// The venue's display settings as the guest-facing screens and the displays tab read them: every
// stored value is forgiving (absent, empty or broken JSON reads as all defaults), so a
// half-written setting never blanks a screen.
import { member } from '../platform/guards';
import { jsonOrNull } from '../platform/settings';

export type ThemeChoice = 'light' | 'dark' | 'system';
export type OrderType = 'dine_in' | 'take_away' | 'delivery';
export const ORDER_TYPES: readonly OrderType[] = ['dine_in', 'take_away', 'delivery'];

export type Common = { enabled: boolean; theme: ThemeChoice; locale: string | null };
export type OrderDisplayConfig = Common & {
  idleText: string | null;
  logoUrl: string | null;
  thanksText: string | null;
  showLogo: boolean;
  showModifiers: boolean;
  orderTypes: OrderType[];
};
export type PickupBoardConfig = Common & { readyExpiryMinutes: number };
export type CameraWallConfig = Common & {
  showNames: boolean;
  overlay: boolean;
  rotate: boolean;
  pageSize: number;
  rotateSeconds: number;
};
export type DisplaySettings = {
  orderDisplay: OrderDisplayConfig;
  pickupBoard: PickupBoardConfig;
  cameraWall: CameraWallConfig;
  kdsScreens: boolean;
};

const text = (value: unknown): string | null => (typeof value === 'string' && value.trim() !== '' ? value : null);
const onUnlessFalse = (value: unknown) => value !== false;
const finite = (value: unknown): value is number => typeof value === 'number' && Number.isFinite(value);

function common(stored: unknown): Common {
  const theme = member(stored, 'theme');
  return {
    enabled: member(stored, 'enabled') === true,
    theme: theme === 'light' || theme === 'dark' ? theme : 'system',
    locale: text(member(stored, 'locale')),
  };
}

export function readOrderDisplay(stored: string | null): OrderDisplayConfig {
  const value = jsonOrNull(stored);
  const listed = member(value, 'orderTypes');
  const kinds = Array.isArray(listed) ? ORDER_TYPES.filter((kind) => listed.includes(kind)) : [];
  return {
    ...common(value),
    idleText: text(member(value, 'idleText')),
    logoUrl: text(member(value, 'logoUrl')),
    thanksText: text(member(value, 'thanksText')),
    showLogo: onUnlessFalse(member(value, 'showLogo')),
    showModifiers: onUnlessFalse(member(value, 'showModifiers')),
    orderTypes: kinds.length > 0 ? kinds : [...ORDER_TYPES],
  };
}

export function readPickupBoard(stored: string | null): PickupBoardConfig {
  const value = jsonOrNull(stored);
  const expiry = member(value, 'readyExpiryMinutes');
  return { ...common(value), readyExpiryMinutes: finite(expiry) && expiry > 0 ? expiry : 30 };
}

export function readCameraWall(stored: string | null): CameraWallConfig {
  const value = jsonOrNull(stored);
  const pageSize = member(value, 'pageSize');
  const seconds = member(value, 'rotateSeconds');
  return {
    ...common(value),
    showNames: onUnlessFalse(member(value, 'showNames')),
    overlay: onUnlessFalse(member(value, 'overlay')),
    rotate: member(value, 'rotate') === true,
    pageSize: finite(pageSize) && Number.isInteger(pageSize) && pageSize > 0 ? pageSize : 4,
    rotateSeconds: finite(seconds) && seconds >= 5 ? Math.round(seconds) : 20,
  };
}
