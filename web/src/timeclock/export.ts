// The hours export for payroll, from wherever a range of business dates is looked at: the reports'
// hours card, and the resets that are about to delete those shifts. Two files go to Downloads.
import { readManaged } from '../platform/backoffice-client';
import { toBase64 } from '../base64';
import { moneySettings } from '../format/money';
import { moneyHeldBack, moneyScope } from '../format/money-scope';
import { commands, type Envelope } from '../generated/bindings';
import type { HoursDayRow, MoneyStampRow, SettingsRead, ShiftView, StaffView, TipsDayRow } from '../generated/records';
import { readSettings } from '../platform/client';
import { invoke } from '../ipc';
import { failureLine } from '../platform/failure-text';
import { showToast } from '../platform/toasts';
import { fileStamp } from './csv';
import { hoursByDayFile, shiftsFile } from './files';
import { splitTips } from './tip-split';

type T = (key: string, values?: Record<string, unknown>) => string;

export type TimeclockSetup = { enabled: boolean; excludedRoles: string[]; staff: StaffView[]; zone: string | undefined };
export type HoursFigures = { hours: HoursDayRow[]; tips: TipsDayRow[]; stamps: MoneyStampRow[] | undefined };

const listOr = <T,>(read: Promise<Envelope<T[]>>): Promise<T[]> => read.then((r) => (r.status === 'ok' ? r.data : []), () => []);

export async function readTimeclockSetup(): Promise<TimeclockSetup> {
  const [plain, staff] = await Promise.all([
    readSettings(['timeclock.enabled', 'venue.timezone', 'timeclock.poolExcludedRoles']).catch((): SettingsRead => ({})),
    listOr(commands.getStaff()),
  ]);
  return {
    enabled: plain['timeclock.enabled'] === true,
    excludedRoles: plain['timeclock.poolExcludedRoles'] ?? [],
    staff,
    zone: plain['venue.timezone']?.trim() || undefined,
  };
}

export async function readHoursFigures(from: string, to: string): Promise<HoursFigures> {
  const [hours, tips, stamps] = await Promise.all([
    listOr(commands.reportHours({ from, to })), listOr(commands.reportTipsByDay({ from, to })),
    commands.reportMoneyStamps({ from, to }).then((r) => (r.status === 'ok' ? r.data : undefined), () => undefined),
  ]);
  return { hours, tips, stamps };
}

/** Whether a person's role keeps them out of the day's pooled split. */
export const excludedFromPool = (setup: TimeclockSetup) => {
  const roleOf = new Map(setup.staff.map((s) => [s.id, s.role]));
  return (staffId: string) => setup.excludedRoles.includes(roleOf.get(staffId) ?? '');
};

/** A file written into Downloads; the shell numbers the name when it is taken. The name written. */
async function saveToDownloads(name: string, text: string): Promise<string> {
  const saved = await invoke<{ name: string }>('plugin:fs|write_file', { path: name, contents: toBase64(new TextEncoder().encode(text)) });
  return saved.name;
}

/**
 * Writes the shifts and the hours by day of `from`…`to` into Downloads and says so in a toast. The
 * share by hours is left out when the range's money is held back (two currencies, or unread stamps)
 * and when the venue's back office splits the tips itself. Resolves whether both files were written.
 */
export async function exportHours(from: string, to: string, t: T, setup?: TimeclockSetup): Promise<boolean> {
  try {
    const [known, shifts, read, managed] = await Promise.all([
      setup ?? readTimeclockSetup(),
      listOr<ShiftView>(commands.shiftsList({ from, to, staffId: null })),
      readHoursFigures(from, to),
      readManaged(),
    ]);
    const backofficeSplits = managed === true;
    const nameOf = (id: string) => known.staff.find((s) => s.id === id)?.name ?? id;
    const splits = backofficeSplits || moneyHeldBack(moneyScope(read.stamps)) ? null : splitTips(read.hours, read.tips, excludedFromPool(known));
    const stamp = fileStamp(new Date());
    const names = [
      await saveToDownloads(`shifts-${stamp}.csv`, shiftsFile(shifts, from, to, known.zone, t('corvanto.timeclock.report.csv_yes'))),
      await saveToDownloads(`hours-by-day-${stamp}.csv`, hoursByDayFile(read.hours, read.tips, splits, nameOf, moneySettings().digits)),
    ];
    showToast({ tone: 'success', title: t('corvanto.timeclock.report.exported'), detail: names.join(', ') });
    return true;
  } catch (error) {
    showToast({ tone: 'error', title: t('corvanto.timeclock.report.export_failed'), detail: failureLine(error instanceof Error ? error.message : String(error), t, 'settings') });
    return false;
  }
}
