// What the kitchen screen sends: only kitchen kinds, always as the pseudo-actor "kds".
import type { CommandError } from '../generated/bindings';
import type { CommandPayloads } from '../generated/records';
import { submit } from '../platform/client';
import { clock } from './clock';

export type KitchenKind =
  | 'ticket.bump' | 'ticket.bump_item' | 'ticket.revert' | 'ticket.flag' | 'ticket.flag_clear'
  | 'ticket.reweigh' | 'ticket.recall' | 'order.set_rush'
  | 'external_order.request_ready_soon' | 'external_order.set_prep_lead';

export const KDS_ACTOR = 'kds';

/** The permission a refusal asks a second person's approval for, or null when it asks none. */
export function approvalAsked(failure: CommandError): string | null {
  if (typeof failure === 'string' || failure.kind !== 'rejected') return null;
  return failure.rejection.code === 'APPROVAL_REQUIRED' ? failure.rejection.permission ?? '' : null;
}

/** Submits; answers the failure, or null when the command was stored. */
export async function submitKitchen<K extends KitchenKind>(kind: K, payload: CommandPayloads[K]): Promise<CommandError | null> {
  try {
    const result = await submit(kind, payload, { deviceId: KDS_ACTOR, staffId: KDS_ACTOR, at: clock().now() });
    return result.status === 'ok' ? null : result.error;
  } catch (thrown) {
    return thrown instanceof Error ? thrown.message : String(thrown);
  }
}
