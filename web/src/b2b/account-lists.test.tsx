// The company's documents at the service: asked for the dates a custom period names, their
// counterparties' numbers marked once the service says they pay VAT.
import { act } from 'react';
import { MemoryRouter } from 'react-router-dom';
import { afterEach, describe, expect, it } from 'vitest';

import { setTransport } from '../ipc';
import { installStandIn } from '../testing/bridge';
import { mount, settleUntil, type Mounted } from '../testing/dom';
import type { Adapter } from '../tax-documents/adapter';
import { AccountDocuments } from './AccountDocuments';
import { VatPayerMarks } from './vat-payers';

let view: Mounted | undefined;
afterEach(async () => {
  await view?.unmount();
  view = undefined;
  setTransport(undefined);
});

const field = (label: string) => [...document.querySelectorAll('label')].find((l) => l.querySelector('span')?.textContent === label)?.querySelector('input, select') as HTMLInputElement | HTMLSelectElement | undefined;
const set = (input: HTMLInputElement | HTMLSelectElement, value: string) =>
  act(async () => {
    const proto = input instanceof HTMLSelectElement ? HTMLSelectElement.prototype : HTMLInputElement.prototype;
    Object.getOwnPropertyDescriptor(proto, 'value')!.set!.call(input, value);
    input.dispatchEvent(new Event(input instanceof HTMLSelectElement ? 'change' : 'input', { bubbles: true }));
  });

describe('the custom period', () => {
  it('asks the service for the chosen dates, and offers no "All" for its lists', async () => {
    installStandIn({ b2b_answers: () => [], list_staff: () => [] });
    const asked: string[][] = [];
    const adapter = { listAccountDocuments: async (_k: string, _d: string, from: string, to: string) => (asked.push([from, to]), []) } as unknown as Adapter;
    view = await mount(
      <MemoryRouter>
        <AccountDocuments kind="invoice" direction="received" adapter={adapter} context={{ sellerTin: '405000111', simulated: false }} today="2026-05-10" inventoryOn={false} />
      </MemoryRouter>,
    );
    await settleUntil(() => asked.length === 1, 'the first read');
    expect(asked[0]).toEqual(['2026-04-11', '2026-05-10']);
    const options = [...(field('Period') as HTMLSelectElement).options].map((o) => o.value);
    expect(options).toEqual(['today', 'last7', 'last30', 'month', 'custom']);
    await set(field('Period')!, 'custom');
    await set(field('From')!, '2026-03-01');
    await set(field('To')!, '2026-03-31');
    await settleUntil(() => asked.some(([f, t]) => f === '2026-03-01' && t === '2026-03-31'), 'the chosen dates asked');
  });

  it('marks a counterparty the service lists as a VAT payer', async () => {
    installStandIn({ b2b_answers: () => [] });
    const row = { ref: '1', kind: 'invoice', number: 'ეა 7', statusText: null, statusTextEn: 'Sent', state: 'active', answerable: false, awaitsAnswer: false,
      counterpartyTin: '204567890', counterpartyName: 'Acme LLC', amount: 1000, vat: 153, issuedAt: '2026-05-01T10:00:00', confirmedAt: null };
    const adapter = { listAccountDocuments: async () => [row, { ...row, ref: '2', counterpartyTin: '01024031234', counterpartyName: 'Nino' }] } as unknown as Adapter;
    const marks = new VatPayerMarks(async (tin) => ({ tin, name: 'x', address: '', isVatPayer: tin === '204567890', isDiplomat: false, unId: '1' }));
    view = await mount(
      <MemoryRouter>
        <AccountDocuments kind="invoice" direction="received" adapter={adapter} context={{ sellerTin: '405000111', simulated: false }} today="2026-05-10" inventoryOn={false} marks={marks} />
      </MemoryRouter>,
    );
    const text = () => document.body.textContent ?? '';
    await settleUntil(() => text().includes('Acme LLC · 204567890 · VAT payer'), 'the mark');
    expect(text()).toContain('Nino · 01024031234');
    expect(text()).not.toContain('01024031234 · VAT payer');
  });
});
