// A line's name on paper in the paper's language: the catalog's translation when it has a
// non-blank one for exactly that language, else the name the line was sold under.
import type { OrderItemView } from '../generated/records';
import { member } from '../platform/guards';

export function lineNameIn(line: OrderItemView, language: string | undefined): string {
  if (!language || !line.nameI18n) return line.name;
  try {
    const names: unknown = JSON.parse(line.nameI18n);
    const own = member(names, language);
    return typeof own === 'string' && own.trim() ? own : line.name;
  } catch {
    return line.name;
  }
}
