// What the till's reward panel shows of a member's rewards on the shown order: which apply, what
// each gives, and what makes one unavailable.
import type { LoyaltyMemberView, LoyaltyProgram, LoyaltyReward, OrderView } from '../../generated/records';

const LIVE = new Set(['pending', 'fired', 'no_kitchen']);

export type RewardDescription =
  | { key: 'free_item' }
  | { key: 'amount_item' | 'amount_order'; amountMinor: number }
  | { key: 'percent_item' | 'percent_order'; percent: number }
  | { key: 'not_on_order' };

export type RewardChoice = { reward: LoyaltyReward; description: RewardDescription; applies: boolean; affordable: boolean };
export type ProgramRewards = { program: LoyaltyProgram; available: number; rewards: RewardChoice[] };

/** An item reward applies when a live line carries one of its items that the programme does not exclude. */
export function rewardApplies(reward: LoyaltyReward, program: LoyaltyProgram, order: Pick<OrderView, 'items'>): boolean {
  const items = reward.catalogItemIds ?? [];
  if (items.length === 0) return true;
  const excluded = new Set(program.exclusions?.catalogItemIds ?? []);
  return order.items.some((line) => LIVE.has(line.status) && items.includes(line.catalogItemId) && !excluded.has(line.catalogItemId));
}

export function describeReward(reward: LoyaltyReward, applies: boolean): RewardDescription {
  const onItem = (reward.catalogItemIds ?? []).length > 0;
  if (onItem && !applies) return { key: 'not_on_order' };
  if (onItem && reward.kind === 'percent' && reward.value >= 10000) return { key: 'free_item' };
  if (reward.kind === 'amount') return { key: onItem ? 'amount_item' : 'amount_order', amountMinor: reward.value };
  return { key: onItem ? 'percent_item' : 'percent_order', percent: reward.value / 100 };
}

/** The programmes the customer belongs to that are running, each with its rewards on this order. */
export function rewardPanel(programs: readonly LoyaltyProgram[], memberships: readonly LoyaltyMemberView[], order: Pick<OrderView, 'items'>): ProgramRewards[] {
  return programs.flatMap((program) => {
    if (program.active === false) return [];
    const membership = memberships.find((m) => m.programId === program.id);
    if (!membership) return [];
    const rewards = (program.rewards ?? []).map((reward) => {
      const applies = rewardApplies(reward, program, order);
      return { reward, description: describeReward(reward, applies), applies, affordable: reward.cost <= membership.available };
    });
    return [{ program, available: membership.available, rewards }];
  });
}
