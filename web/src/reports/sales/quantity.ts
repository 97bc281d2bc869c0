// A quantity as the sales tab writes it: pieces as "×3", a measured amount in thousandths as the
// amount with its unit ("1.25 kg"), written exactly, without trailing zeros.

/** Thousandths as an exact decimal: 1250 → "1.25", 3000 → "3". */
export function milliText(milli: number): string {
  const sign = milli < 0 ? '-' : '';
  const abs = Math.abs(Math.trunc(milli));
  const whole = Math.trunc(abs / 1000);
  const part = String(abs % 1000).padStart(3, '0').replace(/0+$/, '');
  return `${sign}${whole}${part ? `.${part}` : ''}`;
}

export function quantityText(qty: number, qtyMilli: number, measure: string | null): string {
  return measure ? `${milliText(qtyMilli)} ${measure}` : `×${qty}`;
}

/** A count of thousandths of pieces or of a measure, without the "×". */
export function amountText(qtyMilli: number, measure: string | null): string {
  return measure ? `${milliText(qtyMilli)} ${measure}` : milliText(qtyMilli);
}
