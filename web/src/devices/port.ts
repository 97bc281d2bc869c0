// The one rule for a typed network port.

/** Null when the trimmed text is a port this device may listen on, else what is wrong. */
export function portProblem(text: string): 'invalid' | null {
  const trimmed = text.trim();
  if (!/^\d+$/.test(trimmed)) return 'invalid';
  const port = Number(trimmed);
  return port >= 1024 && port <= 65535 ? null : 'invalid';
}
