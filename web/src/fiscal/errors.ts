// What the fiscal register's driver raises, by kind, so that the fiscal service can tell a
// refusal of the device from a broken cable.
export class FiscalFrameError extends Error {
  override name = 'FiscalFrameError';
}
export class FiscalTimeoutError extends Error {
  override name = 'FiscalTimeoutError';
}
export class FiscalValueError extends Error {
  override name = 'FiscalValueError';
}
export class FiscalStateError extends Error {
  override name = 'FiscalStateError';
}
export class FiscalCommandError extends Error {
  override name = 'FiscalCommandError';
  constructor(
    message: string,
    readonly command: number,
    readonly problems: readonly string[],
  ) {
    super(message);
  }
}
