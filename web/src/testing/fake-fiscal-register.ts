// A fiscal register of the test's, behind a stand-in port: it reads the driver's request frames,
// answers them as the protocol says, and can be switched to bad check sums, SYN storms, silence
// or no paper.
import type { FiscalPort } from '../fiscal/port';
import { checksum, COMMAND, END, formatAmount, POSTAMBLE, readAmount, requestFrame, SEPARATOR, START, SYN } from '../fiscal/protocol';

export type Received = { frame: number[]; sequence: number; command: number; data: string };

export class FakeFiscalRegister implements FiscalPort {
  readonly received: Received[] = [];
  opened = 0;
  /** Requests left unanswered before it answers again. */
  silentFor = 0;
  /** SYN bytes sent before every reply. */
  synStorm = 0;
  badChecksum = false;
  /** The six status bytes of every reply. */
  status = [0, 0, 0, 0, 0, 0x78];
  lastZ = 41;
  /** The password the back end keeps and builds the "open a receipt" frame with. */
  operatorPassword = 'pw';
  private documents = 120;
  private pending: number[] = [];
  private subtotal = 0;

  async open() {
    this.opened += 1;
  }
  async close() {}

  async read(): Promise<Uint8Array> {
    const out = Uint8Array.from(this.pending);
    this.pending = [];
    return out;
  }

  /** As the back end does it: the frame, built with the password it keeps, goes to the register. */
  async openReceipt(sequence: number, operatorNumber: number): Promise<void> {
    await this.write(requestFrame(sequence, COMMAND.openFiscal, new TextEncoder().encode(`${operatorNumber},${this.operatorPassword}`)));
  }

  async write(bytes: Uint8Array): Promise<void> {
    const frame = [...bytes];
    const post = frame.lastIndexOf(POSTAMBLE, frame.length - 5);
    const sums = checksum(frame.slice(1, post + 1));
    if (frame[0] !== START || frame[frame.length - 1] !== END || sums.some((b, i) => frame[post + 1 + i] !== b)) {
      this.pending.push(0x15);
      return;
    }
    const request: Received = { frame, sequence: (frame[2] ?? 0) - 0x20, command: frame[3] ?? 0, data: new TextDecoder().decode(Uint8Array.from(frame.slice(4, post))) };
    this.received.push(request);
    if (this.silentFor > 0) {
      this.silentFor -= 1;
      return;
    }
    for (let i = 0; i < this.synStorm; i += 1) this.pending.push(SYN);
    this.pending.push(...this.reply(request.sequence, request.command, this.answer(request)));
  }

  /** The commands received, in order. */
  commands(): number[] {
    return this.received.map((r) => r.command);
  }

  private answer({ command, data }: Received): string {
    switch (command) {
      case 0x5a: return 'FW 1.0,01-01-26 10:00,ABCD,00000000,8,DT000123,FM000456';
      case 0x80: return '1,2,5,5,6,7,8,9,32,28,20,10,10';
      case 0x61: return '18.00,0.00,0.00,0.00';
      case 0x30:
        this.subtotal = 0;
        return '10,5';
      case 0x31: {
        const [, price = '0', qty = '1'] = /\t[A-D](-?[\d.]+)(?:\*([\d.]+))?/.exec(data) ?? [];
        this.subtotal += Math.round(readAmount(price) * Number(qty));
        return '';
      }
      case 0x33: return `${formatAmount(this.subtotal)},${formatAmount(this.subtotal)}`;
      case 0x35: {
        const tendered = readAmount(data.slice(2));
        return tendered > this.subtotal ? `R${formatAmount(tendered - this.subtotal)}` : `D${formatAmount(0)}`;
      }
      case 0x38: return '11,6';
      case 0x71: return String((this.documents += 1));
      case 0x6e: return `10.00,0.00,0.00,0.00,0.00,${this.lastZ},${this.documents + 1},0`;
      case 0x45:
        this.lastZ += 1;
        return `${this.lastZ},8.00,0.00,0.00,0.00`;
      default: return '';
    }
  }

  private reply(sequence: number, command: number, data: string): number[] {
    const bytes = [...new TextEncoder().encode(data)];
    const body = [0x20 + 4 + bytes.length + 7, 0x20 + sequence, command, ...bytes, SEPARATOR, ...this.status, POSTAMBLE];
    const sums = checksum(body);
    if (this.badChecksum) sums[3] = ((sums[3] ?? 0x30) === 0x3f ? 0x30 : (sums[3] ?? 0x30) + 1);
    return [START, ...body, ...sums, END];
  }
}
