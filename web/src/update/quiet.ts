// Whether the till is in service: a register session open on this device (of any business day)
// or an order open in the business day. An install waits for neither.
import { commands } from '../generated/bindings';
import { invoke } from '../ipc';

export async function inService(): Promise<boolean> {
  const [register, orders] = await Promise.all([commands.getRegister(), commands.listOrders({ businessDate: null, openOnly: true })]);
  if (register.status !== 'ok' || orders.status !== 'ok') throw new Error('the register or the open orders could not be read');
  return register.data !== null || orders.data.some((row) => row.status === 'open');
}

/** The program starts again on the version now installed. */
export const restartProgram = () => void invoke('plugin:process|restart').catch(() => undefined);
