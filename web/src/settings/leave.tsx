// The guard on leaving the settings page: a walk from "/settings" to another page with a section
// still unsaved is stopped by the unsaved-changes dialog, and closing the window asks first.
import { useEffect, useState, type MouseEvent, type ReactNode } from 'react';
import { useLocation, useNavigate } from 'react-router-dom';

import { UnsavedChangesDialog } from './SaveBar';
import { anyDirty } from '../ui/settings-sections';

/** `guard` goes on every link off the page; `dialog` is rendered beside them. */
export function useRouteLeaveGuard(): { guard: (event: MouseEvent, to: string) => void; dialog: ReactNode } {
  const location = useLocation();
  const navigate = useNavigate();
  const [blocked, setBlocked] = useState<string | null>(null);
  const onSettings = location.pathname === '/settings';
  useEffect(() => {
    if (!onSettings) return;
    const ask = (event: BeforeUnloadEvent) => {
      if (!anyDirty()) return;
      event.preventDefault();
      event.returnValue = '';
    };
    window.addEventListener('beforeunload', ask);
    return () => window.removeEventListener('beforeunload', ask);
  }, [onSettings]);
  const guard = (event: MouseEvent, to: string) => {
    if (!onSettings || to === '/settings' || !anyDirty()) return;
    event.preventDefault();
    setBlocked(to);
  };
  const dialog = (
    <UnsavedChangesDialog open={blocked !== null} onResolve={(answer) => {
      const to = blocked;
      setBlocked(null);
      if (answer === 'leave' && to !== null) navigate(to);
    }} />
  );
  return { guard, dialog };
}
