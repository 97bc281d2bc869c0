// The company's documents at the service are asked for the dates a custom period names.
import { act } from 'react';
import { MemoryRouter } from 'react-router-dom';
import { afterEach, describe, expect, it } from 'vitest';

import { setTransport } from '../ipc';
import { installStandIn } from '../testing/bridge';
import { mount, settleUntil, type Mounted } from '../testing/dom';
import type { Adapter } from './adapter';
import { AccountDocuments } from './AccountDocuments';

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
});
