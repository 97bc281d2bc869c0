// The kiosk skins: a designer's package loaded, checked (every reason it is refused shown at
// once) and installed; the installed skins worn or deleted; the back office's skin shown read-only
// while it chooses; and the schedule of skins worn by the calendar and the clock.
import { useCallback, useEffect, useState } from 'react';

import { i18next } from '../../i18n/i18n';
import { useT } from '../../i18n/react';
import { kioskLanguageName } from '../languages';
import { builtInKioskSkin, scriptForLanguage } from '../look';
import { openKioskPreview } from '../preview';
import { installKioskSkin, kioskSkinThumbnail, listInstalledSkins, loadKioskSkinFiles, readActiveSkinHash, removeKioskSkin, wearKioskSkin, type InstalledKioskSkin } from '../skins/installed';
import { kioskSkinRefusalKey, kioskSkinWarningKey, type SkinMessage } from '../skins/messages';
import { runFloorCheck } from '../skins/floor';
import { packageLook, probeVideo, readKioskSkinPackage } from '../skins/package';
import {
  nextSkinChange, parseKioskSkinSchedule, pickScheduledSkin, ruleIsBroken, saveKioskSkinSchedule, skinScheduleMoment, type KioskSkinRule, type ScheduleMoment,
} from '../skins/schedule';
import { readServedSkinState, type ServedKioskSkinState } from '../skins/served';
import { onEvent } from '../../platform/client';
import { readSkinSetting } from '../skins/skin-settings';
import { staffState } from '../../staff/state';
import { Choice, FieldRow } from '../../ui/settings-rows';

const K = 'corvanto.kiosk_skin.';

type Loaded = { list: InstalledKioskSkin[]; worn: string | null; served: ServedKioskSkinState | null; rules: KioskSkinRule[]; moment: ScheduleMoment | null; thumbnails: Map<string, string> };

async function load(): Promise<Loaded> {
  const [list, worn, served, rules, moment] = await Promise.all([
    listInstalledSkins(),
    readSkinSetting('kiosk.skin').then(readActiveSkinHash),
    readServedSkinState(),
    readSkinSetting('kiosk.skinSchedule').then(parseKioskSkinSchedule),
    skinScheduleMoment(),
  ]);
  const thumbnails = new Map<string, string>();
  for (const skin of list) {
    const uri = await kioskSkinThumbnail(skin);
    if (uri) thumbnails.set(skin.hash, uri);
  }
  return { list, worn, served, rules, moment, thumbnails };
}

// Monday is 0, as the schedule counts; 1 January 2024 was a Monday.
const weekdayName = (day: number) => new Intl.DateTimeFormat(i18next.language, { weekday: 'short', timeZone: 'UTC' }).format(new Date(Date.UTC(2024, 0, 1 + day, 12)));

const hhmm = (minute: number) => `${String(Math.floor(minute / 60)).padStart(2, '0')}:${String(minute % 60).padStart(2, '0')}`;
const minuteOf = (text: string) => {
  const m = /^(\d{2}):(\d{2})$/.exec(text);
  return m ? Number(m[1]) * 60 + Number(m[2]) : null;
};

export function KioskSkinsCard({ languages }: { languages: readonly string[] }) {
  const { t } = useT();
  const [loaded, setLoaded] = useState<Loaded | null>(null);
  const [busy, setBusy] = useState(false);
  const [messages, setMessages] = useState<{ tone: 'error' | 'note'; items: SkinMessage[] } | null>(null);
  const [viewing, setViewing] = useState<string | null>(null);
  const refresh = useCallback(() => void load().then(setLoaded, () => undefined), []);
  // The served sync or another window may change the skins while the tab is open.
  useEffect(() => {
    refresh();
    return onEvent('config.updated', refresh, refresh);
  }, [refresh]);

  const say = (m: SkinMessage) => t(m.key, m.vars);
  const plain = (key: string): SkinMessage => ({ key: K + key, vars: {} });

  const loadFile = async (file: File) => {
    setBusy(true);
    setMessages(null);
    try {
      const bytes = new Uint8Array(await file.arrayBuffer());
      const read = await readKioskSkinPackage(bytes, builtInKioskSkin, probeVideo);
      if (!read.ok) {
        setMessages({ tone: 'error', items: read.refusals.map(kioskSkinRefusalKey) });
        return;
      }
      // Worn on the real screen parts, off screen, before any guest sees it.
      const floor = await runFloorCheck(packageLook(read));
      if (floor.length) {
        setMessages({ tone: 'error', items: floor.map(kioskSkinRefusalKey) });
        return;
      }
      const installed = await installKioskSkin(read, bytes, staffState.get().staff?.id ?? null);
      if (!installed.ok) {
        setMessages({ tone: 'error', items: [plain('save_failed')] });
        return;
      }
      setMessages({ tone: 'note', items: [plain('installed'), ...read.warnings.map(kioskSkinWarningKey)] });
      refresh();
    } finally {
      setBusy(false);
    }
  };

  const wear = async (hash: string | null) => {
    const done = await wearKioskSkin(hash);
    setMessages(done.ok ? null : { tone: 'error', items: [plain('save_failed')] });
    refresh();
  };
  const remove = async (hash: string) => {
    const done = await removeKioskSkin(hash);
    setMessages(done.ok ? null : { tone: 'error', items: [plain(done.reason === 'worn' ? 'worn_cannot_delete' : 'save_failed')] });
    refresh();
  };

  if (!loaded) return null;
  const served = loaded.served;
  const rows = [{ hash: null, name: builtInKioskSkin.name, detail: t(`${K}built_in`) }, ...loaded.list.map((s) => ({ hash: s.hash, name: s.skin.name, detail: [s.skin.version, s.skin.author].filter(Boolean).join(' · ') }))];
  return (
    <section className="settings-block" aria-label={t(`${K}title`)}>
      <h3 className="settings-block__title">{t(`${K}title`)}</h3>
      {served ? (
        <div role="status">
          <p className="settings-row__hint">{t(`${K}served_note`)}</p>
          {served.state === 'refused' ? (
            <ul className="settings-error">{served.refusals.map((r, i) => <li key={i}>{say(kioskSkinRefusalKey(r))}</li>)}</ul>
          ) : null}
        </div>
      ) : (
        <div className="settings-row" data-settings-field="">
          <label className="settings-row__label" htmlFor="kiosk-skin-file">{t(`${K}load_label`)}</label>
          <div className="settings-row__control">
            <input id="kiosk-skin-file" type="file" accept=".corvantokiosk" disabled={busy} onChange={(e) => {
              const file = e.target.files?.[0];
              e.target.value = '';
              if (file) void loadFile(file);
            }} />
          </div>
        </div>
      )}
      {busy ? <p role="status">{t(`${K}checking`)}</p> : null}
      {messages ? (
        <ul className={messages.tone === 'error' ? 'settings-error' : 'settings-row__hint'} role={messages.tone === 'error' ? 'alert' : 'status'} aria-label={t(`${K}check_result`)}>
          {messages.items.map((m, i) => <li key={i}>{say(m)}</li>)}
        </ul>
      ) : null}
      <ul className="kiosk-skin-list" aria-label={t(`${K}installed_list`)}>
        {rows.map((row) => {
          const worn = row.hash === loaded.worn;
          return (
            <li key={row.hash ?? 'built-in'} className="settings-row">
              <span className="settings-row__label">
                {row.hash && loaded.thumbnails.get(row.hash) ? <img src={loaded.thumbnails.get(row.hash)} alt="" width={48} height={48} style={{ objectFit: 'cover', verticalAlign: 'middle', marginInlineEnd: '0.5rem' }} /> : null}
                {row.name}
                {row.detail ? <span className="settings-row__hint"> {row.detail}</span> : null}
                {worn ? <strong> · {t(`${K}worn`)}</strong> : null}
              </span>
              <div className="settings-row__control settings-actions">
                {!worn && !served ? (
                  <button type="button" className="till-button till-button--outline" onClick={() => void wear(row.hash)} aria-label={t(`${K}wear_named`, { name: row.name })}>{t(`${K}wear`)}</button>
                ) : null}
                {row.hash !== null && (loaded.list.find((s) => s.hash === row.hash)?.skin.screensaver?.items.length ?? 0) > 0 ? (
                  <button type="button" className="till-button till-button--outline" aria-expanded={viewing === row.hash} onClick={() => setViewing(viewing === row.hash ? null : row.hash)} aria-label={t(`${K}media_named`, { name: row.name })}>{t(`${K}media`)}</button>
                ) : null}
                {row.hash !== null && !served ? (
                  <button type="button" className="till-button till-button--outline" onClick={() => void remove(row.hash!)} aria-label={t(`${K}delete_named`, { name: row.name })}>{t(`${K}delete`)}</button>
                ) : null}
              </div>
              {viewing !== null && viewing === row.hash ? <ScreensaverMedia installed={loaded.list.find((s) => s.hash === row.hash)!} /> : null}
            </li>
          );
        })}
      </ul>
      <TypefacesByLanguage skin={loaded.list.find((s) => s.hash === loaded.worn)?.skin ?? builtInKioskSkin} languages={languages} />
      {served ? null : <KioskSkinSchedule loaded={loaded} onSaved={refresh} />}
    </section>
  );
}

/** Which typeface each catalog language is written in with the everyday skin: its script's font, else its body font, else the built-in typefaces. */
// A skin's screensaver as the kiosk plays it: each picture with its time on screen, each film
// playable here, read from this device's image cache and film store.
function ScreensaverMedia({ installed }: { installed: InstalledKioskSkin }) {
  const { t } = useT();
  const [files, setFiles] = useState<Record<string, string> | null | undefined>(undefined);
  useEffect(() => {
    let live = true;
    void loadKioskSkinFiles(installed).then((read) => live && setFiles(read), () => live && setFiles(null));
    return () => {
      live = false;
    };
  }, [installed]);
  const items = installed.skin.screensaver?.items ?? [];
  const label = t(`${K}media_named`, { name: installed.skin.name });
  if (files === undefined) return <p role="status" className="kiosk-skin-media">{t(`${K}media_loading`)}</p>;
  if (files === null) return <p role="alert" className="kiosk-skin-media">{t(`${K}media_unavailable`)}</p>;
  return (
    <ol className="kiosk-skin-media" aria-label={label}>
      {items.map((item, i) =>
        item.kind === 'image' ? (
          <li key={i}>
            <img src={files[item.image]} alt={item.image} />
            <span className="settings-row__hint">{t(`${K}media_picture`, { seconds: item.seconds })}</span>
          </li>
        ) : (
          <li key={i}>
            <video controls muted playsInline preload="metadata" aria-label={item.video}>
              <source src={files[item.video]} />
              {item.videoAlt && files[item.videoAlt] ? <source src={files[item.videoAlt]} /> : null}
            </video>
            <span className="settings-row__hint">{t(`${K}media_film`)}</span>
          </li>
        ),
      )}
    </ol>
  );
}

function TypefacesByLanguage({ skin, languages }: { skin: InstalledKioskSkin['skin']; languages: readonly string[] }) {
  const { t } = useT();
  return (
    <ul className="settings-row__hint" aria-label={t(`${K}typefaces_title`)}>
      {languages.map((tag) => {
        const family = skin.fonts.scripts[scriptForLanguage(tag)]?.family ?? skin.fonts.body?.family ?? null;
        return <li key={tag}>{t(`${K}typeface_for`, { language: kioskLanguageName(tag), family: family ?? t(`${K}typeface_built_in`) })}</li>;
      })}
    </ul>
  );
}

let ruleIds = 0;
const newRuleId = () => `rule-${Date.now().toString(36)}-${++ruleIds}`;

function KioskSkinSchedule({ loaded, onSaved }: { loaded: Loaded; onSaved: () => void }) {
  const { t } = useT();
  const [rules, setRules] = useState<KioskSkinRule[]>(loaded.rules);
  const [state, setState] = useState<'idle' | 'saved' | 'failed'>('idle');
  const [tryDate, setTryDate] = useState(loaded.moment?.businessDate ?? '');
  const [tryTime, setTryTime] = useState(loaded.moment ? hhmm(loaded.moment.minute) : '12:00');
  const installed = loaded.list.map((s) => s.hash);
  const nameOf = (hash: string | null) => (hash === null ? builtInKioskSkin.name : (loaded.list.find((s) => s.hash === hash)?.skin.name ?? hash.slice(0, 8)));
  const change = (i: number, over: Partial<KioskSkinRule>) => setRules((all) => all.map((r, j) => (j === i ? { ...r, ...over } : r)));
  const skins = [{ value: '', label: builtInKioskSkin.name }, ...loaded.list.map((s) => ({ value: s.hash, label: s.skin.name }))];
  const save = async () => {
    const done = await saveKioskSkinSchedule(parseKioskSkinSchedule(rules));
    setState(done.ok ? 'saved' : 'failed');
    if (done.ok) onSaved();
  };
  const now = loaded.moment ? pickScheduledSkin(loaded.rules, loaded.worn, installed, loaded.moment) : null;
  const next = loaded.moment ? nextSkinChange(loaded.rules, loaded.worn, installed, loaded.moment) : null;
  return (
    <div aria-label={t(`${K}schedule_title`)} role="group">
      <h4 className="settings-block__title">{t(`${K}schedule_title`)}</h4>
      {now ? <p className="settings-row__hint">{t(`${K}worn_now`, { skin: nameOf(now.skin) })}</p> : null}
      {loaded.moment ? (
        <p className="settings-row__hint">{next ? t(`${K}next_change`, { skin: nameOf(next.skin), date: next.businessDate, time: hhmm(next.minute) }) : t(`${K}no_next_change`)}</p>
      ) : null}
      {rules.map((rule, i) => {
        const yearly = rule.from !== null && rule.from.length === 5;
        return (
          <fieldset key={rule.id} className="settings-block">
            <legend>{rule.name || t(`${K}rule_untitled`)}</legend>
            {ruleIsBroken(rule, installed) ? <p className="settings-error" role="note">{t(`${K}rule_broken`)}</p> : null}
            <FieldRow label={t(`${K}rule_name_label`)}>{(id) => <input id={id} type="text" maxLength={64} value={rule.name} onChange={(e) => change(i, { name: e.target.value })} />}</FieldRow>
            <FieldRow label={t(`${K}rule_skin_label`)}>
              {(id) => <Choice id={id} value={rule.skin ?? ''} options={rule.skin && !installed.includes(rule.skin) ? [...skins, { value: rule.skin, label: rule.skin.slice(0, 8) }] : skins} onChange={(v) => change(i, { skin: v === '' ? null : v })} />}
            </FieldRow>
            <FieldRow label={t(`${K}rule_every_year`)}>
              {(id) => <input id={id} type="checkbox" checked={yearly} onChange={(e) => change(i, e.target.checked ? { from: rule.from?.slice(5) ?? '12-20', to: rule.to?.slice(5) ?? '01-06' } : { from: null, to: null })} />}
            </FieldRow>
            {yearly ? (
              <>
                <FieldRow label={t(`${K}rule_from`)}>{(id) => <input id={id} type="text" inputMode="numeric" placeholder="MM-DD" maxLength={5} value={rule.from ?? ''} onChange={(e) => change(i, { from: e.target.value })} />}</FieldRow>
                <FieldRow label={t(`${K}rule_to`)}>{(id) => <input id={id} type="text" inputMode="numeric" placeholder="MM-DD" maxLength={5} value={rule.to ?? ''} onChange={(e) => change(i, { to: e.target.value })} />}</FieldRow>
              </>
            ) : null}
            <fieldset className="settings-actions">
              <legend>{t(`${K}rule_weekdays_label`)}</legend>
              {[0, 1, 2, 3, 4, 5, 6].map((day) => (
                <label key={day} className="settings-check">
                  <input type="checkbox" checked={rule.weekdays.includes(day)}
                    onChange={(e) => change(i, { weekdays: e.target.checked ? [...rule.weekdays, day].sort((a, b) => a - b) : rule.weekdays.filter((d) => d !== day) })} />
                  {weekdayName(day)}
                </label>
              ))}
            </fieldset>
            <FieldRow label={t(`${K}rule_hours_from`)}>
              {(id) => <input id={id} type="time" value={rule.hours ? hhmm(rule.hours.start) : ''} onChange={(e) => {
                const start = minuteOf(e.target.value);
                change(i, { hours: start === null ? null : { start, end: rule.hours?.end ?? (start + 60) % 1440 } });
              }} />}
            </FieldRow>
            <FieldRow label={t(`${K}rule_hours_to`)}>
              {(id) => <input id={id} type="time" value={rule.hours ? hhmm(rule.hours.end) : ''} disabled={!rule.hours} onChange={(e) => {
                const end = minuteOf(e.target.value);
                if (end !== null && rule.hours) change(i, { hours: { ...rule.hours, end } });
              }} />}
            </FieldRow>
            <button type="button" className="till-button till-button--outline" onClick={() => setRules((all) => all.filter((_, j) => j !== i))}>{t(`${K}rule_remove`)}</button>
          </fieldset>
        );
      })}
      <div className="settings-actions">
        {rules.length < 40 ? (
          <button type="button" className="till-button till-button--outline" onClick={() => setRules((all) => [...all, { id: newRuleId(), name: t(`${K}rule_untitled`), skin: null, from: null, to: null, weekdays: [], hours: null }])}>
            {t(`${K}rule_add`)}
          </button>
        ) : null}
        <button type="button" className="till-button till-button--primary" onClick={() => void save()}>{t(`${K}schedule_save`)}</button>
      </div>
      {state === 'saved' ? <p role="status">{t(`${K}schedule_saved`)}</p> : state === 'failed' ? <p className="settings-error" role="alert">{t(`${K}save_failed`)}</p> : null}
      <FieldRow label={t(`${K}try_moment_date`)}>{(id) => <input id={id} type="date" value={tryDate} onChange={(e) => setTryDate(e.target.value)} />}</FieldRow>
      <FieldRow label={t(`${K}try_moment_time`)}>{(id) => <input id={id} type="time" value={tryTime} onChange={(e) => setTryTime(e.target.value)} />}</FieldRow>
      <button type="button" className="till-button till-button--outline" disabled={!/^\d{4}-\d{2}-\d{2}$/.test(tryDate) || minuteOf(tryTime) === null}
        onClick={() => void openKioskPreview({ at: `${tryDate}T${tryTime}` }, t('corvanto.kiosk_preview.title')).catch(() => undefined)}>
        {t(`${K}try_moment`)}
      </button>
    </div>
  );
}
