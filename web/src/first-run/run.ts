// Finishing the wizard: reads what the venue holds, runs each part of the plan through the
// bindings in order, and notes the parts that failed so that "Try again" runs those only.
// Until the venue has a staff member the writes go without an actor; once the owner exists the
// window is signed in with the PIN proof the wizard holds (never stored) for the writes that
// follow, and signed out again at the end.
import { commands } from '../generated/bindings';
import type { SettingsRead } from '../generated/records';
import { readSettings } from '../platform/client';
import { member } from '../platform/guards';
import { i18next } from '../i18n/i18n';
import { storedSettings, writeSettingEntries, type SettingEntry } from '../platform/settings';
import { withShape } from '../order/catalog/shapes';
import { readStaff, staffState, type StaffMember } from '../staff/state';
import type { Answers } from './answers';
import { applyAnswers, managerPinProblem, PROBLEMS, type IdentityMembers, type Part, type PartName, type VenueNow } from './apply';

/** The venue's identity save path: the settings entries that save these members. */
export type IdentityPath = (members: IdentityMembers) => Promise<SettingEntry[]>;

/** The one catalog language for the venue's country and the interface language. */
export type CatalogLanguage = (country: string | null, language: string) => string;

/** What the wizard's writes take from outside its folder. */
export type RunServices = { identity: IdentityPath; catalogLanguage: CatalogLanguage };

export type ApplyResult = { failed: PartName[]; problems: string[]; notices: string[] };

const OWNER = 'owner';

// Whether someone chose the order note, which the typed read (on unless off) cannot tell from its default.
async function orderNoteChosen(): Promise<boolean> {
  return storedSettings(['orders.orderNote']).then((stored) => stored.length > 0, () => false);
}

/** The machine's IANA time zone, when it names one. */
export function machineTimezone(): string | null {
  try {
    const zone = Intl.DateTimeFormat().resolvedOptions().timeZone;
    return typeof zone === 'string' && zone.includes('/') ? zone : null;
  } catch {
    return null;
  }
}

/**
 * The active people who end the venue's set-up, as the engine counts them (null when the list
 * could not be read): the venue's own, and those a back office served once they hold a PIN. A
 * served roster nobody has chosen a PIN on yet leaves the set-up's writes to go unsigned.
 */
async function staffWhoSetUp(): Promise<number | null> {
  const listed = await commands.getStaff().catch(() => null);
  if (!listed || listed.status !== 'ok' || !Array.isArray(listed.data)) return null;
  const rows: unknown[] = listed.data;
  return rows.filter((row) => member(row, 'active') === true && (member(row, 'hasPin') === true || member(row, 'source') !== 'sync')).length;
}

/** What the venue holds now, read before a run. */
export async function readVenueNow(country: string | null, catalogLanguage: CatalogLanguage): Promise<VenueNow> {
  const [read, orderNoteSet, staff] = await Promise.all([
    readSettings(['catalog.languages', 'locale', 'payments.tips', 'printers', 'venue.country']).catch((): SettingsRead => ({})),
    orderNoteChosen(),
    staffWhoSetUp(),
  ]);
  const uiLanguage = i18next.language || 'en';
  return {
    timezone: machineTimezone(),
    uiLanguage,
    catalogLanguage: catalogLanguage(country ?? read['venue.country'] ?? null, uiLanguage),
    catalogLanguages: read['catalog.languages'] ?? null,
    locale: read.locale ?? null,
    orderNoteSet,
    tipsSet: Boolean(read['payments.tips']),
    activeStaff: staff,
    printerIds: (read.printers ?? []).map((p) => p.id),
  };
}

function activeOwner(staff: readonly StaffMember[], name: string): StaffMember | undefined {
  return staff.find((m) => m.active && m.role === OWNER && m.name === name);
}

const ok = (result: { status: string }) => result.status === 'ok';

/** Creates the manager unless they exist, and sets their first PIN; the problem text on failure. */
async function writeManager(name: string, pinHash: string): Promise<string | null> {
  const before = await readStaff();
  if (!before.ok) return PROBLEMS.manager;
  const found = activeOwner(before.staff, name);
  if (found?.hasPin) return null;
  if (!found) {
    if (!ok(await commands.staffCreate({ name, role: OWNER }))) return PROBLEMS.manager;
  }
  const after = found ? before : await readStaff();
  const person = after.ok ? after.staff.find((m) => m.active && m.name === name && !m.hasPin) : undefined;
  if (!person) return PROBLEMS.manager;
  return ok(await commands.setStaffPin({ staffId: person.id, pinHash })) ? null : managerPinProblem();
}

// Written as the window's person: nobody until the owner exists, then the owner the run signed in.
async function writeConfig(entries: readonly SettingEntry[]): Promise<boolean> {
  return writeSettingEntries(null, entries).then(() => true, () => false);
}

/**
 * Runs the plan of these answers (only the `only` parts when given). The window's own person,
 * when one is signed in, writes; else the owner the wizard created signs the window in once they
 * exist, and out at the end.
 */
export async function runApply(answers: Answers, only: readonly PartName[] | undefined, { identity, catalogLanguage }: RunServices): Promise<ApplyResult> {
  const venue = await readVenueNow(answers.country ?? null, catalogLanguage);
  const plan = applyAnswers(answers, only, venue);
  const failed: PartName[] = [];
  const problems: string[] = [];
  const windowPerson = staffState.get().staff;
  let signedInAs: string | null = null;
  let staffExists = (venue.activeStaff ?? 0) > 0;

  // The owner holding the PIN proof the wizard keeps signs the window in, once they exist.
  const actor = async (): Promise<string | null> => {
    if (windowPerson) return windowPerson.id;
    if (signedInAs) return signedInAs;
    if (!staffExists || !answers.manager) return null;
    const list = await readStaff();
    const owner = list.ok ? activeOwner(list.staff, answers.manager.name.trim()) : undefined;
    if (!owner) return null;
    const verdict = await commands.verifyStaffPin({ staffId: owner.id, pinProof: answers.manager.pinHash });
    if (verdict.status === 'ok' && verdict.data !== 'wrong_pin') signedInAs = owner.id;
    return signedInAs;
  };

  const runPart = async (part: Part): Promise<string | null> => {
    if (part.part !== 'manager') await actor();
    switch (part.part) {
      case 'identity': {
        const entries = await identity(part.members).catch(() => null);
        return entries && (await writeConfig(entries)) ? null : PROBLEMS.identity;
      }
      case 'settings':
        return (await writeConfig(part.entries)) ? null : PROBLEMS.settings;
      case 'tips':
        return (await writeConfig(part.entries)) ? null : PROBLEMS.tips;
      case 'catalog': {
        const brands = await readSettings(['brands']).then((read) => read.brands ?? [], () => []);
        const slugs = brands.flatMap((b) => (b.slug !== '' ? [b.slug] : []));
        if (slugs.length === 0) return null;
        const shapes = await readSettings(['catalog.fields', 'catalog.itemNoun']).catch((): SettingsRead => ({}));
        let maps = { fields: shapes['catalog.fields'] ?? {}, nouns: shapes['catalog.itemNoun'] ?? {} };
        for (const slug of slugs) maps = withShape(maps.fields, maps.nouns, slug, part.shape);
        return (await writeConfig([['catalog.fields', maps.fields], ['catalog.itemNoun', maps.nouns]])) ? null : PROBLEMS.catalog;
      }
      case 'printer': {
        // The printers as the engine keeps them: one it cannot read is not written back.
        const printers = await readSettings(['printers']).then((read) => read.printers ?? []);
        if (printers.some((p) => p.id === part.printer.id)) return null;
        return (await writeConfig([['printers', [...printers, part.printer]]])) ? null : PROBLEMS.printer;
      }
      case 'manager': {
        const problem = await writeManager(part.name, part.pinHash);
        if (problem === null) staffExists = true;
        return problem;
      }
      case 'roles': {
        const by = await actor();
        if (!by) return PROBLEMS.roles;
        return ok(await commands.setRoles({ entries: part.entries, defaultBundle: part.defaultBundle, actorStaffId: by })) ? null : PROBLEMS.roles;
      }
    }
  };

  try {
    for (const part of plan.parts) {
      // The roles wait for a manager that could not be made, and are tried again with them.
      if (part.part === 'roles' && failed.includes('manager')) {
        failed.push('roles');
        continue;
      }
      const problem = await runPart(part).catch(() => PROBLEMS[part.part]);
      if (problem !== null) {
        failed.push(part.part);
        problems.push(problem);
      }
    }
  } finally {
    if (signedInAs) await commands.reportPresence({ staffId: null }).catch(() => undefined);
  }
  return { failed, problems, notices: plan.notices };
}
