// The number pad of every till dialog that takes a number or a PIN. The physical keyboard drives
// the pad opened last: pads stack, so a dialog over a dialog takes the keys.
import { useEffect, useId, useRef, type CSSProperties } from 'react';

import { useT } from '../i18n/react';
import { keyOfKeyboard, typeKey, type KeypadKey, type KeypadRules } from './keypad';

const stack: string[] = [];

const TEXT_TARGET = 'input, textarea, select, [contenteditable=""], [contenteditable="true"]';
const ENTER_TARGET = 'button, a, [role="tab"], [role="menuitem"], [role="button"]';

export type NumericKeypadProps = KeypadRules & {
  value: string;
  onChange: (value: string) => void;
  onDone?: () => void;
  onCancel?: () => void;
  /** Leaves Cancel and Done blank; the caller has its own. */
  hideActions?: boolean;
  doneDisabled?: boolean;
};

export function NumericKeypad(props: NumericKeypadProps) {
  const { t } = useT();
  const id = useId();
  const pad = useRef<HTMLDivElement>(null);
  const latest = useRef(props);
  latest.current = props;
  const { value, onDone, onCancel, hideActions = false, doneDisabled = false, decimals = false, maxDecimals = 2, separator = '.' } = props;
  const press = (key: KeypadKey) => {
    const p = latest.current;
    p.onChange(typeKey(p.value, key, p));
  };

  useEffect(() => {
    stack.push(id);
    const onKey = (event: KeyboardEvent) => {
      if (stack[stack.length - 1] !== id || event.defaultPrevented) return;
      if (event.ctrlKey || event.metaKey || event.altKey) return;
      if (!pad.current || pad.current.offsetParent === null) return;
      const target = event.target instanceof Element ? event.target : null;
      const p = latest.current;
      if (event.key === 'Enter') {
        if (target?.closest(ENTER_TARGET) || p.doneDisabled || !p.onDone) return;
        event.preventDefault();
        p.onDone();
        return;
      }
      const key = keyOfKeyboard(event.key);
      if (key === null || target?.closest(TEXT_TARGET)) return;
      event.preventDefault();
      p.onChange(typeKey(p.value, key, p));
    };
    window.addEventListener('keydown', onKey);
    return () => {
      window.removeEventListener('keydown', onKey);
      stack.splice(stack.lastIndexOf(id), 1);
    };
  }, [id]);

  const digit = (d: KeypadKey) => (
    <button key={d} type="button" className="keypad__key" onClick={() => press(d)}>
      {d}
    </button>
  );
  const blank = (key: string) => <span key={key} className="keypad__blank" aria-hidden="true" />;
  const showDot = decimals && maxDecimals > 0;
  return (
    <div className="keypad" ref={pad} data-value={value}>
      {digit('1')}
      {digit('2')}
      {digit('3')}
      <button type="button" className="keypad__key" aria-label={t('common.backspace')} onClick={() => press('del')}>
        ⌫
      </button>
      {digit('4')}
      {digit('5')}
      {digit('6')}
      <button type="button" className="keypad__key keypad__key--word" onClick={() => press('clear')}>
        <Word text={t('common.clear')} />
      </button>
      {digit('7')}
      {digit('8')}
      {digit('9')}
      {!hideActions && onCancel ? (
        <button type="button" className="keypad__key keypad__key--word" onClick={onCancel}>
          <Word text={t('common.cancel')} />
        </button>
      ) : (
        blank('cancel')
      )}
      {digit('0')}
      {showDot ? (
        <button type="button" className="keypad__key" aria-label={t('corvanto.keypad.decimal_point')} onClick={() => press('dot')}>
          {separator}
        </button>
      ) : (
        blank('dot')
      )}
      {blank('empty')}
      {!hideActions && onDone ? (
        <button type="button" className="keypad__key keypad__key--word keypad__key--done" disabled={doneDisabled} onClick={onDone}>
          <Word text={t('common.done')} />
        </button>
      ) : (
        blank('done')
      )}
    </div>
  );
}

/** A key's word, sized by its length so that it fits the key (the style sheet reads `--chars`). */
function Word({ text }: { text: string }) {
  const style: CSSProperties & Record<'--chars', number> = { '--chars': [...text].length };
  return <span className="keypad__word" style={style}>{text}</span>;
}
