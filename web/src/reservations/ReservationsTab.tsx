// The settings tab "Reservations": the module's switch, what can be booked, a new booking's
// duration and the timeline's step, and whether deposits are recorded. Each control writes at
// once; one write runs at a time.
import { useEffect, useState } from 'react';

import { useT } from '../i18n/react';
import { useLoaderInto } from '../loader';
import { LoadFailedNotice } from '../notices';
import { readSetting } from '../platform/client';
import { showToast } from '../platform/toasts';
import { FieldRow, ModuleOffer, SwitchRow } from '../ui/settings-rows';
import { loadFloorPlanLenient } from '../tables/floor-plan';
import { nextKinds, positiveWhole, type BookSettings, type Kind } from './book';
import { KEYS, readBookSettings, writeBook } from './data';

const S = 'corvanto.reservations.settings.';

type Loaded = { enabled: boolean; settings: BookSettings };

async function loadTab(): Promise<Loaded> {
  const plan = await loadFloorPlanLenient();
  const [enabled, settings] = await Promise.all([readSetting(KEYS.enabled), readBookSettings(plan.tableService)]);
  return { enabled: enabled === true, settings };
}

const failureOf = (failure: unknown, fallback: string) => (failure instanceof Error && failure.message ? failure.message : fallback);

function MinutesField({ label, hint, saved, disabled, onSave }: { label: string; hint: string; saved: number; disabled: boolean; onSave: (value: number) => Promise<boolean> }) {
  const [text, setText] = useState(String(saved));
  useEffect(() => setText(String(saved)), [saved]);
  const leave = async () => {
    const value = positiveWhole(text, saved);
    setText(String(value));
    if (value === saved) return;
    if (!(await onSave(value))) setText(String(saved));
  };
  return (
    <FieldRow label={label} hint={hint}>
      {(id) => <input id={id} type="text" inputMode="numeric" value={text} disabled={disabled} onChange={(e) => setText(e.target.value.replace(/\D/g, ''))} onBlur={() => void leave()} />}
    </FieldRow>
  );
}

export function ReservationsTab() {
  const { t } = useT();
  const [loaded, setLoaded] = useState<Loaded | null>(null);
  const [writing, setWriting] = useState(false);
  const read = useLoaderInto(loadTab, 'reservations', setLoaded);

  /** One write at a time; false when it failed (its message shown). */
  const write = async (written: () => Promise<void>): Promise<boolean> => {
    if (writing) return false;
    setWriting(true);
    try {
      await written();
      return true;
    } catch (failure) {
      showToast({ tone: 'error', title: failureOf(failure, t(`${S}toast_failed`)), detail: null });
      return false;
    } finally {
      setWriting(false);
    }
  };
  const reread = () => void loadTab().then(setLoaded, () => undefined);

  if (read.error !== null && !read.pending) return <LoadFailedNotice title={t('corvanto.settings_page.load_failed')} detail={read.error || null} onRetry={read.reload} />;
  if (!loaded) return <p role="status">{t('common.loading')}</p>;
  const { enabled, settings } = loaded;

  const flip = async (on: boolean) => {
    if (await write(() => writeBook(KEYS.enabled, on))) {
      setLoaded({ ...loaded, enabled: on });
      showToast({ tone: 'success', title: t(on ? `${S}toast_on` : `${S}toast_off`), detail: null });
    } else reread();
  };
  const switchRow = <SwitchRow label={t(`${S}switch_label`)} checked={enabled} disabled={writing} onChange={(on) => void flip(on)} />;
  if (!enabled) return <ModuleOffer title={t(`${S}offer_title`)} points={['offer_book', 'offer_resources', 'offer_floor', 'offer_never_blocks'].map((key) => t(`${S}${key}`))}>{switchRow}</ModuleOffer>;

  const setSettings = (next: Partial<BookSettings>) => setLoaded({ ...loaded, settings: { ...settings, ...next } });
  const tapKind = async (kind: Kind) => {
    const next = nextKinds(settings.kinds, kind);
    if (next === settings.kinds) return;
    if (await write(() => writeBook(KEYS.kinds, [...next]))) setSettings({ kinds: next });
    else reread();
  };
  const saveMinutes = (key: typeof KEYS.duration | typeof KEYS.slot, field: 'durationMin' | 'slotMin') => async (value: number) => {
    const done = await write(() => writeBook(key, value));
    if (done) setSettings({ [field]: value });
    return done;
  };
  const flipDeposits = async (on: boolean) => {
    if (await write(() => writeBook(KEYS.deposits, on))) setSettings({ deposits: on });
  };

  return (
    <section className="settings-block">
      <h2 className="settings-block__title">{t(`${S}section_title`)}</h2>
      <p className="settings-row__hint">{t(`${S}on_hint`)}</p>
      {switchRow}
      <div className="settings-row" role="group" aria-label={t(`${S}kinds_label`)}>
        <span className="settings-row__label">{t(`${S}kinds_label`)}</span>
        <div className="book-kinds">
          {(['table', 'staff'] as const).map((kind) => (
            <button key={kind} type="button" className="till-button till-button--outline" aria-pressed={settings.kinds.includes(kind)} disabled={writing} onClick={() => void tapKind(kind)}>
              {t(`${S}kind_${kind}`)}
            </button>
          ))}
        </div>
        <p className="settings-row__hint">{t(`${S}kinds_hint`)}</p>
        {settings.kinds.length === 1 ? <p className="settings-row__hint">{t(`${S}kinds_min`)}</p> : null}
      </div>
      <MinutesField label={t(`${S}duration_label`)} hint={t(`${S}duration_hint`)} saved={settings.durationMin} disabled={writing} onSave={saveMinutes(KEYS.duration, 'durationMin')} />
      <MinutesField label={t(`${S}slot_label`)} hint={t(`${S}slot_hint`)} saved={settings.slotMin} disabled={writing} onSave={saveMinutes(KEYS.slot, 'slotMin')} />
      <SwitchRow label={t(`${S}deposits_label`)} hint={t(`${S}deposits_hint`)} checked={settings.deposits} disabled={writing} onChange={(on) => void flipDeposits(on)} />
      <p className="settings-row__hint">{t(`${S}off_keeps`)}</p>
    </section>
  );
}
