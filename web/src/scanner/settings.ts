// The venue's scan settings, each read from its own configuration key with the reading rule that
// keeps a stray value from switching a terminal into a state nobody chose.
import type { SettingsRead } from '../generated/records';
import { readSettings } from '../platform/client';
import type { SettingEntry } from '../platform/settings';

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

const SCAN_KEYS = [
  'scan.enabled', 'scan.recognizers', 'scan.sources', 'scan.handoffHost', 'scan.transport', 'scan.confirmOnAdd', 'scan.terminator',
  'scan.idleMs', 'scan.serialPort', 'scan.serialBaud', 'scan.labelLayout', 'scan.labelWeightDecimals', 'scan.labelPriceWins',
] as const;

export const RECOGNIZERS = ['handoff', 'gs1'] as const;
export const SERIAL_BAUDS = [9600, 19200, 38400, 57600, 115200] as const;

/** A typed list: a JSON array (its non-empty strings) or, when the text is not JSON, names between commas. */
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

const within = (n: number | null | undefined, low: number, high: number): number | null => (n !== null && n !== undefined && n >= low && n <= high ? n : null);

/** The settings from the engine's answer (a key it answered nothing for takes its default). */
export function readScanSettings(read: SettingsRead): ScanSettings {
  const terminator = read['scan.terminator'];
  const baud = read['scan.serialBaud'];
  return {
    enabled: read['scan.enabled'] === true,
    recognizers: (read['scan.recognizers'] ?? []).filter((id) => RECOGNIZERS.some((known) => known === id)),
    sources: read['scan.sources'] ?? [],
    handoffHost: (read['scan.handoffHost'] ?? '').trim(),
    transport: read['scan.transport'] === 'serial' ? 'serial' : 'wedge',
    confirmOnAdd: read['scan.confirmOnAdd'] === true,
    terminator: terminator === 'tab' || terminator === 'none' ? terminator : 'enter',
    idleMs: within(read['scan.idleMs'], 10, 1000) ?? 60,
    serialPort: (read['scan.serialPort'] ?? '').trim(),
    serialBaud: SERIAL_BAUDS.find((b) => b === baud) ?? 9600,
    labelLayout: (read['scan.labelLayout'] ?? '').trim().toUpperCase(),
    labelWeightDecimals: within(read['scan.labelWeightDecimals'], 0, 3) ?? 3,
    labelPriceWins: read['scan.labelPriceWins'] === true,
  };
}

export const defaultScanSettings: ScanSettings = readScanSettings({});

export async function loadScanSettings(): Promise<ScanSettings> {
  return readScanSettings(await readSettings(SCAN_KEYS).catch((): SettingsRead => ({})));
}

/** The idle time-out a serial reader is opened with: only a venue whose scanners send no terminator cuts at a pause. */
export const serialIdleMs = (s: ScanSettings) => (s.terminator === 'none' ? s.idleMs : 0);

/** What the settings page's save writes: every key but "scan.enabled", each in its type. */
export function scanSettingsEntries(s: ScanSettings): SettingEntry[] {
  return [
    ['scan.recognizers', s.recognizers],
    ['scan.sources', s.sources],
    ['scan.handoffHost', s.handoffHost.trim()],
    ['scan.transport', s.transport],
    ['scan.confirmOnAdd', s.confirmOnAdd],
    ['scan.terminator', s.terminator],
    ['scan.idleMs', s.idleMs],
    ['scan.serialPort', s.serialPort.trim()],
    ['scan.serialBaud', s.serialBaud],
    ['scan.labelLayout', s.labelLayout.trim().toUpperCase()],
    ['scan.labelWeightDecimals', s.labelWeightDecimals],
    ['scan.labelPriceWins', s.labelPriceWins],
  ];
}
