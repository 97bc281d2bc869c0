// A date typed in the venue's order (the Formats tab, or this device's own choice), where a
// browser's date input would show the platform's order instead ("12 / 31 / 2026" in a venue that
// writes 31.12.2026). The value in and out is "YYYY-MM-DD"; a text that does not read as a day, or
// falls outside the bounds, is marked and handed to no one.
import { useEffect, useState, type InputHTMLAttributes } from 'react';

import { dateEntryFormat, formatBusinessDate, parseEnteredDate } from '../format/dates';

type Props = Omit<InputHTMLAttributes<HTMLInputElement>, 'value' | 'onChange' | 'type' | 'min' | 'max'> & {
  value: string;
  onChange: (date: string) => void;
  min?: string;
  max?: string;
  /** Whether an emptied field hands '' on (an optional date); else it waits for a day. */
  optional?: boolean;
  /** Hands on the typed text itself while it reads as no day, for a form that marks a bad date
      of its own (a calendar-date check): otherwise the last good day would be kept unseen. */
  rawWhenInvalid?: boolean;
};

export function DateField({ value, onChange, min, max, optional = false, rawWhenInvalid = false, className, ...rest }: Props) {
  const [text, setText] = useState(() => formatBusinessDate(value));
  // What the field last handed on: a value coming back from it leaves the typing alone.
  const [handed, setHanded] = useState(value);
  useEffect(() => {
    if (value !== handed) {
      setText(formatBusinessDate(value));
      setHanded(value);
    }
  }, [value, handed]);
  const read = (typed: string): string | null => {
    if (typed.trim() === '') return optional ? '' : null;
    const day = parseEnteredDate(typed);
    return day !== null && (min === undefined || day >= min) && (max === undefined || day <= max) ? day : null;
  };
  const invalid = read(text) === null;
  return (
    <input
      {...rest}
      type="text"
      inputMode="numeric"
      autoComplete="off"
      className={className ? `date-field ${className}` : 'date-field'}
      placeholder={dateEntryFormat()}
      aria-invalid={invalid || undefined}
      value={text}
      onChange={(event) => {
        setText(event.target.value);
        const day = read(event.target.value) ?? (rawWhenInvalid ? event.target.value : null);
        if (day !== null && day !== value) {
          setHanded(day);
          onChange(day);
        }
      }}
      onBlur={(event) => {
        if (read(text) !== null) setText(formatBusinessDate(value));
        rest.onBlur?.(event);
      }}
    />
  );
}
