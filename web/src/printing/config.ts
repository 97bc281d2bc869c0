// What printing reads of the venue's configuration: the printers, the drawer, the stations and the
// course names as the engine reads them, and the documents' settings. A document's stored text
// that does not parse is logged and counts as absent.
import type { LabelSettings } from '../documents/labels/labels';
import { templateSetOf, type TemplateSet } from '../documents/profiles';
import type { Charset, PaperWidth, RollDateFormat } from '../documents/roll';
import type { DrawerDoc, LegalEntityDoc, Printer, SettingsRead, Station } from '../generated/records';
import { logger } from '../logger';
import { readSettings } from '../platform/client';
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
  label?: Partial<LabelSettings>;
  sheet?: string;
};
export type DrawerRecord = { printerId: string; kickOn?: string[] };
export type StationRecord = { id: string; name?: string; printerId?: string | null; output?: 'screen' | 'printer' | 'both'; itemLabels?: { auto?: boolean; printerId?: string | null } };
export type BagSlipSettings = {
  enabled: boolean; printOn: string; copies?: number; prices?: boolean; footerLines?: string[]; platformLine?: boolean;
  locale?: string; dateFormat?: RollDateFormat; timeFormat?: '24h' | '12h'; logo?: string; venueNameLine?: boolean; addressLine?: boolean; phoneLine?: boolean;
};
export type KitchenDocSettings = { copies?: number; buzzer?: boolean; timeFormat?: '24h' | '12h'; timeSeconds?: boolean; locale?: string; dateFormat?: RollDateFormat };
/** The venue's name and legal entity, as the bag slip's venue lines print them. */
export type VenueLines = { name: string | null; address: string | null; phone: string | null; addressIn: Record<string, string> };

export type PrintConfig = {
  printers: PrinterRecord[];
  drawer: DrawerRecord | null;
  stations: StationRecord[];
  /** The receipt settings' switches printing reads. */
  printOnClose: boolean;
  printRefund: boolean;
  /** The receipt templates and the rules that choose one per order; a page template prints on office pages (on this device's document printer, when it drives one). */
  templates: TemplateSet;
  kitchen: KitchenDocSettings;
  bagSlip: BagSlipSettings;
  courseNames: string[];
  venue: VenueLines;
};

export const EMPTY_CONFIG: PrintConfig = { printers: [], drawer: null, stations: [], printOnClose: true, printRefund: true, templates: { receipt: {}, profiles: [], assign: [] }, kitchen: {}, bagSlip: { enabled: false, printOn: 'auto' }, courseNames: [], venue: { name: null, address: null, phone: null, addressIn: {} } };

const TYPED_KEYS = ['printers', 'drawer', 'stations', 'coursing.names', 'venue.name', 'venue.legalEntity'] as const;
const KEYS = ['receipt', 'documents.kitchen', 'documents.bagSlip'] as const;
// Read beside them for the receipt profiles; absent in older callers' records.
const VENUE_KEYS = ['documents.profiles', 'documents.assign'] as const;
const DATE_FORMATS: readonly RollDateFormat[] = ['YYYY-MM-DD', 'DD.MM.YYYY', 'MM/DD/YYYY'];
const dateFormatOf = (value: unknown): RollDateFormat | undefined => DATE_FORMATS.find((f) => f === value);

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

const TRANSPORTS: readonly PrinterRecord['transport'][] = ['network', 'usb', 'local', 'document'];
const PAPERS: readonly PaperWidth[] = ['80mm', '57mm'];
const CHARSETS: readonly Charset[] = ['ascii', 'utf8', 'cp852', 'translit', 'translit-ka'];
const LANGUAGES: readonly LabelSettings['language'][] = ['tspl', 'zpl'];
// A member the engine read as none is left off the page's record (undefined, which no JSON keeps).
const given = <V>(value: V | null | undefined): V | undefined => value ?? undefined;

/** A printer as the engine read it, in the page's form (members it does not hold left off); none for a connection the page does not know. */
export function printerRecordOf(p: Printer): PrinterRecord | null {
  const transport = TRANSPORTS.find((t) => t === p.transport);
  if (!transport) return null;
  const label = p.label;
  return {
    id: p.id, name: p.name ?? '', transport,
    address: given(p.address), port: given(p.port), vendorId: given(p.vendorId), productId: given(p.productId),
    roles: given(p.roles), paperWidth: PAPERS.find((w) => w === p.paperWidth), encoding: CHARSETS.find((c) => c === p.encoding),
    cutFeedLines: given(p.cutFeedLines), ownerDeviceId: given(p.ownerDeviceId), sheet: given(p.sheet),
    label: label ? {
      language: LANGUAGES.find((l) => l === label.language), widthMm: given(label.widthMm), heightMm: given(label.heightMm), gapMm: given(label.gapMm), dpi: given(label.dpi),
    } : undefined,
  };
}

export const printerRecordsOf = (printers: readonly Printer[] | null | undefined): PrinterRecord[] =>
  (printers ?? []).flatMap((p) => printerRecordOf(p) ?? []);

export const drawerRecordOf = (drawer: DrawerDoc | null | undefined): DrawerRecord | null =>
  drawer ? { printerId: drawer.printerId, kickOn: [...(drawer.kickOn ?? ['cash_tender'])] } : null;

const OUTPUTS: readonly NonNullable<StationRecord['output']>[] = ['screen', 'printer', 'both'];
const stationRecordOf = (s: Station): StationRecord => ({
  id: s.id, name: given(s.name), printerId: given(s.printerId), output: OUTPUTS.find((o) => o === s.output),
  itemLabels: s.itemLabels ? { auto: s.itemLabels.auto, printerId: s.itemLabels.printerId } : undefined,
});

function bagSlipOf(value: unknown): BagSlipSettings {
  if (!isObject(value)) return { enabled: false, printOn: 'auto' };
  const out: BagSlipSettings = { enabled: value.enabled === true, printOn: typeof value.printOn === 'string' ? value.printOn : 'auto' };
  if (typeof value.copies === 'number') out.copies = value.copies;
  if (typeof value.prices === 'boolean') out.prices = value.prices;
  if (typeof value.platformLine === 'boolean') out.platformLine = value.platformLine;
  if (Array.isArray(value.footerLines)) out.footerLines = value.footerLines.filter((l): l is string => typeof l === 'string');
  if (typeof value.locale === 'string' && value.locale.trim()) out.locale = value.locale;
  const dateFormat = dateFormatOf(value.dateFormat);
  if (dateFormat) out.dateFormat = dateFormat;
  if (value.timeFormat === '24h' || value.timeFormat === '12h') out.timeFormat = value.timeFormat;
  if (typeof value.logo === 'string' && value.logo.trim()) out.logo = value.logo;
  for (const key of ['venueNameLine', 'addressLine', 'phoneLine'] as const) if (typeof value[key] === 'boolean') out[key] = value[key];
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
  const dateFormat = dateFormatOf(value.dateFormat);
  if (dateFormat) out.dateFormat = dateFormat;
  return out;
}

const text = (value: string | null | undefined) => (value?.trim() ? value.trim() : null);

function venueLinesOf(name: string | null | undefined, entity: LegalEntityDoc | null | undefined): VenueLines {
  const addressIn: Record<string, string> = {};
  for (const [language, words] of Object.entries(entity?.translations ?? {})) if (words.address) addressIn[language] = words.address;
  return { name: text(name), address: text(entity?.address), phone: text(entity?.phone), addressIn };
}

/** The engine's readings of the printers, the drawer, the stations and the course names. */
export type TypedPrintSettings = {
  printers: readonly PrinterRecord[]; drawer: DrawerRecord | null; stations: readonly StationRecord[]; 'coursing.names': readonly string[] | null;
  'venue.name'?: string | null; 'venue.legalEntity'?: LegalEntityDoc | null;
};

export function printConfigOf(values: TypedPrintSettings & Record<(typeof KEYS)[number], unknown> & Partial<Record<(typeof VENUE_KEYS)[number], unknown>>): PrintConfig {
  const receipt = values.receipt;
  const kitchen = values['documents.kitchen'];
  return {
    printers: values.printers.map((p) => ({ ...p, name: p.name || p.id })),
    drawer: values.drawer,
    stations: [...values.stations],
    printOnClose: !(isObject(receipt) && receipt.printOnClose === false),
    printRefund: !(isObject(receipt) && receipt.printRefund === false),
    templates: templateSetOf(receipt, values['documents.profiles'] ?? null, values['documents.assign'] ?? null),
    kitchen: kitchenSettingsOf(kitchen),
    bagSlip: bagSlipOf(values['documents.bagSlip']),
    courseNames: (values['coursing.names'] ?? []).filter((n) => n.trim() !== ''),
    venue: venueLinesOf(values['venue.name'], values['venue.legalEntity']),
  };
}

export async function loadPrintConfig(read: (key: string) => Promise<string | null> = readSettingTextOrNull): Promise<PrintConfig> {
  const all = [...KEYS, ...VENUE_KEYS];
  const [typed, texts] = await Promise.all([
    readSettings(TYPED_KEYS).catch((): SettingsRead => ({})),
    Promise.all(all.map((key) => read(key).catch(() => null))),
  ]);
  const value = (key: (typeof all)[number]) => parsed(key, texts[all.indexOf(key)] ?? null);
  return printConfigOf({
    printers: printerRecordsOf(typed.printers),
    drawer: drawerRecordOf(typed.drawer),
    stations: (typed.stations ?? []).map(stationRecordOf),
    'coursing.names': typed['coursing.names'] ?? null,
    receipt: value('receipt'),
    'documents.kitchen': value('documents.kitchen'),
    'documents.bagSlip': value('documents.bagSlip'),
    'venue.name': typed['venue.name'] ?? null,
    'venue.legalEntity': typed['venue.legalEntity'] ?? null,
    'documents.profiles': value('documents.profiles'),
    'documents.assign': value('documents.assign'),
  });
}
