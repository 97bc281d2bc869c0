// Which settings sections hold unsaved edits: one record per window, read by the save bar, the
// unsaved-changes dialog and the guard that stops a walk away from edits the master never got.
import { useEffect, useRef, useSyncExternalStore } from 'react';

export type SectionStatus = { dirty: boolean; problems: string[]; label: string | null; saving: boolean; error: string | null };
export type SectionHandlers = { submit: () => Promise<void>; reset: () => void };
export type StoreState = { activeTab: string | null; status: Readonly<Record<string, SectionStatus>> };

let state: StoreState = { activeTab: null, status: {} };
const handlers = new Map<string, SectionHandlers>();
const standing = new Set<string>();
const listeners = new Set<() => void>();

function publish(next: StoreState): void {
  state = next;
  for (const listener of [...listeners]) listener();
}

const sameList = (a: readonly string[], b: readonly string[]) => a.length === b.length && a.every((item, i) => item === b[i]);

function setStatus(id: string, change: Partial<SectionStatus>): void {
  const was = state.status[id] ?? { dirty: false, problems: [], label: null, saving: false, error: null };
  publish({ ...state, status: { ...state.status, [id]: { ...was, ...change } } });
}

export const sectionStore = {
  get: (): StoreState => state,
  subscribe(listener: () => void): () => void {
    listeners.add(listener);
    return () => listeners.delete(listener);
  },
  setActiveTab(id: string | null): void {
    if (state.activeTab !== id) publish({ ...state, activeTab: id });
  },
  /** A new status only when something it shows changed; a report clears the last save error. */
  report(id: string, dirty: boolean, problems: readonly string[], label?: string): void {
    const was = state.status[id];
    if (was && was.dirty === dirty && sameList(was.problems, problems) && (label === undefined || label === was.label)) return;
    setStatus(id, { dirty, problems: [...problems], label: label ?? was?.label ?? null, saving: was?.saving ?? false, error: null });
  },
  setSaving: (id: string, saving: boolean) => setStatus(id, { saving }),
  setError: (id: string, error: string | null) => setStatus(id, { error }),
  register(id: string, handler: SectionHandlers): void {
    handlers.set(id, handler);
  },
  unregister(id: string): void {
    if (standing.has(id)) return;
    handlers.delete(id);
    if (!(id in state.status)) return;
    const { [id]: _gone, ...rest } = state.status;
    publish({ ...state, status: rest });
  },
  handlers: (id: string): SectionHandlers | undefined => handlers.get(id),
  /** Editors whose edits live outside the screen stay registered when their tab closes. */
  registerStanding(id: string, handler: SectionHandlers, label?: string): void {
    standing.add(id);
    handlers.set(id, handler);
    if (label !== undefined) sectionStore.report(id, false, [], label);
  },
};

export const anyDirty = (s: StoreState = state) => Object.values(s.status).some((status) => status.dirty);

export type DirtySection = { id: string; label: string | null; problems: string[] };
export const dirtySections = (s: StoreState = state): DirtySection[] =>
  Object.entries(s.status).filter(([, status]) => status.dirty).map(([id, { label, problems }]) => ({ id, label, problems }));

/** The statuses of the shown tab: the tab's own id first, then its parts ("identity.vat") sorted. */
export function tabSections(s: StoreState): [string, SectionStatus][] {
  const tab = s.activeTab;
  if (tab === null) return [];
  const ids = Object.keys(s.status).filter((id) => id === tab || id.startsWith(`${tab}.`));
  ids.sort((a, b) => (a === tab ? -1 : b === tab ? 1 : a < b ? -1 : a > b ? 1 : 0));
  return ids.map((id) => [id, s.status[id]!]);
}

/** What the save bar shows for the shown tab, its sections combined; null when it has none. */
export function barStatus(s: StoreState): SectionStatus | null {
  const sections = tabSections(s).map(([, status]) => status);
  if (sections.length === 0) return null;
  return {
    dirty: sections.some((x) => x.dirty),
    problems: sections.flatMap((x) => x.problems),
    label: sections[0]!.label,
    saving: sections.some((x) => x.saving),
    error: sections.find((x) => x.error !== null)?.error ?? null,
  };
}

/** The unsaved-changes dialog's sentence for the dirty sections. */
export function unsavedText(dirty: readonly DirtySection[], t: (key: string, values?: Record<string, unknown>) => string): string {
  const labels = dirty.map((d) => d.label).filter((label): label is string => label !== null);
  const what = labels.length > 0 ? labels.join(', ') : t('corvanto.settings_page.this_page');
  const problems = dirty.flatMap((d) => d.problems);
  return problems.length > 0
    ? t('corvanto.settings_page.unsaved_problems', { what, problems: problems.join('; ') })
    : t('corvanto.settings_page.unsaved_body', { what });
}

export function useSectionStore(): StoreState {
  return useSyncExternalStore(sectionStore.subscribe, sectionStore.get);
}

export type SectionRegistration = { isDirty: boolean; problems: readonly string[]; submit: () => Promise<void>; reset: () => void };

/** Keeps an editor's handlers under `id` while it is shown, and reports its state after each render. */
export function useSettingsSection(id: string, registration: SectionRegistration, options: { label?: string } = {}): void {
  const latest = useRef(registration);
  latest.current = registration;
  useEffect(() => {
    sectionStore.register(id, { submit: () => latest.current.submit(), reset: () => latest.current.reset() });
    return () => sectionStore.unregister(id);
  }, [id]);
  useEffect(() => {
    sectionStore.report(id, registration.isDirty, registration.problems, options.label);
  });
}

/** Back to an empty store (tests). */
export function resetSectionStore(): void {
  handlers.clear();
  standing.clear();
  state = { activeTab: null, status: {} };
}
