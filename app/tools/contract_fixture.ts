// Pages' uses of the engine's contract, compiled against the generated record types: each use
// marked @ts-expect-error must be refused by the compiler (it fails when one is accepted), the
// others must be accepted. RECORDS stands for the generated records module, CLIENT for the pages'
// typed client (web/src/platform/client.ts).
import type { CommandPayloads, Event, Settings } from 'RECORDS';
import { onAnyEvent, onEvent, readSetting, submit, type Sender } from 'CLIENT';

export const tender = { orderId: 'o', method: 'card', amountMinor: 1030, surchargeMinor: 30 } satisfies CommandPayloads['tender.apply'];
// @ts-expect-error an amount is a number
export const textAmount = { orderId: 'o', method: 'card', amountMinor: '1030' } satisfies CommandPayloads['tender.apply'];
// @ts-expect-error a member the record does not have
export const extra = { orderId: 'o', method: 'card', amountMinor: 1, change: 0 } satisfies CommandPayloads['tender.apply'];
// @ts-expect-error the order is required
export const noOrder = { method: 'card', amountMinor: 1 } satisfies CommandPayloads['tender.apply'];
// @ts-expect-error a pause's reason is a text
export const numberReason = { reason: 5 } satisfies CommandPayloads['kiosk.pause'];
export const noReason = {} satisfies CommandPayloads['kiosk.pause'];
export const training = {} satisfies CommandPayloads['training.start'];

// Testing the type narrows the payload.
export function fee(event: Event): number {
  if (event.type === 'tender.applied') return event.payload.surchargeMinor ?? 0;
  return 0;
}
export function unnarrowed(event: Event): unknown {
  // @ts-expect-error the payload of an event not yet narrowed has no known members
  return event.payload.surchargeMinor;
}
// Every event type has its record now: the pulled loyalty is narrowed like any other.
export function pulledCode(event: Event): string | null {
  if (event.type === 'loyalty.member_synced') return event.payload.code;
  return null;
}

export function methodIds(methods: Settings['payments.methods']): string[] {
  return methods.map((method) => method.id);
}
// @ts-expect-error a setting the engine does not read as a document has no type
export type Unread = Settings['venue.name'];

// The page's client: a command's payload, an event's payload and a setting are typed by their key.
export async function client(sender: Sender) {
  await submit('tender.apply', { orderId: 'o', method: 'card', amountMinor: 1030 }, sender);
  // @ts-expect-error a payload of another kind's shape
  await submit('tender.apply', { orderId: 'o', reason: 'r' }, sender);
  // @ts-expect-error a payload member renamed in the record
  await submit('order.close', { order: 'o' }, sender);
  // @ts-expect-error a kind the engine does not know cannot be sent
  await submit('kiosk.frobnicate', {}, sender);
  // The shifts tab's commands: a member left out is refused here, never sent as the text "undefined".
  await submit('timeclock.add_shift', { staffId: 'p', in: '2026-03-01T07:05', out: '2026-03-01T15:00', reason: 'forgot' }, sender);
  // @ts-expect-error an added shift needs its end
  await submit('timeclock.add_shift', { staffId: 'p', in: '2026-03-01T07:05', reason: 'forgot' }, sender);
  // @ts-expect-error a correction needs its reason
  await submit('timeclock.correct', { shiftId: 's', in: '2026-03-01T07:05' }, sender);
  // @ts-expect-error a reason that may be undefined
  await submit('timeclock.void_shift', { shiftId: 's', reason: undefined }, sender);
  onEvent('tender.applied', (event) => event.payload.changeMinor);
  // @ts-expect-error a member of another event type's payload
  onEvent('tender.applied', (event) => event.payload.overShortMinor);
  onAnyEvent((event) => {
    // @ts-expect-error an event not narrowed by its type has no known payload members
    return event?.payload.changeMinor;
  });
  const methods = await readSetting('payments.methods');
  methods?.map((method) => method.id);
  // @ts-expect-error a setting the engine does not read
  await readSetting('nothing.here');
  const name: string | null = await readSetting('venue.name');
  void name;
  // @ts-expect-error a switch is answered as a boolean, not as its stored text
  void ((await readSetting('kds.enabled')) satisfies string | null);
}
