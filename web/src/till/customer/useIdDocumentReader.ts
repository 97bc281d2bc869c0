// Reads ID documents a wedge scanner types (inside text fields too), line by line, while a dialog
// that takes them is open and the venue scans IDs. Each whole, valid zone is handed on once.
import { useMemo, useRef } from 'react';

import { mrzCollector, type IdDocument, type IdDocumentRead } from '../../id-documents';
import { isScannerScan } from '../../scanner/capture';
import { useScanner } from '../../scanner/hooks';
import { loadScanSettings, type ScanSettings } from '../../scanner/settings';
import { useVenueSettingsRead } from '../../platform/venue-settings';

/** Answers whether IDs are being read now: not until the venue's scanner settings have been read. */
export function useIdDocumentReader(enabled: boolean, onRead: (document: IdDocument, raw: string) => void): boolean {
  const [settings] = useVenueSettingsRead<ScanSettings | null>(loadScanSettings, null);
  const collector = useMemo(() => mrzCollector(), []);
  const latest = useRef(onRead);
  latest.current = onRead;
  const lines = useRef<string[]>([]);
  // The scanner's own terminator and idle time; an ID is read whether or not item scanning is on.
  useScanner(enabled && settings ? { ...settings, enabled: true } : null, (text, diagnostic) => {
    if (!isScannerScan(diagnostic)) return;
    // A zone may come as one run of lines or one line per scan.
    let answer: IdDocumentRead | null = null;
    for (const line of text.split(/\r?\n/)) {
      if (line.trim() === '') continue;
      lines.current = [...lines.current, line].slice(-3);
      answer = collector.push(line);
      if (answer) break;
    }
    if (!answer) return;
    const raw = lines.current.join('\n');
    lines.current = [];
    if (answer.ok) latest.current(answer.document, raw);
  }, { captureInInputs: true });
  return enabled && settings !== null;
}
