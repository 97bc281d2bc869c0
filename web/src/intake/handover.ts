// The master's way from the delivery page to the running intake service, for the steps that tell
// the platform about an order's handover. Null on every other device, and while no service runs.
import type { ExternalOrderView } from '../generated/records';

export type HandoverLink = {
  markReady(row: ExternalOrderView): Promise<void>;
  markPickedUp(row: ExternalOrderView): Promise<void>;
};

let find: () => HandoverLink | null = () => null;

export function handoverLink(): HandoverLink | null {
  return find();
}

export function setHandoverLink(next: () => HandoverLink | null): void {
  find = next;
}
