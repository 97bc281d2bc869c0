// After a register close, the master expires units that have run out and re-evaluates tiers.
// The master's main window sends one sweep per close it hears as it happens, acting as the person
// who closed the register: the forwarded event carries no actor of its own, so the payload's closer
// is the one the engine checks. A window opened later never sweeps for an earlier close.
import type { Envelope } from '../generated/bindings';
import type { CommandPayloads, SubmitOutcome } from '../generated/records';
import { logger } from '../logger';
import { onEvent, submit, type Sender } from '../platform/client';
import { loyaltyOn } from '../documents/loyalty-rows';

export type SweepDeps = {
  deviceId: string | null;
  submit: (kind: 'loyalty.sweep', payload: CommandPayloads['loyalty.sweep'], sender: Sender) => Promise<Envelope<SubmitOutcome>>;
  loyaltyOn: () => Promise<boolean>;
};

const defaults = { submit, loyaltyOn };

// A bound on the remembered closes: one a day is usual, so this only stops unbounded growth.
const REMEMBERED = 200;

/** Starts listening; answers the function that stops. */
export function startLoyaltySweep(given: Pick<SweepDeps, 'deviceId'> & Partial<SweepDeps>): () => void {
  const deps: SweepDeps = { ...defaults, ...given };
  const swept = new Set<string>();
  return onEvent('register.closed', (event) => {
    if (swept.has(event.eventId)) return;
    if (swept.size >= REMEMBERED) swept.clear();
    swept.add(event.eventId);
    void sweep(deps, event.payload.closedByStaffId);
  });
}

async function sweep(deps: SweepDeps, closerId: string): Promise<void> {
  try {
    if (!(await deps.loyaltyOn())) return;
    const answer = await deps.submit('loyalty.sweep', {}, { deviceId: deps.deviceId, staffId: closerId });
    if (answer.status !== 'ok') logger.warn(`loyalty sweep refused: ${JSON.stringify(answer.error)}`).catch(() => undefined);
  } catch (failure) {
    logger.warn(`loyalty sweep refused: ${failure instanceof Error ? failure.message : String(failure)}`).catch(() => undefined);
  }
}
