// The PIN pad of the sign-in screen and the lock screen: one "•" per digit typed ("—" while
// empty), the digits without a decimal key, Backspace and Enter. Digits typed on a keyboard count
// as taps. The PIN itself lives only in the owner's state, which clears it after each attempt.
import { useEffect, useRef } from 'react';

import { useT } from '../i18n/react';
import { PIN_MIN } from './pin';

const KEYS = ['1', '2', '3', '4', '5', '6', '7', '8', '9', '0'];
const PIN_MAX = 12;

export function PinPad({
  value,
  onChange,
  onSubmit,
  busy = false,
  label,
}: {
  value: string;
  onChange: (pin: string) => void;
  onSubmit: (pin: string) => void;
  busy?: boolean;
  label: string;
}) {
  const { t } = useT();
  const ready = value.length >= PIN_MIN && !busy;
  // The keyboard handler reads the newest value without being added again on every digit.
  const latest = useRef({ value, onChange, onSubmit, ready });
  latest.current = { value, onChange, onSubmit, ready };

  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      const { value: pin, onChange: change, onSubmit: submit, ready: canSubmit } = latest.current;
      if (event.defaultPrevented || event.altKey || event.ctrlKey || event.metaKey) return;
      if (/^[0-9]$/.test(event.key)) {
        if (pin.length < PIN_MAX) change(pin + event.key);
      } else if (event.key === 'Backspace') {
        change(pin.slice(0, -1));
      } else if (event.key === 'Enter') {
        if (canSubmit) submit(pin);
      } else {
        return;
      }
      event.preventDefault();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, []);

  return (
    <div className="pin-pad">
      <output className="pin-pad__shown" aria-label={label} aria-live="polite">
        {value.length ? '•'.repeat(value.length) : '—'}
      </output>
      <div className="pin-pad__keys">
        {KEYS.map((digit) => (
          <button
            key={digit}
            type="button"
            className={digit === '0' ? 'pin-pad__key pin-pad__key--zero' : 'pin-pad__key'}
            disabled={busy || value.length >= PIN_MAX}
            onClick={() => onChange(value + digit)}
          >
            {digit}
          </button>
        ))}
        <button type="button" className="pin-pad__key" aria-label={t('common.backspace')} disabled={busy || !value} onClick={() => onChange(value.slice(0, -1))}>
          ⌫
        </button>
        <button type="button" className="pin-pad__key pin-pad__key--enter" disabled={!ready} onClick={() => onSubmit(value)}>
          {t('corvanto.login.enter')}
        </button>
      </div>
    </div>
  );
}
