// What printing reads of the venue's configuration, each as the engine reads it: the printers, the
// drawer, the stations, the course names and the documents' templates.
import type { LabelSettings } from '../documents/labels/labels';
import { templateSetOf, type TemplateSet } from '../documents/profiles';
import type { Charset, PaperWidth, RollDateFormat } from '../documents/roll';
import type { BagSlipDoc, DocumentProfileDoc, DrawerDoc, KitchenTicketDoc, LegalEntityDoc, Printer, ProfileRuleDoc, ReceiptDocument, SettingsRead, Station } from '../generated/records';
import { readSettings } from '../platform/client';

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

const KEYS = ['printers', 'drawer', 'stations', 'coursing.names', 'venue.name', 'venue.legalEntity',
  'receipt', 'documents.kitchen', 'documents.bagSlip', 'documents.profiles', 'documents.assign'] as const;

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

/** The slip's settings as the engine read them; off unless enabled, printed on "auto". */
function bagSlipOf(slip: BagSlipDoc | null | undefined): BagSlipSettings {
  return {
    enabled: slip?.enabled === true, printOn: slip?.printOn ?? 'auto', copies: given(slip?.copies), prices: given(slip?.prices),
    footerLines: given(slip?.footerLines), platformLine: given(slip?.platformLine), locale: slip?.locale?.trim() ? slip.locale : undefined,
    dateFormat: given(slip?.dateFormat), timeFormat: given(slip?.timeFormat), logo: slip?.logo?.trim() ? slip.logo : undefined,
    venueNameLine: given(slip?.venueNameLine), addressLine: given(slip?.addressLine), phoneLine: given(slip?.phoneLine),
  };
}

/** The kitchen ticket's settings as the engine read them, each left off when none was read. */
function kitchenSettingsOf(ticket: KitchenTicketDoc | null | undefined): KitchenDocSettings {
  return {
    copies: given(ticket?.copies), buzzer: given(ticket?.buzzer), timeFormat: given(ticket?.timeFormat), timeSeconds: given(ticket?.timeSeconds),
    locale: given(ticket?.locale), dateFormat: given(ticket?.dateFormat),
  };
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

/** The engine's readings of the documents' templates. */
export type TemplateSettings = {
  receipt: ReceiptDocument | null; 'documents.kitchen': KitchenTicketDoc | null; 'documents.bagSlip': BagSlipDoc | null;
  'documents.profiles'?: readonly DocumentProfileDoc[] | null; 'documents.assign'?: readonly ProfileRuleDoc[] | null;
};

export function printConfigOf(values: TypedPrintSettings & TemplateSettings): PrintConfig {
  const receipt = values.receipt;
  return {
    printers: values.printers.map((p) => ({ ...p, name: p.name || p.id })),
    drawer: values.drawer,
    stations: [...values.stations],
    printOnClose: receipt?.printOnClose !== false,
    printRefund: receipt?.printRefund !== false,
    templates: templateSetOf(receipt, values['documents.profiles'], values['documents.assign']),
    kitchen: kitchenSettingsOf(values['documents.kitchen']),
    bagSlip: bagSlipOf(values['documents.bagSlip']),
    courseNames: (values['coursing.names'] ?? []).filter((n) => n.trim() !== ''),
    venue: venueLinesOf(values['venue.name'], values['venue.legalEntity']),
  };
}

export async function loadPrintConfig(): Promise<PrintConfig> {
  const typed = await readSettings(KEYS).catch((): SettingsRead => ({}));
  return printConfigOf({
    printers: printerRecordsOf(typed.printers),
    drawer: drawerRecordOf(typed.drawer),
    stations: (typed.stations ?? []).map(stationRecordOf),
    'coursing.names': typed['coursing.names'] ?? null,
    receipt: typed.receipt ?? null,
    'documents.kitchen': typed['documents.kitchen'] ?? null,
    'documents.bagSlip': typed['documents.bagSlip'] ?? null,
    'venue.name': typed['venue.name'] ?? null,
    'venue.legalEntity': typed['venue.legalEntity'] ?? null,
    'documents.profiles': typed['documents.profiles'] ?? null,
    'documents.assign': typed['documents.assign'] ?? null,
  });
}
