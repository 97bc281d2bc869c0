// The venue's display settings as the guest-facing screens and the displays tab read them: each
// as the engine's reader answers it, so a half-written setting reads as its defaults and never
// blanks a screen; nothing stored is every default.
import type { CameraWallDoc, OrderDisplayDoc, PickupBoardDoc } from '../generated/records';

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

const themeOf = (theme: string | undefined): ThemeChoice => (theme === 'light' || theme === 'dark' ? theme : 'system');

function common(doc: OrderDisplayDoc | PickupBoardDoc | CameraWallDoc): Common {
  return { enabled: doc.enabled ?? false, theme: themeOf(doc.theme), locale: doc.locale ?? null };
}

export function readOrderDisplay(doc: OrderDisplayDoc | null | undefined): OrderDisplayConfig {
  const read = doc ?? {};
  const kinds = ORDER_TYPES.filter((kind) => read.orderTypes?.includes(kind));
  return {
    ...common(read),
    idleText: read.idleText ?? null,
    logoUrl: read.logoUrl ?? null,
    thanksText: read.thanksText ?? null,
    showLogo: read.showLogo ?? true,
    showModifiers: read.showModifiers ?? true,
    orderTypes: kinds.length > 0 ? kinds : [...ORDER_TYPES],
  };
}

export function readPickupBoard(doc: PickupBoardDoc | null | undefined): PickupBoardConfig {
  const read = doc ?? {};
  return { ...common(read), readyExpiryMinutes: read.readyExpiryMinutes ?? 30 };
}

export function readCameraWall(doc: CameraWallDoc | null | undefined): CameraWallConfig {
  const read = doc ?? {};
  return {
    ...common(read),
    showNames: read.showNames ?? true,
    overlay: read.overlay ?? true,
    rotate: read.rotate ?? false,
    pageSize: read.pageSize ?? 4,
    rotateSeconds: read.rotateSeconds ?? 20,
  };
}
