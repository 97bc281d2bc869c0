// What printing reads of the venue's configuration: the printers, the drawer, the stations and the
// documents' settings. Each value is JSON; one that does not parse is logged and counts as absent.
import type { Charset, PaperWidth } from '../documents/roll';
import { logger } from '../logger';
import { isObject } from '../platform/guards';
import { readSettingTextOrNull } from '../platform/settings';

export type PrinterRecord = {
  id: string;
  name: string;
  transport: 'network' | 'usb' | 'local' | 'document';
  address?: string;
  port?: number;
  vendorId?: number;
  productId?: number;
  roles?: string[];
  paperWidth?: PaperWidth;
  encoding?: Charset;
  cutFeedLines?: number;
  ownerDeviceId?: string;
  label?: unknown;
  sheet?: string;
};
export type DrawerRecord = { printerId: string; kickOn?: string[] };
export type StationRecord = { id: string; name?: string; printerId?: string | null; output?: 'screen' | 'printer' | 'both' };
export type BagSlipSettings = { enabled: boolean; printOn: string; copies?: number; prices?: boolean; footerLines?: string[]; platformLine?: boolean };
export type KitchenDocSettings = { copies?: number; buzzer?: boolean; timeFormat?: '24h' | '12h'; timeSeconds?: boolean; locale?: string };

export type PrintConfig = {
  printers: PrinterRecord[];
  drawer: DrawerRecord | null;
  stations: StationRecord[];
  /** The receipt settings' switches printing reads. */
  printOnClose: boolean;
  printRefund: boolean;
  kitchen: KitchenDocSettings;
  bagSlip: BagSlipSettings;
  courseNames: string[];
};

export const EMPTY_CONFIG: PrintConfig = { printers: [], drawer: null, stations: [], printOnClose: true, printRefund: true, kitchen: {}, bagSlip: { enabled: false, printOn: 'auto' }, courseNames: [] };

const KEYS = ['printers', 'drawer', 'stations', 'receipt', 'documents.kitchen', 'documents.bagSlip', 'coursing.names'] as const;

function parsed(key: string, text: string | null): unknown {
  if (text === null || text.trim() === '') return null;
  try {
    const value: unknown = JSON.parse(text);
    return value;
  } catch {
    logger.warn(`venue_config ${key} does not parse`).catch(() => undefined);
    return null;
  }
}

const listOf = <T>(value: unknown, keep: (item: unknown) => item is T): T[] => (Array.isArray(value) ? value.filter(keep) : []);
const isPrinter = (item: unknown): item is PrinterRecord => isObject(item) && typeof item.id === 'string' && typeof item.transport === 'string';
const isStation = (item: unknown): item is StationRecord => isObject(item) && typeof item.id === 'string';

function bagSlipOf(value: unknown): BagSlipSettings {
  if (!isObject(value)) return { enabled: false, printOn: 'auto' };
  const out: BagSlipSettings = { enabled: value.enabled === true, printOn: typeof value.printOn === 'string' ? value.printOn : 'auto' };
  if (typeof value.copies === 'number') out.copies = value.copies;
  if (typeof value.prices === 'boolean') out.prices = value.prices;
  if (typeof value.platformLine === 'boolean') out.platformLine = value.platformLine;
  if (Array.isArray(value.footerLines)) out.footerLines = value.footerLines.filter((l): l is string => typeof l === 'string');
  return out;
}

function kitchenSettingsOf(value: unknown): KitchenDocSettings {
  if (!isObject(value)) return {};
  const out: KitchenDocSettings = {};
  if (typeof value.copies === 'number') out.copies = value.copies;
  if (typeof value.buzzer === 'boolean') out.buzzer = value.buzzer;
  if (value.timeFormat === '24h' || value.timeFormat === '12h') out.timeFormat = value.timeFormat;
  if (typeof value.timeSeconds === 'boolean') out.timeSeconds = value.timeSeconds;
  if (typeof value.locale === 'string') out.locale = value.locale;
  return out;
}

export function printConfigOf(values: Record<(typeof KEYS)[number], unknown>): PrintConfig {
  const drawer = values.drawer;
  const receipt = values.receipt;
  const kitchen = values['documents.kitchen'];
  return {
    printers: listOf(values.printers, isPrinter).map((p) => ({ ...p, name: typeof p.name === 'string' ? p.name : p.id })),
    drawer: isObject(drawer) && typeof drawer.printerId === 'string' ? { printerId: drawer.printerId, kickOn: Array.isArray(drawer.kickOn) ? drawer.kickOn.filter((k): k is string => typeof k === 'string') : ['cash_tender'] } : null,
    stations: listOf(values.stations, isStation),
    printOnClose: !(isObject(receipt) && receipt.printOnClose === false),
    printRefund: !(isObject(receipt) && receipt.printRefund === false),
    kitchen: kitchenSettingsOf(kitchen),
    bagSlip: bagSlipOf(values['documents.bagSlip']),
    courseNames: listOf(values['coursing.names'], (n): n is string => typeof n === 'string' && n.trim() !== ''),
  };
}

export async function loadPrintConfig(read: (key: string) => Promise<string | null> = readSettingTextOrNull): Promise<PrintConfig> {
  const texts = await Promise.all(KEYS.map((key) => read(key).catch(() => null)));
  const value = (key: (typeof KEYS)[number]) => parsed(key, texts[KEYS.indexOf(key)] ?? null);
  return printConfigOf({
    printers: value('printers'),
    drawer: value('drawer'),
    stations: value('stations'),
    receipt: value('receipt'),
    'documents.kitchen': value('documents.kitchen'),
    'documents.bagSlip': value('documents.bagSlip'),
    'coursing.names': value('coursing.names'),
  });
}
