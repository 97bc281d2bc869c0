import { act } from 'react';
import { afterEach, describe, expect, it } from 'vitest';

import type { EmailOutboxRow } from '../generated/records';
import { setTransport } from '../ipc';
import { installStandIn } from '../testing/bridge';
import { mount, settle, type Mounted } from '../testing/dom';
import { OrderEmails } from './OrderEmails';

const refused: EmailOutboxRow = {
  id: 'm1', idempotencyKey: 'k1', kind: 'receipt', subjectId: null, orderId: 'o1', customerId: null, recipient: 'ann@example.test',
  language: 'en', message: '{}', hasAttachment: false, status: 'rejected', attempts: 1, nextAttemptAt: null,
  lastError: 'permanent error (550)', provider: 'smtp', providerMessageId: null, requestedBy: 'ana', requestedAt: '2026-06-10T10:00:00Z', sentAt: null,
};

let view: Mounted | null = null;
afterEach(async () => {
  await view?.unmount();
  view = null;
  setTransport(undefined);
});

describe("an order's e-mails", () => {
  it('delivers a resent e-mail at once, not at the next minute\'s round', async () => {
    const bridge = installStandIn({
      email_outbox_for_order: () => [refused],
      email_outbox_resend: () => ({ ...refused, status: 'pending' }),
      read_settings: () => ({ 'email.enabled': true, 'email.transport': { kind: 'smtp', host: '127.0.0.1', username: '' } }),
      secret_is_set: () => false,
      email_outbox_next_batch: () => [],
    });
    view = await mount(<OrderEmails orderId="o1" />);
    for (let i = 0; i < 3; i++) await settle();
    await act(async () => view!.container.querySelector('button')!.click());
    for (let i = 0; i < 5; i++) await settle();
    expect(bridge.callsOf('email_outbox_resend')).toEqual([{ id: 'm1', actor: '' }]);
    expect(bridge.callsOf('email_outbox_next_batch')).toHaveLength(1);
  });
});
