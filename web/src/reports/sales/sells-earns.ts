// Items sorted by how well they sell and earn against the other items placed: sells well at 70%
// of an even share of the portions or more; earns well at a margin per costed portion of at least
// the average. Exact integer arithmetic; only the margins per portion are rounded, for showing.
import type { ReportItemRow } from '../../generated/records';
import { roundedDiv } from '../frame/rounding';

export type NotPlacedReason = 'measured' | 'none_sold' | 'uncosted' | 'no_cost';
export type Group = 'sells_earns' | 'sells_earns_less' | 'sells_less_earns' | 'sells_less_earns_less';
export const GROUPS: Group[] = ['sells_earns', 'sells_earns_less', 'sells_less_earns', 'sells_less_earns_less'];

export type Placed = { row: ReportItemRow; portions: bigint; marginPerPortion: bigint };
export type Classification =
  | { kind: 'too_few'; notPlaced: { row: ReportItemRow; reason: NotPlacedReason }[] }
  | {
      kind: 'groups';
      groups: Record<Group, Placed[]>;
      averageMargin: bigint;
      notPlaced: { row: ReportItemRow; reason: NotPlacedReason }[];
    };

function notPlacedReason(row: ReportItemRow): NotPlacedReason | null {
  if (row.measure) return 'measured';
  if (row.qtyMilli - row.returnedQtyMilli <= 0) return 'none_sold';
  if (row.uncostedLines > 0) return 'uncosted';
  if (row.costedQtyMilli - row.returnedCostedQtyMilli <= 0) return 'no_cost';
  return null;
}

export function classifyItems(rows: ReportItemRow[]): Classification {
  const placed: { row: ReportItemRow; portions: bigint; costed: bigint; margin: bigint }[] = [];
  const notPlaced: { row: ReportItemRow; reason: NotPlacedReason }[] = [];
  for (const row of rows) {
    const reason = notPlacedReason(row);
    if (reason) {
      notPlaced.push({ row, reason });
      continue;
    }
    placed.push({
      row,
      portions: BigInt(row.qtyMilli - row.returnedQtyMilli),
      costed: BigInt(row.costedQtyMilli - row.returnedCostedQtyMilli),
      margin: BigInt(row.costedNetMinor - row.returnedCostedNetMinor - (row.costMinor - row.returnedCostMinor)),
    });
  }
  if (placed.length < 2) return { kind: 'too_few', notPlaced };
  const n = BigInt(placed.length);
  const P = placed.reduce((s, p) => s + p.portions, 0n);
  const M = placed.reduce((s, p) => s + p.margin, 0n);
  const C = placed.reduce((s, p) => s + p.costed, 0n);
  const groups: Record<Group, Placed[]> = { sells_earns: [], sells_earns_less: [], sells_less_earns: [], sells_less_earns_less: [] };
  for (const p of placed) {
    const sells = p.portions * n * 10n >= 7n * P;
    const earns = p.margin * C >= M * p.costed;
    const group: Group = sells ? (earns ? 'sells_earns' : 'sells_earns_less') : earns ? 'sells_less_earns' : 'sells_less_earns_less';
    groups[group].push({ row: p.row, portions: p.portions, marginPerPortion: roundedDiv(p.margin * 1000n, p.costed) });
  }
  for (const g of GROUPS)
    groups[g].sort((a, b) => (a.portions !== b.portions ? (a.portions > b.portions ? -1 : 1) : a.row.name.localeCompare(b.row.name)));
  return { kind: 'groups', groups, averageMargin: roundedDiv(M * 1000n, C), notPlaced };
}
