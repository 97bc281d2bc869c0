// Text fields over a stored number: the typed text is kept while it reads as the stored value, so
// "12," or "0.5" can be typed on the way to "12,5" or "0.50".
import { useEffect, useState } from 'react';

import { moneyText, readMoneyText, readPercent, basisPoints } from './texts';

function NumberText({ id, value, text, read, onChange, label }: {
  id: string; value: number; text: (value: number) => string; read: (typed: string) => number; onChange: (typed: string, value: number) => void; label?: string;
}) {
  const [typed, setTyped] = useState(() => text(value));
  useEffect(() => {
    if (read(typed) !== value) setTyped(text(value));
  }, [value]);
  return (
    <input id={id} type="text" inputMode="decimal" value={typed} aria-label={label} onChange={(event) => {
      setTyped(event.target.value);
      onChange(event.target.value, read(event.target.value));
    }} />
  );
}

/** A rate in percent over basis points; what does not read as a number is 0. */
export function PercentText({ id, bp, onChange }: { id: string; bp: number; onChange: (typed: string) => void }) {
  return <NumberText id={id} value={bp} text={(v) => String(v / 100)} read={(typed) => basisPoints(readPercent(typed) ?? 0)} onChange={(typed) => onChange(typed)} />;
}

/** An amount in minor units; what does not read as money is 0. */
export function MoneyText({ id, minor, digits, onChange }: { id: string; minor: number; digits: number; onChange: (minor: number) => void }) {
  return <NumberText id={id} value={minor} text={(v) => moneyText(v, digits)} read={(typed) => readMoneyText(typed, digits) ?? 0} onChange={(_, v) => onChange(v)} />;
}
