// Telling a scanner from a person: the keyboard-wedge capture, the diagnostic every scan carries,
// and the scan test the order screen applies.
import type { Terminator } from './settings';

export type ScanTransport = 'wedge' | 'serial' | 'paste';
export type ScanDiagnostic = {
  transport: ScanTransport;
  length: number;
  elapsedMs: number | null;
  maxGapMs: number | null;
  terminatedBy: string;
  nonAscii: boolean;
  bytes?: number[];
};
export type OnScan = (text: string, diagnostic: ScanDiagnostic) => void;

/** A burst counts as a scanner from this many characters on, when no gap exceeds MAX_GAP_MS. */
export const BURST_CHARS = 8;
export const MAX_GAP_MS = 50;
/** An unfinished wedge scan is held at least this long, unless scanners send no terminator. */
export const HOLD_MS = 1500;
export const MAX_SCAN_CHARS = 4096;

const nonAscii = (text: string) => [...text].some((c) => c < ' ' || c > '~');

export function diagnosticOf(text: string, transport: ScanTransport, terminatedBy: string, timing?: { elapsedMs: number; maxGapMs: number }, bytes?: number[]): ScanDiagnostic {
  const d: ScanDiagnostic = {
    transport,
    length: [...text].length,
    elapsedMs: timing?.elapsedMs ?? null,
    maxGapMs: timing?.maxGapMs ?? null,
    terminatedBy,
    nonAscii: nonAscii(text),
  };
  if (bytes) d.bytes = bytes;
  return d;
}

/** Whether a scan came from a scanner: a wedge burst long enough and ended by its key or fast enough; any other scan not empty. */
export function isScannerScan(d: ScanDiagnostic): boolean {
  if (d.transport !== 'wedge') return d.length > 0;
  if (d.length < BURST_CHARS) return false;
  return d.terminatedBy === 'enter' || d.terminatedBy === 'tab' || (d.maxGapMs ?? Infinity) <= MAX_GAP_MS;
}

export type WedgeOptions = {
  terminator: Terminator;
  idleMs: number;
  onScan: OnScan;
  onProgress?: (length: number | null) => void;
  captureInInputs?: boolean;
};

/** What a key-down event gives the capture. */
export type KeyPress = {
  key: string;
  ctrlKey: boolean;
  metaKey: boolean;
  altKey: boolean;
  target: EventTarget | null;
  timeStamp: number;
  preventDefault: () => void;
};

export type Timers = { set: (run: () => void, ms: number) => unknown; clear: (handle: unknown) => void };
const windowTimers: Timers = {
  set: (run, ms) => setTimeout(run, ms),
  clear: (handle) => clearTimeout(typeof handle === 'number' ? handle : undefined),
};

function isTextField(target: EventTarget | null): boolean {
  if (typeof HTMLElement === 'undefined' || !(target instanceof HTMLElement)) return false;
  return target instanceof HTMLInputElement || target instanceof HTMLTextAreaElement || target.isContentEditable;
}

/** The keyboard-wedge capture: hand it every key-down (in the capture phase); it answers nothing. */
export function wedgeCapture(options: () => WedgeOptions, timers: Timers = windowTimers) {
  let buffer = '';
  let first = 0;
  let last = 0;
  let maxGap = 0;
  let hold: unknown = null;
  let showing = false;

  const progress = (opts: WedgeOptions) => {
    const burst = [...buffer].length >= BURST_CHARS && maxGap <= MAX_GAP_MS;
    if (burst) {
      showing = true;
      opts.onProgress?.([...buffer].length);
    } else if (showing) {
      showing = false;
      opts.onProgress?.(null);
    }
  };

  const finish = (terminatedBy: string) => {
    const opts = options();
    const text = buffer;
    const timing = { elapsedMs: last - first, maxGapMs: maxGap };
    reset();
    if (text !== '') opts.onScan(text, diagnosticOf(text, 'wedge', terminatedBy, timing));
  };

  const reset = () => {
    if (hold !== null) timers.clear(hold);
    hold = null;
    if (showing) options().onProgress?.(null);
    showing = false;
    buffer = '';
    maxGap = 0;
  };

  const keyDown = (e: KeyPress) => {
    const opts = options();
    if (e.ctrlKey || e.metaKey || e.altKey) return;
    if (!opts.captureInInputs && isTextField(e.target)) return;
    const ends = (e.key === 'Enter' && opts.terminator === 'enter') || (e.key === 'Tab' && opts.terminator === 'tab');
    if (ends) {
      if (buffer === '') return;
      const by = e.key === 'Enter' ? 'enter' : 'tab';
      const length = [...buffer].length;
      if (isScannerScan({ transport: 'wedge', length, elapsedMs: null, maxGapMs: maxGap, terminatedBy: by, nonAscii: false })) e.preventDefault();
      finish(by);
      return;
    }
    let char: string;
    if ([...e.key].length === 1) char = e.key;
    else if (e.key === 'Enter' && buffer !== '') char = '\n';
    else return;
    if (buffer === '') first = e.timeStamp;
    else maxGap = Math.max(maxGap, e.timeStamp - last);
    last = e.timeStamp;
    buffer += char;
    progress(opts);
    if ([...buffer].length >= MAX_SCAN_CHARS) return finish('overflow');
    if (hold !== null) timers.clear(hold);
    hold = timers.set(() => {
      hold = null;
      finish('idle');
    }, opts.terminator === 'none' ? opts.idleMs : Math.max(opts.idleMs, HOLD_MS));
  };

  return { keyDown, dispose: reset };
}

/** A serial scan's ending as the diagnostic names it. */
export function serialEnding(terminatedBy: unknown): string {
  return terminatedBy === 'cr' || terminatedBy === 'lf' || terminatedBy === 'crlf' || terminatedBy === 'overflow' ? terminatedBy : 'idle';
}

/** The shell's hand-over on a handheld: a code equal to the previous one within 400 ms is the same scan. */
export const HANDOVER_REPEAT_MS = 400;
export function handoverTaker(take: (text: string) => void) {
  let previous: { text: string; at: number } | null = null;
  return (text: string, at: number) => {
    if (text === '') return;
    const repeat = previous !== null && previous.text === text && at - previous.at < HANDOVER_REPEAT_MS;
    previous = { text, at };
    if (!repeat) take(text);
  };
}
