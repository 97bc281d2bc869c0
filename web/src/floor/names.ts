// The texts a table and an order's age are shown by.
import { translate } from '../i18n/i18n';
import { ageMinutes, ageText } from '../tables/look';
import type { FloorTable } from '../tables/plan';

export const tableName = (table: Pick<FloorTable, 'id' | 'name'>) => table.name || table.id;

export function ageLabel(openedAt: string, now: number): string {
  const { key, values } = ageText(ageMinutes(openedAt, now));
  return translate(key, values);
}
