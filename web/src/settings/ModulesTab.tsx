// "Modules": one switch for each optional feature of the venue, with a rail to filter by state and
// category and a search over what each module does. A switch takes effect at once, as the person
// signed in, and the states are read again after it and after every settings change.
import { memo, useEffect, useRef, useState, type ReactElement } from 'react';

import { readTerminalAccount } from '../tax-documents/terminal';

import { useT } from '../i18n/react';
import { useLoader } from '../loader';
import { commandFailureText, errorText, logger } from '../logger';
import { LoadFailedNotice } from '../notices';
import { onEvent, readSettingOrNull, readSettings } from '../platform/client';
import { writeSetting, writeSettingEntries } from '../platform/settings';
import { settingsActor } from '../staff/settings-actor';
import { product } from '../skin/product';
import {
  filteredGroups, flagOf, heldByPlace, heldReason, listedModules, moduleStates, noticeKey, notConfiguredKey, railCounts, searchedKeys, SETTING_READS,
  switchDisabled, switchPlan, venuePlace, type Category, type Filter, type Held, type ModuleContext, type ModuleRow, type Setup, type Show,
} from './modules';
import { isUsable, secretKeyOf } from '../mail/drain';
import { commands } from '../generated/bindings';
import type { LanStatus, SettingsRead } from '../generated/records';

type Loaded = { states: Record<string, boolean | null>; country: string | null; currency: string | null; setup: Setup; lan: LanStatus | null; languages: string[] };
/** One layer of a card's stacked line: laid out always, shown and reachable only when `shown`. */
function layer(shown: boolean, content: ReactElement) {
  return shown ? <div className="modules-card__layer">{content}</div> : <div className="modules-card__layer" aria-hidden="true" {...{ inert: '' }}>{content}</div>;
}

type Outcome = { id: string; kind: 'on' | 'failed' | 'page' };

/** Whether e-mail has a complete sending transport; left out (no warning) when that could not be read. */
async function emailConfigured(): Promise<boolean | undefined> {
  const transport = await readSettingOrNull('email.transport').catch(() => undefined);
  if (transport === undefined) return undefined;
  const stored = transport ? await commands.secretIsSet({ key: secretKeyOf(transport.kind) }) : null;
  if (stored?.status === 'error') return undefined;
  return transport !== null && isUsable(transport, stored?.data === true);
}

/** Whether any active device with the role agent is registered; left out when the list failed. */
async function agentPaired(): Promise<boolean | undefined> {
  const devices = await commands.listDevices().catch(() => null);
  return devices?.status === 'ok' ? devices.data.some((d) => d.role === 'agent' && d.active) : undefined;
}

// Every read at once; a failed one leaves its modules unknown, so each is held rather than guessed.
async function readTab(): Promise<Loaded> {
  const [settings, lan, emailSender, paired, revenueAccount] = await Promise.all([
    readSettings(SETTING_READS).catch((): SettingsRead | null => null),
    commands.lanSettings().then((r) => (r.status === 'ok' ? r.data : null), () => null),
    emailConfigured(), agentPaired(),
    readTerminalAccount().then((held) => held.complete, () => undefined),
  ]);
  const setup: Setup = {};
  if (revenueAccount !== undefined) setup.revenueAccount = revenueAccount;
  if (emailSender !== undefined) setup.emailSender = emailSender;
  if (paired !== undefined) setup.agentPaired = paired;
  return { states: moduleStates({ settings, lan }), ...venuePlace(settings), setup, lan, languages: settings?.['catalog.languages'] ?? [] };
}

// The reads started by the tap that opens the tab. The frame waits for them (a short while at most)
// before it changes page, so the tab mounts with its cards in the frame of the page change instead
// of as an empty panel filled a frame later. A mount takes them only while they are fresh, and only
// once: never a copy from an earlier visit, nor the states from before a switch.
const WARM_MS = 2000;
let warm: { at: number; reads: Promise<Loaded>; data?: Loaded } | null = null;

/** Starts the tab's reads ahead of its mount; answers when they are in. */
export function warmModulesTab(): Promise<unknown> {
  const reads = readTab();
  const started: NonNullable<typeof warm> = { at: performance.now(), reads };
  reads.then((data) => { started.data = data; }, () => undefined);
  warm = started;
  return reads;
}

function takeWarm(): NonNullable<typeof warm> | null {
  const taken = warm;
  warm = null;
  return taken && performance.now() - taken.at < WARM_MS ? taken : null;
}

function takeReads(): Promise<Loaded> {
  return takeWarm()?.reads ?? readTab();
}

/** The warm reads' answer when it is already in, taken for the mount's first render. */
function takeWarmAnswer(): Loaded | undefined {
  if (warm?.data === undefined) return undefined;
  return takeWarm()?.data;
}

async function runSwitch(row: ModuleRow, on: boolean, loaded: Loaded): Promise<void> {
  const plan = switchPlan(row, on, loaded.languages);
  const actorStaffId = settingsActor();
  // The device server's and the assistant's commands act only as someone signed in.
  const signedIn = actorStaffId ?? '';
  const checked = async (answer: Promise<{ status: 'ok' } | { status: 'error'; error: unknown }>) => {
    const result = await answer;
    if (result.status === 'error') throw new Error(commandFailureText(result.error));
  };
  if (plan.kind === 'write') await writeSetting(actorStaffId, plan.key, plan.on);
  else if (plan.kind === 'languages') await writeSettingEntries(actorStaffId, [['catalog.languages', plan.keep]]);
  else if (plan.kind === 'agent') await checked(commands.setAgentEnabled({ enabled: plan.enabled, actorStaffId: signedIn }));
  else if (plan.kind === 'lan') {
    if (!loaded.lan) throw new Error('the device server could not be read');
    await checked(commands.setLanSettings({ enabled: plan.enabled, advertise: loaded.lan.advertise, port: loaded.lan.port, actorStaffId: signedIn }));
  }
}

type Props = { pages: ReadonlySet<string>; onOpen?: (tab: string) => void };

// Drawn again only when its own state or the pages change: the frame re-renders around it as its
// own reads land (the managed flag), and a new `onOpen` each time is only ever called, never drawn.
export const ModulesTab = memo(Modules, (was, is) => was.pages === is.pages);

function Modules({ pages, onOpen }: Props) {
  const { t } = useT();
  const opener = useRef(onOpen);
  opener.current = onOpen;
  const [switching, setSwitching] = useState<string | null>(null);
  const [outcome, setOutcome] = useState<Outcome | null>(null);
  const [opened, setOpened] = useState<ReadonlySet<string>>(new Set());
  const [filter, setFilter] = useState<Filter>({ show: 'all', category: null, query: '' });
  // The last good read stays shown while a new one runs or after one fails.
  const [answered] = useState(takeWarmAnswer);
  const read = useLoader(takeReads, 'module switches', [], answered);
  const saved = read.data ?? null;
  useEffect(() => onEvent('config.updated', () => read.reload(), () => read.reload()), [read.reload]);
  if (read.status === 'failed' && saved === null) {
    return <LoadFailedNotice title={t('corvanto.settings_page.read_failed')} detail={read.error} onRetry={read.reload} />;
  }
  if (!saved) return null;
  const open = (tab: string) => opener.current?.(tab);
  const flip = async (row: ModuleRow, on: boolean) => {
    const plan = switchPlan(row, on, saved.languages);
    if (plan.kind === 'open') {
      setOutcome({ id: row.id, kind: 'page' });
      open(plan.page);
      return;
    }
    setSwitching(row.id);
    setOutcome(null);
    try {
      await runSwitch(row, on, saved);
      if (on) setOutcome({ id: row.id, kind: 'on' });
    } catch (failure) {
      void logger.error(`could not switch module ${row.id}: ${errorText(failure)}`).catch(() => undefined);
      setOutcome({ id: row.id, kind: 'failed' });
    } finally {
      setSwitching(null);
      read.reload();
    }
  };
  const context: ModuleContext = { states: saved.states, country: saved.country, currency: saved.currency, pages };
  const listed = listedModules(context);
  const counts = railCounts(listed, saved.states, saved.country);
  const searched = (m: ModuleRow) => searchedKeys(m).map((key) => t(key)).join(' ');
  const groups = filteredGroups(listed, filter, saved.states, saved.country, searched);
  const heldText = (held: Held) => t(held.key, held.values);
  const toggle = (id: string) => setOpened((was) => {
    const next = new Set(was);
    if (!next.delete(id)) next.add(id);
    return next;
  });
  const shows: [Show, number][] = [['all', counts.all], ['on', counts.on], ['off', counts.off]];
  const categories: [Category | null, number][] = [[null, counts.all], ...counts.categories];
  const rail = (
    <nav className="modules-rail" aria-label={t('corvanto.settings_nav.modules')}>
      <fieldset className="modules-rail__group">
        <legend>{t('corvanto.modules.show')}</legend>
        {shows.map(([show, n]) => (
          <button key={show} type="button" aria-pressed={filter.show === show} className={filter.show === show ? 'modules-rail__item is-open' : 'modules-rail__item'}
            onClick={() => setFilter({ ...filter, show })}>
            <span>{t(`corvanto.modules.show_${show}`)}</span> <span className="modules-rail__count">{n}</span>
          </button>
        ))}
      </fieldset>
      <fieldset className="modules-rail__group">
        <legend>{t('corvanto.modules.categories')}</legend>
        {categories.map(([category, n]) => (
          <button key={category ?? 'all'} type="button" aria-pressed={filter.category === category}
            className={filter.category === category ? 'modules-rail__item is-open' : 'modules-rail__item'} onClick={() => setFilter({ ...filter, category })}>
            <span>{category === null ? t('corvanto.modules.everything') : t(`corvanto.modules.category_${category}`)}</span> <span className="modules-rail__count">{n}</span>
          </button>
        ))}
      </fieldset>
    </nav>
  );
  const card = (m: ModuleRow) => {
    const state = saved.states[m.id] ?? null;
    const held = heldReason(m, context);
    const warning = notConfiguredKey(m, state, saved.setup);
    const notice = noticeKey(m, saved.country);
    const isOpen = opened.has(m.id);
    const name = t(`corvanto.modules.${m.id}`);
    const said = outcome?.id === m.id ? outcome.kind : null;
    return (
      <article key={m.id} className="modules-card" aria-label={name}>
        <div className="modules-card__head">
          <label className="settings-switch">
            <input type="checkbox" role="switch" checked={state === true} disabled={switching !== null || switchDisabled(m, context)} onChange={(event) => void flip(m, event.target.checked)} />
            <span>{name}</span>
          </label>
          {m.countries ? <span className="modules-card__countries">{m.countries.map((c) => `${flagOf(c)} ${c}`).join(' ')}</span> : null}
          {warning ? <span className="settings-badge settings-badge--warn" role="status">{t(warning)}</span> : null}
          <button type="button" className="button-outline modules-card__more" aria-expanded={isOpen} onClick={() => toggle(m.id)}>
            {t(isOpen ? 'corvanto.modules.less' : 'corvanto.modules.more', { name })}
          </button>
        </div>
        {/* What the module does, and in its place what the last switch did: every layer is laid
            out, only one shows, so the card keeps its height and no switch below it moves. */}
        <div className="modules-card__said">
          {layer(said === null && switching !== m.id, <p className="settings-row__hint">{t(`corvanto.modules.${m.id}_description`)}</p>)}
          {layer(switching === m.id, <p className="settings-row__hint" role="status">{t('corvanto.modules.switching')}</p>)}
          {layer(said === 'failed' && switching !== m.id, <p className="settings-row__hint modules-card__failed" role="alert">{t('corvanto.modules.switch_failed')}</p>)}
          {layer(said === 'page' && switching !== m.id, <p className="settings-row__hint" role="status">{t('corvanto.modules.languages_on_page')}</p>)}
          {layer(
            said === 'on' && switching !== m.id,
            <p className="settings-row__hint" role="status">
              {t('corvanto.modules.switched_on')}{' '}
              <button type="button" className="button-outline" onClick={() => open(m.pages[0] ?? '')}>{t('corvanto.modules.open_settings')}</button>
            </p>,
          )}
        </div>
        {held ? <p className="settings-row__hint modules-card__held">{heldText(held)}</p> : null}
        {isOpen ? (
          <div className="modules-card__body">
            <h4>{t('corvanto.modules.adds_title')}</h4>
            <p>{t(`corvanto.modules.${m.id}_adds`)}</p>
            {m.id === 'inventory' && state !== true ? <p>{t('corvanto.modules.inventory_sales_note')}</p> : null}
            {m.needs && state !== true ? <><h4>{t('corvanto.modules.needs_title')}</h4><p>{t(`corvanto.modules.${m.id}_needs`)}</p></> : null}
            {state === true ? <><h4>{t('corvanto.modules.off_title')}</h4><p>{t(`corvanto.modules.${m.id}_off`)}</p></> : null}
            {held?.more ? <p>{t(held.more)}</p> : null}
            {m.countries ? <p>{t('corvanto.modules.available_in')} {m.countries.map((c) => `${flagOf(c)} ${c}`).join(', ')}</p> : null}
            {notice ? <p className="modules-card__notice" role="note">{t(notice)}</p> : null}
            {heldByPlace(held) ? <button type="button" className="button-outline" onClick={() => open('identity')}>{t('corvanto.modules.open_business')}</button> : null}
            {state === true ? <button type="button" className="button-outline" onClick={() => open(m.pages[0] ?? '')}>{t('corvanto.modules.open_settings')}</button> : null}
          </div>
        ) : null}
      </article>
    );
  };
  return (
    <div className="settings-stack">
      <p>{t('corvanto.modules.intro')}</p>
      <div className="modules-layout">
        {rail}
        <div className="modules-list">
          <input type="search" className="modules-search" aria-label={t('corvanto.modules.search')} placeholder={t('corvanto.modules.search')}
            value={filter.query} onChange={(event) => setFilter({ ...filter, query: event.target.value })} />
          {groups.length === 0 ? <p className="settings-row__hint" role="status">{t('corvanto.modules.no_match')}</p> : null}
          {groups.map((g) => (
            <section key={g.category} className="settings-block" aria-label={t(`corvanto.modules.category_${g.category}`)}>
              <h3 className="settings-block__title">
                {g.category === 'country' && saved.country ? `${flagOf(saved.country)} ` : ''}{t(`corvanto.modules.category_${g.category}`)}
              </h3>
              <p className="settings-row__hint">
                {g.category === 'country' && !saved.country ? t('corvanto.modules.category_country_unset') : t(`corvanto.modules.category_${g.category}_hint`)}
              </p>
              {g.modules.map(card)}
            </section>
          ))}
        </div>
      </div>
      <p className="settings-row__hint">{t('corvanto.modules.only_switches')}</p>
      <p className="settings-row__hint">{t('corvanto.modules.ships_inside', { product: product.shortName })}</p>
    </div>
  );
}
