// The venue's scan settings, each read from its own configuration key with the reading rule that
// keeps a stray value from switching a terminal into a state nobody chose.
import { readSettingTextOrNull } from '../platform/settings';

export type Terminator = 'enter' | 'tab' | 'none';
export type ScanSettings = {
  enabled: boolean;
  recognizers: string[];
  sources: string[];
  handoffHost: string;
  transport: 'wedge' | 'serial';
  confirmOnAdd: boolean;
  terminator: Terminator;
  idleMs: number;
  serialPort: string;
  serialBaud: number;
  labelLayout: string;
  labelWeightDecimals: number;
  labelPriceWins: boolean;
};

export const SCAN_KEYS = {
  enabled: 'scan.enabled',
  recognizers: 'scan.recognizers',
  sources: 'scan.sources',
  handoffHost: 'scan.handoffHost',
  transport: 'scan.transport',
  confirmOnAdd: 'scan.confirmOnAdd',
  terminator: 'scan.terminator',
  idleMs: 'scan.idleMs',
  serialPort: 'scan.serialPort',
  serialBaud: 'scan.serialBaud',
  labelLayout: 'scan.labelLayout',
  labelWeightDecimals: 'scan.labelWeightDecimals',
  labelPriceWins: 'scan.labelPriceWins',
} as const satisfies Record<keyof ScanSettings, string>;

export const RECOGNIZERS = ['handoff', 'gs1'] as const;
export const SERIAL_BAUDS = [9600, 19200, 38400, 57600, 115200] as const;

/** A list from a JSON array (its non-empty strings) or, when the text is not JSON, from commas. */
export function readList(text: string | null): string[] {
  if (text === null) return [];
  try {
    const value: unknown = JSON.parse(text);
    if (Array.isArray(value)) return value.filter((v): v is string => typeof v === 'string' && v !== '');
  } catch {
    // not JSON: a comma-separated list
  }
  return text
    .split(',')
    .map((part) => part.trim())
    .filter((part) => part !== '');
}

function wholeIn(text: string | null, low: number, high: number): number | null {
  if (text === null || !/^\s*-?\d+\s*$/.test(text)) return null;
  const n = Number(text);
  return n >= low && n <= high ? n : null;
}

/** The settings from the stored texts (`text` answers null for a key with nothing stored). */
export function readScanSettings(text: (key: string) => string | null): ScanSettings {
  const k = SCAN_KEYS;
  const terminator = text(k.terminator);
  const baud = wholeIn(text(k.serialBaud), 0, Number.MAX_SAFE_INTEGER);
  return {
    enabled: text(k.enabled) === 'true',
    recognizers: readList(text(k.recognizers)).filter((id) => RECOGNIZERS.some((known) => known === id)),
    sources: readList(text(k.sources)),
    handoffHost: (text(k.handoffHost) ?? '').trim(),
    transport: text(k.transport) === 'serial' ? 'serial' : 'wedge',
    confirmOnAdd: text(k.confirmOnAdd) === 'true',
    terminator: terminator === 'tab' || terminator === 'none' ? terminator : 'enter',
    idleMs: wholeIn(text(k.idleMs), 10, 1000) ?? 60,
    serialPort: (text(k.serialPort) ?? '').trim(),
    serialBaud: SERIAL_BAUDS.find((b) => b === baud) ?? 9600,
    labelLayout: (text(k.labelLayout) ?? '').trim().toUpperCase(),
    labelWeightDecimals: wholeIn(text(k.labelWeightDecimals), 0, 3) ?? 3,
    labelPriceWins: text(k.labelPriceWins) === 'true',
  };
}

export const defaultScanSettings: ScanSettings = readScanSettings(() => null);

export async function loadScanSettings(): Promise<ScanSettings> {
  const keys = Object.values(SCAN_KEYS);
  const texts = await Promise.all(keys.map((key) => readSettingTextOrNull(key)));
  const stored = new Map<string, string | null>(keys.map((key, i) => [key, texts[i] ?? null]));
  return readScanSettings((key) => stored.get(key) ?? null);
}

/** The idle time-out a serial reader is opened with: only a venue whose scanners send no terminator cuts at a pause. */
export const serialIdleMs = (s: ScanSettings) => (s.terminator === 'none' ? s.idleMs : 0);

/** What the settings page's save writes: every key but "scan.enabled", in the order of the keys above. */
export function scanSettingsEntries(s: ScanSettings): [string, string][] {
  const k = SCAN_KEYS;
  return [
    [k.recognizers, JSON.stringify(s.recognizers)],
    [k.sources, JSON.stringify(s.sources)],
    [k.handoffHost, s.handoffHost.trim()],
    [k.transport, s.transport],
    [k.confirmOnAdd, String(s.confirmOnAdd)],
    [k.terminator, s.terminator],
    [k.idleMs, String(s.idleMs)],
    [k.serialPort, s.serialPort.trim()],
    [k.serialBaud, String(s.serialBaud)],
    [k.labelLayout, s.labelLayout.trim().toUpperCase()],
    [k.labelWeightDecimals, String(s.labelWeightDecimals)],
    [k.labelPriceWins, String(s.labelPriceWins)],
  ];
}
