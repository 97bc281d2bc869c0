// A second person's approval of a dangerous step: who holds its permission, the one chosen and the
// PIN they type, and the step's run (one at a time; a failure keeps the dialog open to try again).
import { useEffect, useState } from 'react';

import { commands } from '../generated/bindings';
import type { Permission, StaffView } from '../generated/records';
import { pinProof } from './pin';

export function usePinApproval(permission: Permission) {
  const [holders, setHolders] = useState<StaffView[] | null>(null);
  const [approver, setApprover] = useState<StaffView | null>(null);
  const [pin, setPin] = useState('');
  const [working, setWorking] = useState(false);
  const [failure, setFailure] = useState<string | null>(null);
  useEffect(() => {
    void commands.getStaffHolding({ permission, exceptStaffId: null }).then((found) => setHolders(found.status === 'ok' ? found.data : []), () => setHolders([]));
  }, [permission]);
  return {
    holders, approver, pin, setPin, working, failure,
    /** A new approver types their PIN afresh. */
    choose: (staff: StaffView) => {
      setApprover(staff);
      setPin('');
    },
    /** The run begun: the approver and the proof of the PIN typed (then cleared); null while one runs or before one is chosen. */
    begin: async (): Promise<{ approver: StaffView; proof: string } | null> => {
      if (working || approver === null) return null;
      setWorking(true);
      setFailure(null);
      const proof = await pinProof(pin);
      setPin('');
      return { approver, proof };
    },
    /** The run failed with `text`. */
    fail: (text: string) => {
      setFailure(text);
      setWorking(false);
    },
  };
}
