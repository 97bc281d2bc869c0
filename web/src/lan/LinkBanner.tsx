// What a replica's screens say about the link to the master: a thin band while it connects, a red
// band once the master is lost, and a full-window screen when the link cannot come back by itself.
import { useEffect, useReducer, useState, type ReactNode } from 'react';

import { listen } from '../events';
import { formatMoney } from '../format/money';
import { commands } from '../generated/bindings';
import { useT } from '../i18n/react';
import { ConnectionDialog } from '../connection/ConnectionDialog';
import { ResetButton } from '../connection/ResetDialog';
import { AGE_BASE, ageKey, band, initialLink, step, type LinkState } from './link';
import { isObject } from '../platform/guards';
import { UpdatePanel } from '../update/UpdatePanel';
import { isolateLtr } from '../i18n/i18n';

type AgeKeys = { exact: string; atLeast: string };

/** The link to the master as the status words tell it, kept current. */
export function useLink(): LinkState {
  const [state, dispatch] = useReducer((s: LinkState, word: string | null) => step(s, word, Date.now()), initialLink);
  useEffect(() => {
    let live = true;
    commands.lanStatus().then(
      (word) => live && dispatch(typeof word === 'string' ? word : null),
      () => undefined,
    );
    const stop = listen('corvanto://status', (word) => dispatch(typeof word === 'string' ? word : null));
    return () => {
      live = false;
      stop();
    };
  }, []);
  // While lost, once a second, so the minutes advance.
  const [, tick] = useState(0);
  useEffect(() => {
    if (!state.lost) return;
    const timer = setInterval(() => tick((n) => n + 1), 1000);
    return () => clearInterval(timer);
  }, [state.lost]);
  return state;
}

function FullWindow({ title, body, children }: { title: string; body: string; children?: ReactNode }) {
  return (
    <div className="lan-screen" role="alertdialog" aria-label={title}>
      <div className="lan-screen__card">
        <h2>{title}</h2>
        <p>{body}</p>
      </div>
      {children}
    </div>
  );
}

type HeldOrder = {
  localOrderId: string;
  tableId?: string | null;
  tabName?: string | null;
  items: { qty: number; name: string; lineTotalMinor: number; refusal?: unknown }[];
};


// The offline orders' record is not described yet: read what this screen needs, defensively.
function heldOrders(list: unknown): HeldOrder[] {
  if (!Array.isArray(list)) return [];
  return list.flatMap((entry: unknown): HeldOrder[] => {
    if (!isObject(entry) || entry.status === 'replayed' || typeof entry.localOrderId !== 'string') return [];
    const items = Array.isArray(entry.items) ? entry.items.filter(isObject) : [];
    return [
      {
        localOrderId: entry.localOrderId,
        tableId: typeof entry.tableId === 'string' ? entry.tableId : null,
        tabName: typeof entry.tabName === 'string' ? entry.tabName : null,
        items: items.map((item) => ({
          qty: typeof item.qty === 'number' ? item.qty : 0,
          name: typeof item.name === 'string' ? item.name : '',
          lineTotalMinor: typeof item.lineTotalMinor === 'number' ? item.lineTotalMinor : 0,
          refusal: item.refusal,
        })),
      },
    ];
  });
}

function masterInfo(answer: unknown): MasterInfo {
  if (!isObject(answer)) return null;
  return {
    version: typeof answer.version === 'string' ? answer.version : null,
    olderThanThis: answer.olderThanThis === true,
    commands: Array.isArray(answer.commands) ? answer.commands.filter((c): c is string => typeof c === 'string') : [],
  };
}

function Revoked() {
  const { t } = useT();
  const [held, setHeld] = useState<HeldOrder[] | 'reading' | 'unreadable'>('reading');
  useEffect(() => {
    let live = true;
    commands.listOfflineOrders().then(
      (result) => {
        if (!live) return;
        if (result.status === 'error') return setHeld('unreadable');
        const pending = heldOrders(result.data);
        setHeld(pending);
        // Nothing would be lost: reset at once; a failure leaves the screen and its button.
        if (pending.length === 0) void commands.resetDevice();
      },
      () => live && setHeld('unreadable'),
    );
    return () => {
      live = false;
    };
  }, []);
  const orders = Array.isArray(held) ? held : [];
  const body =
    held === 'unreadable'
      ? t('corvanto.lan.revoked_held_unknown')
      : orders.length > 0
        ? t('corvanto.lan.revoked_held', { count: orders.length })
        : t('corvanto.lan.revoked_body');
  return (
    <FullWindow title={t('corvanto.lan.revoked_title')} body={body}>
      {orders.length > 0 ? (
        <ul className="lan-screen__held">
          {orders.map((order) => (
            <li key={order.localOrderId}>
              <strong>
                {order.tableId ? t('corvanto.table', { id: order.tableId }) : order.tabName || t('corvanto.lan.revoked_held_untitled')}
              </strong>{' '}
              <span>{formatMoney(order.items.filter((i) => !i.refusal).reduce((sum, i) => sum + i.lineTotalMinor, 0))}</span>
              <p>{order.items.map((i) => `${i.qty}× ${i.name}`).join(', ')}</p>
            </li>
          ))}
        </ul>
      ) : null}
      <p>{orders.length > 0 ? t('corvanto.lan.revoked_held_hint', { count: orders.length }) : t('corvanto.lan.revoked_manual_hint')}</p>
      <ResetButton ungated heldOrders={orders.length} />
    </FullWindow>
  );
}

export function LanLinkBanner({ lostAgeKeys, inspectable = true }: { lostAgeKeys?: AgeKeys; inspectable?: boolean }) {
  const state = useLink();
  // The dialog outlives the band: opened while lost, it stays open once the link is back.
  const [inspecting, setInspecting] = useState<{ note: string | null } | null>(null);
  return (
    <>
      <LinkBand state={state} lostAgeKeys={lostAgeKeys} inspectable={inspectable} onInspect={(note) => setInspecting({ note })} />
      {inspecting ? <ConnectionDialog note={inspecting.note} onClose={() => setInspecting(null)} /> : null}
    </>
  );
}

function LinkBand({ state, lostAgeKeys, inspectable, onInspect }: { state: LinkState; lostAgeKeys?: AgeKeys; inspectable: boolean; onInspect: (note: string | null) => void }) {
  const { t } = useT();
  switch (state.status) {
    case null:
    case 'live':
    case 'unconfigured':
      return null;
    case 'revoked':
      return <Revoked />;
    case 'identity_mismatch':
    case 'unknown_to_master':
      return (
        <FullWindow title={t(`corvanto.lan.${state.status}_title`)} body={t(`corvanto.lan.${state.status}_body`)}>
          <p>{t(`corvanto.lan.${state.status}_hint`)}</p>
          <ResetButton ungated />
        </FullWindow>
      );
    case 'version_unsupported':
      return (
        <FullWindow title={t('corvanto.lan.update_required')} body={t('corvanto.lan.update_required_body')}>
          <UpdatePanel forced />
        </FullWindow>
      );
  }
  const shown = band(state, Date.now());
  if (shown.kind === 'none') return null;
  if (shown.kind === 'connecting') {
    return (
      <div className="lan-band lan-band--connecting" role="status">
        {t('corvanto.lan.connecting')}
      </div>
    );
  }
  const age = shown.minutes === null ? null : (() => {
    const { key, values } = ageKey(shown.minutes, AGE_BASE);
    return t(key, values);
  })();
  const text =
    age === null
      ? t('corvanto.lan.lost_searching')
      : t(shown.atLeast ? 'corvanto.lan.lost_searching_for_at_least' : 'corvanto.lan.lost_searching_for', { age });
  const note = lostAgeKeys && age !== null ? t(shown.atLeast ? lostAgeKeys.atLeast : lostAgeKeys.exact, { age }) : null;
  const content = (
    <>
      <span className="lan-band__spinner" aria-hidden="true" />
      <span>{text}</span>
    </>
  );
  if (!inspectable) {
    return (
      <div className="lan-band lan-band--lost" role="alert">
        {content}
      </div>
    );
  }
  return (
    <button type="button" className="lan-band lan-band--lost lan-band--inspectable" onClick={() => onInspect(note)}>
      {content}
    </button>
  );
}

type MasterInfo = { version: string | null; olderThanThis: boolean; commands: string[] } | null;

export function MasterOutdatedBand() {
  const { t } = useT();
  const [info, setInfo] = useState<MasterInfo>(null);
  useEffect(() => {
    let live = true;
    const read = () =>
      commands.lanMaster().then(
        (answer) => live && setInfo(masterInfo(answer)),
        () => undefined,
      );
    void read();
    const stop = listen('corvanto://status', () => void read());
    return () => {
      live = false;
      stop();
    };
  }, []);
  if (!info?.olderThanThis) return null;
  return (
    <div className="lan-outdated" role="status">
      {info.version ? t('corvanto.lan.master_outdated', { version: isolateLtr(info.version) }) : t('corvanto.lan.master_outdated_unknown')}
    </div>
  );
}
