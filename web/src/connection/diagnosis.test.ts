import { describe, expect, it } from 'vitest';

import type { LanDiagnosis } from '../generated/records';
import { cardAddress, mobileDataWarning, probeCallout, withNewMaster } from './diagnosis';

const base: LanDiagnosis = {
  status: 'connecting', master: { name: 'Bar', deviceId: 'm', host: '10.0.0.5', port: 7355 }, lastHeardSecondsAgo: null,
  probe: null, addresses: [], routeAddress: null, wifi: { name: null, reason: 'no_wifi' },
  visible: { masters: [], secondsAgo: null }, queuedOrders: 0, queuedCommands: 0,
};
type Probe = NonNullable<LanDiagnosis['probe']>;
const probe = (answer: Probe['answer'], identity: Probe['identity'] = null): Probe => ({ answer, identity, elapsedMs: 12 });

describe('probe callout', () => {
  it.each([
    ['no probe', null, 'connecting', null],
    ['no network', probe('no_network'), 'connecting', ['danger', 'probe_no_network']],
    ['unreachable', probe('unreachable'), 'connecting', ['danger', 'probe_unreachable']],
    ['refused', probe('refused'), 'lost', ['danger', 'probe_refused']],
    ['another master', probe('answers', 'other_device'), 'live', ['danger', 'probe_other_device']],
    ['not a master', probe('answers', 'not_a_master'), 'live', ['danger', 'probe_not_a_master']],
    ['ours, live', probe('answers', 'paired_master'), 'live', ['ok', 'probe_ok']],
    ['ours, not live', probe('answers', 'paired_master'), 'connecting', ['warn', 'probe_answers_not_live']],
  ] as const)('%s', (_, p, status, shown) => {
    const callout = probeCallout({ probe: p, status });
    expect(callout && [callout.role, callout.key.replace('corvanto.connection.diagnosis.', '')]).toEqual(shown);
  });
});

describe('mobile data warning', () => {
  const mobile = { ...base, addresses: [{ address: '10.1.1.1', interface: 'w0', kind: 'wifi' as const }, { address: '100.64.0.9', interface: 'rmnet', kind: 'mobile' as const }] };
  it.each([
    ['the route leaves over mobile data', { ...mobile, routeAddress: '100.64.0.9' }, true],
    ['the route leaves over Wi-Fi', { ...mobile, routeAddress: '10.1.1.1' }, false],
    ['live', { ...mobile, routeAddress: '100.64.0.9', status: 'live' }, false],
    ['the master answered', { ...mobile, routeAddress: '100.64.0.9', probe: probe('answers', 'paired_master') }, false],
  ])('%s', (_, d, shown) => expect(mobileDataWarning(d)).toBe(shown));
});

describe('a new master address', () => {
  it.each([
    ['https://192.168.1.20:7355', '192.168.1.20', 7355, null],
    ['https://[fe80::1]:8000', 'fe80::1', 8000, null],
    ['https://10.0.0.5:7355', '10.0.0.5', 7355, 'kept'],
  ])('%s', (url, host, port, probeKept) => {
    const after = withNewMaster({ ...base, probe: probe('refused') }, url);
    expect([after.master?.host, after.master?.port, after.probe ? 'kept' : null]).toEqual([host, port, probeKept]);
  });
  it('shows the card address without its scheme', () => expect(cardAddress('https://10.0.0.5:7355')).toBe('10.0.0.5:7355'));
});
