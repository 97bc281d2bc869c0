// A button that acts on its second tap: the first arms it for three seconds and shows its confirm
// label; a second tap within 400 ms of the first is taken as a bounce, not as a yes.
import { useEffect, useRef, useState, type ReactNode } from 'react';

import { useT } from '../i18n/react';

export const ARMED_MS = 3000;
export const BOUNCE_MS = 400;

export function ConfirmButton({ children, onConfirm, confirmLabel, label, disabled = false, className = 'till-button till-button--outline' }: {
  children: ReactNode;
  onConfirm: () => void;
  confirmLabel?: string;
  /** The accessible name while not armed, when the text is a sign. */
  label?: string;
  disabled?: boolean;
  className?: string;
}) {
  const { t } = useT();
  const [armedAt, setArmedAt] = useState<number | null>(null);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  useEffect(() => () => {
    if (timer.current) clearTimeout(timer.current);
  }, []);
  const tap = () => {
    const now = performance.now();
    if (armedAt === null) {
      setArmedAt(now);
      timer.current = setTimeout(() => setArmedAt(null), ARMED_MS);
      return;
    }
    if (now - armedAt < BOUNCE_MS) return;
    if (timer.current) clearTimeout(timer.current);
    setArmedAt(null);
    onConfirm();
  };
  const armed = armedAt !== null;
  return (
    <button
      type="button"
      className={armed ? `${className} confirm-button--armed` : className}
      aria-label={armed ? undefined : label}
      disabled={disabled}
      onClick={tap}
    >
      {armed ? (confirmLabel ?? t('common.confirm')) : children}
    </button>
  );
}
