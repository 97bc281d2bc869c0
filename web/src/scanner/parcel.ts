// The parcel label's code: "O" and the order's id as 39 decimal digits (the 128-bit number its 32
// hexadecimal digits spell), so that a plain numeric barcode symbology can carry it.
const DIGITS = 39;
const LIMIT = 1n << 128n;

export function parcelCode(orderId: string): string | null {
  const hex = orderId.replace(/-/g, '');
  if (!/^[0-9a-fA-F]{32}$/.test(hex)) return null;
  return 'O' + BigInt('0x' + hex).toString(10).padStart(DIGITS, '0');
}

/** The order id a scanned text carries, grouped 8-4-4-4-12 in lower case; null for any other text. */
export function parcelOrderId(scanned: string): string | null {
  const text = scanned.replace(/\s/g, '');
  if (!/^O\d{39}$/.test(text)) return null;
  const value = BigInt(text.slice(1));
  if (value >= LIMIT) return null;
  const hex = value.toString(16).padStart(32, '0');
  return `${hex.slice(0, 8)}-${hex.slice(8, 12)}-${hex.slice(12, 16)}-${hex.slice(16, 20)}-${hex.slice(20)}`;
}
