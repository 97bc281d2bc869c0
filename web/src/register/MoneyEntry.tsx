// An amount typed as decimal text, on the keyboard or the on-screen pad.
import { moneyInputOptions, parseMoney, sanitiseMoneyInput } from '../format/money';
import { NumericKeypad } from '../ui/NumericKeypad';

/** Minor units of the typed text; an empty text counts as 0, unreadable text as nothing. */
export const typedMinor = (text: string): number | undefined => (text.trim() === '' ? 0 : parseMoney(text));

export function MoneyEntry({ label, value, onChange, placeholder, onEnter, autoFocus = false }: {
  label: string;
  value: string;
  onChange: (text: string) => void;
  placeholder?: string;
  onEnter?: () => void;
  autoFocus?: boolean;
}) {
  const money = moneyInputOptions();
  return (
    <div className="register-money">
      <label>
        {label}
        <input
          type="text"
          inputMode="decimal"
          value={value}
          placeholder={placeholder}
          autoFocus={autoFocus}
          onChange={(event) => onChange(sanitiseMoneyInput(event.target.value))}
          onKeyDown={(event) => event.key === 'Enter' && onEnter?.()}
        />
      </label>
      <NumericKeypad
        value={value}
        onChange={onChange}
        decimals={money.allowDecimal}
        maxDecimals={money.maxDecimals}
        separator={money.decimalSeparator}
        hideActions
        onDone={onEnter}
      />
    </div>
  );
}
