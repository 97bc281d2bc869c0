// Which windows run a print service: one per device, in its main window. A kitchen screen's
// own device prints its stations' tickets; a kitchen or display window opened beside a till is
// a second window of a device whose main window already prints.
export type PrintingSurface = 'main' | 'kds' | 'kds-popout' | 'display-popout' | 'own-display' | 'kiosk' | 'kiosk-preview' | string;

const PRINTING_ROLES = ['master', 'terminal', 'kds'];

export function runsPrintService(role: string | null, surface: PrintingSurface): boolean {
  if (surface !== 'main' && surface !== 'kds') return false;
  return role !== null && PRINTING_ROLES.includes(role);
}
