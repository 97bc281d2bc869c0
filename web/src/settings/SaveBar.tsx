// The save bar at the foot of the settings page, and the unsaved-changes dialog that stands
// between a person and a walk away from edits the master has not received.
import { useEffect, useRef, useState } from 'react';

import { useT } from '../i18n/react';
import { errorText } from '../logger';
import { showToast } from '../platform/toasts';
import { TillDialog } from '../ui/Dialog';
import { barStatus, dirtySections, sectionStore, tabSections, unsavedText, useSectionStore } from '../ui/settings-sections';

const failureOf = (failure: unknown, fallback: string) => {
  const text = failure instanceof Error ? failure.message : errorText(failure);
  return text.trim() === '' ? fallback : text;
};

/** A button acting on its second tap, at least 400 ms and at most 3 s after the first. */
function TwoTapConfirmButton({ label, confirm, onConfirm, className }: { label: string; confirm: string; onConfirm: () => void; className: string }) {
  const [armedAt, setArmedAt] = useState<number | null>(null);
  useEffect(() => {
    if (armedAt === null) return;
    const timer = window.setTimeout(() => setArmedAt(null), 3000);
    return () => window.clearTimeout(timer);
  }, [armedAt]);
  const tap = () => {
    const now = Date.now();
    if (armedAt === null) return setArmedAt(now);
    if (now - armedAt < 400) return;
    setArmedAt(null);
    onConfirm();
  };
  return (
    <button type="button" className={className} onClick={tap}>
      {armedAt === null ? label : confirm}
    </button>
  );
}

export function SaveBar() {
  const { t } = useT();
  const store = useSectionStore();
  const running = useRef(false);
  const shown = barStatus(store);
  if (!shown) return null;
  const blocked = shown.problems.length > 0;
  const line = blocked
    ? t('corvanto.settings_page.cant_save', { problems: shown.problems.join('; ') })
    : shown.error ?? t(shown.dirty ? 'corvanto.settings_page.unsaved' : 'corvanto.settings_page.everything_saved');

  const save = async () => {
    if (running.current) return;
    running.current = true;
    try {
      for (const [id, status] of tabSections(sectionStore.get())) {
        if (!status.dirty) continue;
        const handler = sectionStore.handlers(id);
        if (!handler) continue;
        sectionStore.setSaving(id, true);
        try {
          await handler.submit();
        } catch (failure) {
          const text = failureOf(failure, t('corvanto.settings_page.save_failed'));
          sectionStore.setError(id, text);
          showToast({ tone: 'error', title: text });
          return;
        } finally {
          sectionStore.setSaving(id, false);
        }
      }
      for (const [id] of tabSections(sectionStore.get())) sectionStore.setError(id, null);
      showToast({ tone: 'success', title: t('corvanto.settings_page.saved') });
    } finally {
      running.current = false;
    }
  };
  const discard = () => {
    for (const [id, status] of tabSections(sectionStore.get())) {
      if (status.dirty) sectionStore.handlers(id)?.reset();
      sectionStore.setError(id, null);
    }
  };
  const tone = blocked ? 'danger' : shown.dirty ? 'warning' : 'clean';
  return (
    <div className={`save-bar save-bar--${tone}`} role="region" aria-label={t('corvanto.settings_page.save')}>
      <span className="save-bar__dot" aria-hidden="true" />
      <p className="save-bar__line" role="status">{line}</p>
      {shown.dirty ? (
        <TwoTapConfirmButton className="button-outline save-bar__discard" label={t('corvanto.settings_page.discard')} confirm={t('corvanto.settings_page.confirm')} onConfirm={discard} />
      ) : null}
      <button type="button" className="save-bar__save" disabled={shown.saving || !shown.dirty || blocked} onClick={() => void save()}>
        {t(shown.saving ? 'corvanto.settings_page.working' : 'corvanto.settings_page.save')}
      </button>
    </div>
  );
}

export type LeaveAnswer = 'stay' | 'leave';

export function UnsavedChangesDialog({ open, onResolve }: { open: boolean; onResolve: (answer: LeaveAnswer) => void }) {
  const { t } = useT();
  const store = useSectionStore();
  const [saving, setSaving] = useState(false);
  if (!open) return null;
  const dirty = dirtySections(store);
  const blocked = dirty.some((d) => d.problems.length > 0);
  const discard = () => {
    for (const d of dirty) sectionStore.handlers(d.id)?.reset();
    onResolve('leave');
  };
  const saveAndLeave = async () => {
    setSaving(true);
    try {
      await Promise.all(dirty.map((d) => sectionStore.handlers(d.id)?.submit()));
      showToast({ tone: 'success', title: t('corvanto.settings_page.saved') });
      onResolve('leave');
    } catch (failure) {
      showToast({ tone: 'error', title: failureOf(failure, t('corvanto.settings_page.save_failed')) });
      onResolve('stay');
    } finally {
      setSaving(false);
    }
  };
  return (
    <TillDialog
      title={t('corvanto.settings_page.unsaved_title')}
      onClose={() => !saving && onResolve('stay')}
      footer={
        <>
          <button type="button" className="button-outline" disabled={saving} onClick={() => onResolve('stay')}>
            {t('corvanto.settings_page.keep_editing')}
          </button>
          <button type="button" className="button-outline button-danger" disabled={saving} onClick={discard}>
            {t('corvanto.settings_page.discard')}
          </button>
          <button type="button" disabled={saving || blocked} onClick={() => void saveAndLeave()}>
            {t('corvanto.settings_page.save_leave')}
          </button>
        </>
      }
    >
      <p>{unsavedText(dirty, t)}</p>
    </TillDialog>
  );
}
