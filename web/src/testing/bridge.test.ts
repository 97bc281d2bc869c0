import { afterEach, describe, expect, it } from 'vitest';

import { invoke, setTransport } from '../ipc';
import { installStandIn } from './bridge';

afterEach(() => setTransport(undefined));

describe('the stand-in bridge', () => {
  it('refuses what the program would refuse, in the dispatcher words', async () => {
    installStandIn({ get_staff: () => [] });
    const cases: [string, Record<string, unknown>, unknown][] = [
      ['no_such_command', {}, 'Command no_such_command not found'],
      ['verify_staff_pin', { staffId: 's' },
        'invalid args `pinProof` for command `verify_staff_pin`: command verify_staff_pin missing required key pinProof'],
      ['get_staff', { staff_id: 's' }, 'invalid args `staff_id` for command `get_staff`: no such key'],
      ['get_permissions', { staffId: 's' }, { kind: 'internal', message: 'command get_permissions is not available in this build' }],
    ];
    for (const [cmd, args, failure] of cases) await expect(invoke(cmd, args)).rejects.toEqual(failure);
    await expect(invoke('get_staff')).resolves.toEqual([]);
    // An optional key may be left out.
    installStandIn({ report_presence: () => null });
    await expect(invoke('report_presence', {})).resolves.toBeNull();
  });
});
