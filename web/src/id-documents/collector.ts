// A wedge scanner types a machine-readable zone as keystrokes, one Enter after each line. The
// collector keeps the last lines that look like a zone's and reads them once a whole zone has come;
// anything else typed in between starts it over.
import { readIdDocument, type IdDocumentRead } from './mrz';

const ZONE_LINE = /^[A-Z0-9<]{30}$|^[A-Z0-9<]{44}$/;

const startsZone = (line: string): boolean => (line.length === 44 ? line.startsWith('P') : /^[ACI]/.test(line));

export type MrzCollector = {
  /** One typed line: the zone's reading once it is whole, else null (still collecting, or no zone). */
  push(line: string): IdDocumentRead | null;
  reset(): void;
};

export function mrzCollector(today?: () => Date): MrzCollector {
  let lines: string[] = [];
  const read = (text: string) => readIdDocument(text, today ? today() : new Date());
  return {
    push(typed) {
      const line = typed.toUpperCase().replace(/\s+/g, '');
      if (line.length === 88 || line.length === 90) {
        lines = [];
        return read(line);
      }
      if (!ZONE_LINE.test(line)) {
        lines = [];
        return null;
      }
      // Lines of another length than the ones held start a new zone.
      if (lines.length > 0 && lines[0]?.length !== line.length) lines = [];
      lines.push(line);
      // A zone starts with its document code: a stray line before it is dropped.
      while (lines.length > 0 && !startsZone(lines[0] ?? '')) lines.shift();
      const needed = line.length === 44 ? 2 : 3;
      if (lines.length < needed) return null;
      const answer = read(lines.slice(0, needed).join('\n'));
      lines = [];
      return answer;
    },
    reset() {
      lines = [];
    },
  };
}
