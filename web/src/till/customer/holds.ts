// A reward taken while loyalty is shared between venues: the back end first asks the back office
// to hold the reward's cost, and the redemption then names that hold. Without an answer the till
// redeems on its own under the venue's daily cap; a refusal redeems nothing.
import { commands } from '../../generated/bindings';
import type { Submit } from '../../staff/commands';
import { member } from '../../platform/guards';
import { staffState } from '../../staff/state';

export type HoldAnswer = { outcome: 'held'; holdId: string; expiresAt: string } | { outcome: 'refused'; available: number | null } | { outcome: 'offline' };

/** What became of a redemption: applied or not, and the back office's refusal when it refused. */
export type Redeemed = { applied: boolean; refused: { available: number | null } | null };

/** The back office's hold, or offline for any failure (a terminal, a back end that cannot ask). */
export async function askHold(orderId: string, programId: string, rewardId: string): Promise<HoldAnswer> {
  const actorStaffId = staffState.get().staff?.id ?? '';
  const asked = await commands.loyaltyHold({ orderId, programId, rewardId, actorStaffId }).catch(() => null);
  const answer = asked?.status === 'ok' ? asked.data : null;
  const outcome = member(answer, 'outcome');
  const holdId = member(answer, 'holdId');
  const expiresAt = member(answer, 'expiresAt');
  const available = member(answer, 'available');
  if (outcome === 'held' && typeof holdId === 'string' && typeof expiresAt === 'string') return { outcome, holdId, expiresAt };
  if (outcome === 'refused') return { outcome, available: typeof available === 'number' ? available : null };
  return { outcome: 'offline' };
}

export async function redeemReward(submit: Submit, orderId: string, programId: string, rewardId: string): Promise<Redeemed> {
  const hold = await askHold(orderId, programId, rewardId);
  if (hold.outcome === 'refused') return { applied: false, refused: { available: hold.available } };
  const holdId = hold.outcome === 'held' ? hold.holdId : undefined;
  const done = await submit('loyalty.apply_reward', holdId ? { orderId, programId, rewardId, holdId } : { orderId, programId, rewardId });
  // A hold nothing was redeemed against goes back at once rather than when it expires.
  if (!done && holdId)
    await commands.backofficeRequest({ method: 'DELETE', path: `/v2/loyalty/holds/${encodeURIComponent(holdId)}` }).catch(() => null);
  return { applied: done !== null, refused: null };
}
