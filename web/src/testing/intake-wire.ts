// Wire forms as the order bridge sends them, for the intake's tests.
import type { BridgeOrder } from '../intake/records';

export const ORDER_ID = '0190f5a2-7c1e-7b3a-9d4e-1a2b3c4d5e6f';

export function wireOrder(overrides: Record<string, unknown> = {}): BridgeOrder & Record<string, unknown> {
  return {
    id: ORDER_ID,
    platform: 'wolt',
    externalId: 'wolt-991',
    displayCode: 'A12',
    venueId: 'v1',
    state: 'pending',
    placedAt: '2026-03-14T11:58:00.000Z',
    acceptDeadline: '2026-03-14T12:05:00+01:00',
    isPreOrder: false,
    paymentType: 'prepaid',
    fulfillment: 'platform_delivery',
    customer: { name: 'Ann', phone: '+100', note: 'ring twice' },
    items: [
      {
        externalId: 'l1', sku: 'soup', name: 'Soup', quantity: 2, unitPrice: 500, mappedVariantId: null,
        modifiers: [{ externalId: 'bag', name: 'Bag', price: 20 }, { externalId: 'chili', name: 'Chili', price: 50, priceOriginal: 60 }],
        notes: 'no salt',
      },
    ],
    totals: { itemsTotal: 1140, fees: 200, grandTotal: 1340, currency: 'EUR' },
    platformBrand: { key: 'wolt-market', name: 'Wolt Market' },
    raw: { anything: true },
    ...overrides,
  } as BridgeOrder & Record<string, unknown>;
}

export function wireSession(token = 'tok-1', expiresAt = '2026-03-14T13:00:00.000Z') {
  return { sessionToken: token, expiresAt, refreshToken: `ref-${token}` };
}

export function answer(status: number, body: unknown, headers: Record<string, string> = {}): Response {
  return new Response(body === undefined ? '' : JSON.stringify(body), { status, headers: { 'content-type': 'application/json', ...headers } });
}

export type Sent = { method: string; url: string; headers: Record<string, string>; body: unknown };

/** A fetch that records each request and answers from `route`. */
export function recordingFetch(route: (sent: Sent, index: number) => Response | Promise<Response>) {
  const sent: Sent[] = [];
  const fetch = async (input: RequestInfo | URL, init: RequestInit = {}) => {
    const headers = Object.fromEntries(Object.entries((init.headers ?? {}) as Record<string, string>).map(([k, v]) => [k.toLowerCase(), v]));
    const body = typeof init.body === 'string' ? JSON.parse(init.body) : init.body;
    const request = { method: init.method ?? 'GET', url: String(input), headers, body };
    sent.push(request);
    return route(request, sent.length - 1);
  };
  return { fetch, sent };
}
