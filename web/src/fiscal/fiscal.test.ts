import { describe, expect, it } from 'vitest';

import { FakeFiscalRegister } from '../testing/fake-fiscal-register';
import { FiscalDevice } from './device';
import { FiscalCommandError, FiscalFrameError, FiscalTimeoutError, FiscalValueError } from './errors';
import { fiscalPlug, receiptLines } from './plug';
import { formatAmount, formatQuantity, InputBuffer, nextSequence, readAmount, readReply, requestFrame } from './protocol';

const FAST = { readWaitMs: 0, reads: 200, longReads: 3000, sends: 6 };
const hexOf = (bytes: Iterable<number>) => [...bytes].map((b) => b.toString(16).padStart(2, '0')).join(' ');

describe('frames', () => {
  it('frames status at sequence 1 as the device expects', () => {
    expect(hexOf(requestFrame(1, 0x4a))).toBe('01 24 21 4a 05 30 30 39 34 03');
  });

  it('refuses a reply whose check sum differs in one nibble', () => {
    const register = new FakeFiscalRegister();
    void register.write(requestFrame(1, 0x4a));
    return register.read().then((reply) => {
      expect(readReply(reply).command).toBe(0x4a);
      const broken = Uint8Array.from(reply);
      broken[broken.length - 2] = (broken[broken.length - 2] ?? 0) ^ 0x01;
      expect(() => readReply(broken)).toThrow(new FiscalFrameError('checksum mismatch'));
    });
  });

  it('refuses frames out of range', () => {
    expect(() => requestFrame(96, 0x4a)).toThrow('sequence out of range: 96');
    expect(() => requestFrame(1, 256)).toThrow('command out of range: 256');
    expect(() => requestFrame(1, 0x31, new Uint8Array(201))).toThrow('data too long: 201 > 200');
  });

  it('cuts the input at NAK, SYN and the end byte, and gives up on endless noise', () => {
    const input = new InputBuffer();
    input.push(Uint8Array.from([0x16, 0x99, 0x15, 0x01, 0x02, 0x03, 0x42, 0x03, 0x01]));
    expect([input.take(), input.take(), input.take(), input.take(), input.take()].map((c) => c?.kind ?? null)).toEqual(['syn', 'nak', 'frame', 'noise', null]);
    input.push(new Uint8Array(4096).fill(0x41));
    expect(() => input.take()).toThrow('unframed bytes from the port');
  });

  it('numbers commands from 1 and wraps to 0 after 95', () => {
    expect([1, 94, 95].map(nextSequence)).toEqual([2, 95, 0]);
  });
});

describe('values', () => {
  it.each([
    [12345, 2, '123.45'],
    [5, 2, '0.05'],
    [-5, 2, '-0.05'],
    [99999999, 0, '99999999'],
    [800, 2, '8.00'],
  ])('%d with exponent %d is %s', (minor, e, text) => {
    expect(formatAmount(minor, e)).toBe(text);
    expect(readAmount(text, e)).toBe(minor);
  });
  it('refuses what the device cannot hold', () => {
    expect(() => formatAmount(123456789, 2)).toThrow(new FiscalValueError("amount exceeds the device's 8 digits: 1234567.89"));
    expect(() => formatAmount(1.5, 2)).toThrow('amount must be an integer: 1.5');
    expect(() => readAmount('1.234', 2)).toThrow('amount has more decimals than the currency: 1.234');
    expect(() => readAmount('abc', 2)).toThrow('not an amount: "abc"');
  });
  it.each([
    [1500, '1.500'],
    [2000, '2'],
    [350, '0.350'],
  ])('%d thousandths are %s', (milli, text) => expect(formatQuantity(milli)).toBe(text));
});

describe('the device', () => {
  const make = () => {
    const register = new FakeFiscalRegister();
    return { register, device: new FiscalDevice(register, { number: 1 }, 2, FAST) };
  };

  it('sends the same frame again after silence, and waits through a SYN storm without sending again', async () => {
    const { register, device } = make();
    register.silentFor = 1;
    await device.status();
    expect(register.received.map((r) => r.sequence)).toEqual([1, 1]);
    expect(register.received[1]?.frame).toEqual(register.received[0]?.frame);

    register.synStorm = 150;
    await device.status();
    expect(register.received.map((r) => r.sequence)).toEqual([1, 1, 2]);
  });

  it('gives up after six sends', async () => {
    const { register, device } = make();
    register.silentFor = 6;
    await expect(device.status()).rejects.toThrow(new FiscalTimeoutError('no answer from the device for command 0x4a'));
    expect(register.received).toHaveLength(6);
  });

  it('raises a bad check sum as a frame error', async () => {
    const { register, device } = make();
    register.badChecksum = true;
    await expect(device.status()).rejects.toThrow(new FiscalFrameError('checksum mismatch'));
  });

  it('uses sequence 0 after 95', async () => {
    const { register, device } = make();
    for (let i = 0; i < 97; i += 1) await device.status();
    expect(register.received.slice(93).map((r) => r.sequence)).toEqual([94, 95, 0, 1]);
  });

  it('reads its state without paper but refuses to open a receipt', async () => {
    const { register, device } = make();
    await device.connect();
    register.status = [0, 0, 0x01, 0, 0, 0x78];
    expect((await device.status()).noPaper).toBe(true);
    const refusal = device.registerSale({ lines: [{ name: 'Soup', taxGroup: 'A', unitPriceMinor: 450, qtyMilli: 1000 }], payment: 'P', tenderedMinor: 500 });
    await expect(refusal).rejects.toThrow(new FiscalCommandError('device refused command 0x30: no_paper', 0x30, ['no_paper']));
  });

  it('cancels the receipt when the sale fails after it was opened', async () => {
    const { register, device } = make();
    await device.connect();
    await expect(
      device.registerSale({ lines: [{ name: 'Soup', taxGroup: 'A', unitPriceMinor: 450, qtyMilli: 1000 }], payment: 'P', tenderedMinor: 500, expectedTotalMinor: 400 }),
    ).rejects.toThrow('device subtotal 450 does not match the order total 400');
    expect(register.commands().slice(-3)).toEqual([0x31, 0x33, 0x82]);
  });

  it('needs connecting and a line', async () => {
    const { device } = make();
    await expect(device.registerSale({ lines: [], payment: 'P', tenderedMinor: 0 })).rejects.toThrow('connect() must run before the device is driven');
    await device.connect();
    await expect(device.registerSale({ lines: [], payment: 'P', tenderedMinor: 0 })).rejects.toThrow('a fiscal receipt needs at least one line');
  });
});

describe('the plug', () => {
  const plugOn = (register: FakeFiscalRegister) => fiscalPlug(register, { taxGroup: 'B', operatorNumber: 3 }, FAST);
  const sales = (register: FakeFiscalRegister) => register.received.filter((r) => r.command === 0x31).map((r) => r.data);

  it('registers a cash sale with its lines, its quantities and its change', async () => {
    const register = new FakeFiscalRegister();
    register.status = [0, 0, 0x02, 0, 0, 0x78]; // low paper: a warning, no refusal
    const plug = plugOn(register);
    const lines = [
      { name: 'Cheese', unitPriceMinor: 400, qtyMilli: 1500 },
      { name: 'Cola', unitPriceMinor: 100, qtyMilli: 2000 },
    ];
    const { receiptRef, sale } = await plug.registerSale({ totalMinor: 800, tenderedMinor: 1000, lines: receiptLines(lines, 800) });
    expect(sales(register)).toEqual(['Cheese\tB4.00*1.500', 'Cola\tB1.00*2']);
    expect(register.received.find((r) => r.command === 0x30)?.data).toBe('3,pw');
    expect(register.received.find((r) => r.command === 0x35)?.data).toBe('\tP10.00');
    expect(sale).toMatchObject({ totalMinor: 800, changeMinor: 200, zNumber: 42, warnings: [{ code: 'low_paper', blocking: false }] });
    expect(receiptRef).toBe(`DT000123/42/${sale.documentNumber}`);
    expect(register.opened).toBe(1);
  });

  it("sends the back end's receipt frame again, same sequence, when the register stays silent", async () => {
    const register = new FakeFiscalRegister();
    const plug = plugOn(register);
    await plug.status();
    register.silentFor = 1;
    await plug.registerSale({ totalMinor: 800, tenderedMinor: 1000, lines: [] });
    const opens = register.received.filter((r) => r.command === 0x30);
    expect(opens.map((r) => r.data)).toEqual(['3,pw', '3,pw']);
    expect(opens[0]?.sequence).toBe(opens[1]?.sequence);
  });

  it('carries one Total line when the lines do not add up to what is paid', async () => {
    const register = new FakeFiscalRegister();
    const plug = plugOn(register);
    const lines = [{ name: 'Soup', unitPriceMinor: 750, qtyMilli: 1000 }];
    await plug.registerSale({ totalMinor: 800, tenderedMinor: 1000, lines: receiptLines(lines, 800) });
    expect(sales(register)).toEqual(['Total\tB8.00']);
  });

  it("takes the Z report's number from the device", async () => {
    const register = new FakeFiscalRegister();
    const plug = plugOn(register);
    expect(await plug.zReport()).toEqual({ zRef: 'DT000123/42', closureNumber: 42 });
    expect(register.received.find((r) => r.command === 0x45)?.data).toBe('0');
  });

  it('answers unreachable when the device does not answer, and what it lacks when it does', async () => {
    const silent = new FakeFiscalRegister();
    silent.silentFor = 100;
    expect(await plugOn(silent).status()).toEqual({ reachable: false, paperOk: false, fiscalMemoryOk: false });
    const register = new FakeFiscalRegister();
    register.status = [0, 0, 0x01, 0, 0, 0x78];
    expect(await plugOn(register).status()).toMatchObject({
      reachable: true, paperOk: false, fiscalMemoryOk: true, fiscalized: true,
      problems: [{ code: 'no_paper', blocking: true }], identity: { serial: 'DT000123', market: 'Georgia (8)' },
    });
  });
});
