// The fiscal tab's rules as data: which paths a country offers, what is still pending, which
// connection fields are missing, what the page's save writes and when turning off asks first.
import { SECRET_FIELDS } from './plug';
import { countryDevices, type FiscalDeviceSetting } from './service';

type Manifest = ReturnType<typeof countryDevices>[number];

/** "none", "manual", then the country's devices; a country without a regime has only the first two. */
export const choosablePaths = (country: string | null): string[] => ['none', 'manual', ...countryDevices(country).map((d) => d.id)];

/** Market paths the country has that this build cannot offer yet. */
export const pendingPaths = (country: string | null): string[] => (country === 'GE' ? ['bank_terminal'] : []);

/** The English labels of required fields still empty once defaults are filled in; a secret field is filled when the back end holds it (`secretsSet`). */
export function missingFields(manifest: Manifest, settings: Readonly<Record<string, string>>, secretsSet: readonly string[]): string[] {
  return manifest.connection
    .filter((f) => f.required && (f.key in SECRET_FIELDS ? !secretsSet.includes(f.key) : ((settings[f.key] ?? '').trim() || f.default) === ''))
    .map((f) => f.label);
}

/** The stored "fiscal.device": the chosen path's driver, the owner, and the text fields; never a secret one, which the back end keeps. */
export function deviceEntry(path: string, device: FiscalDeviceSetting): FiscalDeviceSetting {
  const settings: Record<string, string> = {};
  for (const [key, value] of Object.entries(device.settings)) if (value !== '' && !(key in SECRET_FIELDS)) settings[key] = value;
  return { driverId: path, ownerDeviceId: device.ownerDeviceId || 'master', settings };
}

/** Only switching off a path that was on when the page opened asks; a path tried and undone in one visit does not. */
export const turnOffAsks = (atOpen: string, now: string, next: string) => next === 'none' && now !== 'none' && atOpen !== 'none';

const PROBLEM_KEYS = new Set([
  'no_paper', 'low_paper', 'no_control_paper', 'ejt_low_paper', 'printer_error', 'clock_not_set', 'wrong_password', 'prohibited_in_mode',
  'fiscal_memory_full', 'fiscal_memory_nearly_full', 'fiscal_memory_write_error', 'device_error', 'wrong_market_firmware',
]);

/** A device problem's text; a code without one is shown with blanks for its underscores. */
export const problemText = (code: string, t: (key: string) => string) =>
  PROBLEM_KEYS.has(code) ? t(`corvanto.fiscal_tab.problem.${code}`) : code.replace(/_/g, ' ');
