// A button that acts on its second tap: the first arms it for three seconds and shows its confirm
// label; a second tap within 400 ms of the first is taken as a bounce, not as a yes.
import { type ReactNode } from 'react';

import { useT } from '../i18n/react';
import { useConfirmTap } from './confirm';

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
  const { armed, tap } = useConfirmTap(onConfirm);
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
