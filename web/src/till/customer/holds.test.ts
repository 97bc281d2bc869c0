// A reward while loyalty is shared: the hold the back end placed goes with the redemption, a
// refusal redeems nothing, and without an answer the till redeems on its own.
import { describe, expect, it } from 'vitest';

import type { SubmitOutcome } from '../../generated/records';
import type { Submit } from '../../staff/commands';
import { installStandIn, type Handler } from '../../testing/bridge';
import { redeemReward } from './holds';

const applied: SubmitOutcome = { events: [], duplicate: false, bufferedLocalOrderId: null };

async function redeem(hold: Handler, outcome: SubmitOutcome | null = applied) {
  const bridge = installStandIn({ loyalty_hold: hold, backoffice_request: () => ({ status: 200 }) });
  const submitted: unknown[] = [];
  const submit = (async (kind: string, payload: unknown) => {
    submitted.push({ kind, payload });
    return outcome;
  }) as Submit;
  const result = await redeemReward(submit, 'o1', 'club', 'coffee');
  return { result, submitted, released: bridge.callsOf('backoffice_request') };
}

const reward = { orderId: 'o1', programId: 'club', rewardId: 'coffee' };

describe('redeeming while loyalty is shared', () => {
  it('names the hold the back office placed', async () => {
    const { result, submitted, released } = await redeem(() => ({ outcome: 'held', holdId: 'h-1', expiresAt: '2026-03-14T12:15:00Z' }));
    expect(result).toEqual({ applied: true, refused: null });
    expect(submitted).toEqual([{ kind: 'loyalty.apply_reward', payload: { ...reward, holdId: 'h-1' } }]);
    expect(released).toEqual([]);
  });

  it('gives the hold back when the redemption fails', async () => {
    const { result, released } = await redeem(() => ({ outcome: 'held', holdId: 'h 1', expiresAt: '2026-03-14T12:15:00Z' }), null);
    expect(result.applied).toBe(false);
    expect(released).toEqual([{ method: 'DELETE', path: '/v2/loyalty/holds/h%201' }]);
  });

  it.each([
    ['with what is left across venues', { outcome: 'refused', available: 30 }, 30],
    ['without it', { outcome: 'refused', available: null }, null],
  ])('redeems nothing when refused, %s', async (_, answer, available) => {
    const { result, submitted } = await redeem(() => answer);
    expect(result).toEqual({ applied: false, refused: { available } });
    expect(submitted).toEqual([]);
  });

  it.each([
    ['offline', () => ({ outcome: 'offline', reason: 'timed out' })],
    ['a failed command', () => { throw { kind: 'internal', message: 'master-only operation' }; }],
  ])('redeems here without a hold when %s', async (_, hold) => {
    const { result, submitted } = await redeem(hold);
    expect(result).toEqual({ applied: true, refused: null });
    expect(submitted).toEqual([{ kind: 'loyalty.apply_reward', payload: reward }]);
  });
});
