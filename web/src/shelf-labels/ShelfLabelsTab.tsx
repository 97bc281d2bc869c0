// Settings → Shelf labels: the connection to the cloud label service (its password goes to the
// back end's secret store, never back to this page), the store lookup, the connection test and
// discovery; binding a label to an item with its layout; and the bound labels as the main
// terminal last published them, each with resend and "Find on shelf".
import { useCallback, useEffect, useMemo, useState } from 'react';

import { commands } from '../generated/bindings';
import type { ShelfLabelBinding, ShelfLabelConnectionDocInput, ShelfLabelStandingRow } from '../generated/records';
import { useT } from '../i18n/react';
import { brandItems, localised, readCatalog, type CatalogBrand } from '../order/catalog/catalog';
import { onAnyEvent, readSettings } from '../platform/client';
import { useCommandSubmit } from '../staff/commands';
import { useDeviceId } from '../platform/device';
import { isObject, member } from '../platform/guards';
import { readLabelConnectionsSetting, readLabelDesignsSetting, writeLabelConnectionsSetting } from '../platform/shelf-label-settings';
import { staffState } from '../staff/state';
import { FieldRow } from '../ui/settings-rows';
import { labelCodeOf, stateTextKey } from './codes';
import type { LabelDescription } from './driver';
import { readConnections, type Connection } from './loop';
import { CREDENTIAL_PREFIX, driverOf, labelsChanged, resend, venueBrands } from './program';
import { LOCATE_SECONDS } from './service';
import { CLOUD_TYPE } from './wire';
import './shelf-labels.css';

const S = 'corvanto.shelf_labels.';

/** Every brand's menu, read once for the tab's item choices and names. */
function useMenus(): CatalogBrand[] {
  const [menus, setMenus] = useState<CatalogBrand[]>([]);
  useEffect(() => {
    let live = true;
    void (async () => {
      const brands = venueBrands((await readSettings(['brands']).catch(() => ({ brands: [] }))).brands);
      const read: CatalogBrand[] = [];
      for (const brand of brands) {
        const answer = await commands.getCatalog({ brand }).catch(() => null);
        if (answer?.status === 'ok' && answer.data) read.push(...readCatalog(answer.data).filter((b) => !read.some((r) => r.brand === b.brand)));
      }
      if (live) setMenus(read);
    })();
    return () => {
      live = false;
    };
  }, []);
  return menus;
}
const actor = () => staffState.get().staff?.id ?? null;

type Form = { id: string; name: string; server: string; account: string; storeId: string; password: string };
const emptyForm = (): Form => ({ id: `esl-${Date.now().toString(36)}`, name: '', server: '', account: '', storeId: '', password: '' });
const formOf = (c: Connection): Form => ({
  id: c.id,
  name: c.name,
  server: String(c.settings.server ?? ''),
  account: String(c.settings.account ?? ''),
  storeId: String(c.settings.storeId ?? ''),
  password: '',
});

/** The layout id a binding is stored with: design, "@" turn, "~inv". */
export const layoutIdOf = (design: string, turn: string, inverted: boolean) =>
  `${design}${turn !== 'none' ? `@${turn}` : ''}${inverted ? '~inv' : ''}`;

const saveConnections = (list: ShelfLabelConnectionDocInput[]) => writeLabelConnectionsSetting(actor(), list);
const storedConnections = readLabelConnectionsSetting;

function ConnectionSection({ connections, onSaved }: { connections: Connection[]; onSaved: () => void }) {
  const { t } = useT();
  const [form, setForm] = useState<Form>(() => (connections[0] ? formOf(connections[0]) : emptyForm()));
  const [passwordSet, setPasswordSet] = useState<boolean | null>(null);
  const [note, setNote] = useState<string | null>(null);
  const [stores, setStores] = useState<{ id: string; name: string }[] | null>(null);
  const [found, setFound] = useState<LabelDescription[] | null>(null);
  const saved = connections.find((c) => c.id === form.id);
  useEffect(() => {
    void commands.secretIsSet({ key: CREDENTIAL_PREFIX + form.id }).then((r) => setPasswordSet(r.status === 'ok' ? r.data : null), () => setPasswordSet(null));
  }, [form.id, connections]);
  const field = (key: keyof Form) => (e: { target: { value: string } }) => setForm((f) => ({ ...f, [key]: e.target.value }));

  const save = async () => {
    setNote(null);
    if (form.server.trim() === '') return setNote(t(`${S}server_required`));
    const list = await storedConnections();
    const entry = { id: form.id, type: CLOUD_TYPE, name: form.name.trim() || form.id, settings: { server: form.server.trim(), account: form.account.trim(), storeId: form.storeId.trim() } };
    const at = list.findIndex((c) => member(c, 'id') === form.id);
    try {
      await saveConnections(at < 0 ? [...list, entry] : list.map((c, i) => (i === at ? entry : c)));
      // The password is kept by the back end, with the server and account it was set for.
      if (form.password !== '') {
        const answer = await commands.setSecret({ key: CREDENTIAL_PREFIX + form.id, value: form.password, actorStaffId: actor() });
        if (answer.status !== 'ok') throw new Error(String(member(answer.error, 'message') ?? t(`${S}password_failed`)));
        setForm((f) => ({ ...f, password: '' }));
      }
      await labelsChanged();
      setNote(t(`${S}saved`));
      onSaved();
    } catch (failure) {
      setNote(failure instanceof Error ? failure.message : String(failure));
    }
  };
  const remove = async () => {
    const list = await storedConnections();
    await saveConnections(list.filter((c) => member(c, 'id') !== form.id)).catch((failure: unknown) => setNote(String(failure)));
    await labelsChanged();
    setForm(emptyForm());
    onSaved();
  };
  const driver = async () => {
    if (!saved) throw new Error(t(`${S}save_first`));
    const built = await driverOf(saved);
    if (!built) throw new Error(t(`${S}not_available`));
    return built.driver;
  };
  const test = async () => {
    setNote(null);
    try {
      const outcome = await (await driver()).connect();
      setNote(outcome.ok ? t(`${S}test_ok`) : t(`${S}test_${outcome.problem}`, { detail: outcome.detail ?? '' }));
    } catch (failure) {
      setNote(failure instanceof Error ? failure.message : String(failure));
    }
  };
  const findStores = async () => {
    setNote(null);
    try {
      const data = await (await driver()).stores();
      const listed = member(data, 'list');
      const rows: unknown[] = Array.isArray(data) ? data : Array.isArray(listed) ? listed : [];
      setStores(
        rows.filter(isObject).map((s) => {
          const id = String(s.storeId ?? s.id ?? '');
          const name = typeof s.storeName === 'string' && s.storeName.trim() !== '' ? s.storeName.trim() : id;
          return { id, name };
        }),
      );
    } catch (failure) {
      setNote(failure instanceof Error ? failure.message : String(failure));
    }
  };
  const discover = async () => {
    setNote(null);
    try {
      setFound(await (await driver()).discover());
    } catch (failure) {
      setNote(failure instanceof Error ? failure.message : String(failure));
    }
  };

  return (
    <section className="settings-section" aria-label={t(`${S}connection_title`)}>
      <h2>{t(`${S}connection_title`)}</h2>
      <p className="settings-row__hint">{t(`${S}type_summary`)}</p>
      {connections.length > 1 ? (
        <FieldRow label={t(`${S}label_system`)}>
          {(id) => (
            <select id={id} value={form.id} onChange={(e) => setForm(formOf(connections.find((c) => c.id === e.target.value) ?? connections[0]!))}>
              {connections.map((c) => <option key={c.id} value={c.id}>{c.name}</option>)}
            </select>
          )}
        </FieldRow>
      ) : null}
      <FieldRow label={t(`${S}name`)}>{(id) => <input id={id} value={form.name} onChange={field('name')} />}</FieldRow>
      <FieldRow label={t(`${S}server`)} hint={t(`${S}server_hint`)}>{(id) => <input id={id} type="url" value={form.server} onChange={field('server')} />}</FieldRow>
      <FieldRow label={t(`${S}account`)}>{(id) => <input id={id} autoComplete="off" value={form.account} onChange={field('account')} />}</FieldRow>
      <FieldRow label={t(`${S}password`)} hint={passwordSet ? t(`${S}password_kept`) : t(`${S}password_none`)}>
        {(id) => <input id={id} type="password" autoComplete="new-password" value={form.password} onChange={field('password')} />}
      </FieldRow>
      <FieldRow label={t(`${S}store_id`)} hint={t(`${S}store_hint`)}>
        {(id) => (
          <div className="shelf-labels__row">
            <input id={id} value={form.storeId} onChange={field('storeId')} />
            <button type="button" className="till-button till-button--outline" onClick={() => void findStores()}>{t(`${S}find_stores`)}</button>
          </div>
        )}
      </FieldRow>
      {stores ? (
        stores.length === 0 ? <p>{t(`${S}no_stores`)}</p> : (
          <div role="group" aria-label={t(`${S}find_stores`)} className="shelf-labels__row">
            {stores.map((s) => (
              <button key={s.id} type="button" className="till-button till-button--outline" onClick={() => { setForm((f) => ({ ...f, storeId: s.id })); setStores(null); }}>
                {s.name}
              </button>
            ))}
          </div>
        )
      ) : null}
      <div className="shelf-labels__row">
        <button type="button" className="till-button till-button--primary" onClick={() => void save()}>{t(`${S}save`)}</button>
        <button type="button" className="till-button till-button--outline" disabled={!saved} onClick={() => void test()}>{t(`${S}test`)}</button>
        <button type="button" className="till-button till-button--outline" disabled={!saved} onClick={() => void discover()}>{t(`${S}discover`)}</button>
        {saved ? <button type="button" className="till-button till-button--outline" onClick={() => void remove()}>{t(`${S}remove`)}</button> : null}
        {saved && connections.length > 0 ? <button type="button" className="till-button till-button--outline" onClick={() => setForm(emptyForm())}>{t(`${S}add`)}</button> : null}
      </div>
      {note ? <p role="status">{note}</p> : null}
      {found ? (
        found.length === 0 ? <p>{t(`${S}discover_none`)}</p> : (
          <ul aria-label={t(`${S}discover`)}>
            {found.map((d) => <li key={d.code}>{d.code}</li>)}
          </ul>
        )
      ) : null}
    </section>
  );
}

const DESIGNS = ['standard', 'big-price', 'photo'] as const;
const TURNS = ['none', 'clockwise', 'anticlockwise'] as const;
const SPLITS = ['none', 'sideBySide', 'stacked'] as const;

function BindSection({ connections, onBound }: { connections: Connection[]; onBound: () => void }) {
  const { t, language } = useT();
  const menus = useMenus();
  const { submit, approvalUi } = useCommandSubmit(useDeviceId(), async () => undefined);
  const [connectionId, setConnectionId] = useState(connections[0]?.id ?? '');
  const [code, setCode] = useState('');
  const [item, setItem] = useState('');
  const [second, setSecond] = useState('');
  const [split, setSplit] = useState<(typeof SPLITS)[number]>('none');
  const [design, setDesign] = useState('standard');
  const [turn, setTurn] = useState<(typeof TURNS)[number]>('none');
  const [inverted, setInverted] = useState(false);
  const [note, setNote] = useState<string | null>(null);
  const [blocks, setBlocks] = useState<string[]>([]);
  useEffect(() => {
    void readLabelDesignsSetting().then((list) => {
      setBlocks(list.map((d) => member(d, 'id')).filter((id): id is string => typeof id === 'string' && /^[a-z0-9-]{1,24}$/.test(id)));
    });
  }, []);
  const items = useMemo(
    () => menus.flatMap((b) => brandItems(b).map((i) => ({ key: `${b.brand}/${i.id}`, brand: b.brand, id: i.id, name: localised(i.name, language) || i.id }))),
    [menus, language],
  );
  const ref = (key: string) => items.find((i) => i.key === key);
  const connection = connections.find((c) => c.id === connectionId) ?? connections[0];

  const bind = async () => {
    setNote(null);
    const label = labelCodeOf(code);
    if (!label) return setNote(t(`${S}bad_code`));
    const first = ref(item);
    if (!connection || !first) return setNote(t(`${S}pick_item`));
    const other = split !== 'none' ? ref(second) : undefined;
    const outcome = await submit('shelf_label.bind', {
      connectionId: connection.id,
      code: label,
      brand: first.brand,
      itemId: first.id,
      layoutId: layoutIdOf(design, turn, inverted),
      ...(other ? { split, second: { brand: other.brand, itemId: other.id } } : {}),
    });
    if (outcome) {
      setNote(t(`${S}bound`, { code: label }));
      setCode('');
      onBound();
    }
  };
  const unbind = async () => {
    const label = labelCodeOf(code);
    if (!label || !connection) return setNote(t(`${S}bad_code`));
    if (await submit('shelf_label.unbind', { connectionId: connection.id, code: label })) {
      setNote(t(`${S}unbound`, { code: label }));
      onBound();
    }
  };
  const choose = (id: string, value: string, set: (v: string) => void) => (
    <select id={id} value={value} onChange={(e) => set(e.target.value)}>
      <option value="">—</option>
      {items.map((i) => <option key={i.key} value={i.key}>{i.name}</option>)}
    </select>
  );

  return (
    <section className="settings-section" aria-label={t(`${S}start_title`)}>
      <h2>{t(`${S}start_title`)}</h2>
      {connections.length > 1 ? (
        <FieldRow label={t(`${S}label_system`)}>
          {(id) => (
            <select id={id} value={connection?.id ?? ''} onChange={(e) => setConnectionId(e.target.value)}>
              {connections.map((c) => <option key={c.id} value={c.id}>{c.name}</option>)}
            </select>
          )}
        </FieldRow>
      ) : null}
      <FieldRow label={t(`${S}code_label`)}>{(id) => <input id={id} className="shelf-labels__caps" maxLength={64} value={code} onChange={(e) => setCode(e.target.value)} />}</FieldRow>
      <FieldRow label={t(`${S}item_label`)}>{(id) => choose(id, item, setItem)}</FieldRow>
      <FieldRow label={t(`${S}split`)}>
        {(id) => (
          <select id={id} value={split} onChange={(e) => setSplit(SPLITS.find((s) => s === e.target.value) ?? 'none')}>
            {SPLITS.map((s) => <option key={s} value={s}>{t(`${S}split_${s}`)}</option>)}
          </select>
        )}
      </FieldRow>
      {split !== 'none' ? <FieldRow label={t(`${S}second_item`)}>{(id) => choose(id, second, setSecond)}</FieldRow> : null}
      <FieldRow label={t(`${S}design`)}>
        {(id) => (
          <select id={id} value={design} onChange={(e) => setDesign(e.target.value)}>
            {DESIGNS.map((d) => <option key={d} value={d}>{t(`${S}design_${d}`)}</option>)}
            {blocks.map((b) => <option key={b} value={`block:${b}`}>{b}</option>)}
          </select>
        )}
      </FieldRow>
      <FieldRow label={t(`${S}turn`)}>
        {(id) => (
          <select id={id} value={turn} onChange={(e) => setTurn(TURNS.find((d) => d === e.target.value) ?? 'none')}>
            {TURNS.map((d) => <option key={d} value={d}>{t(`${S}turn_${d}`)}</option>)}
          </select>
        )}
      </FieldRow>
      <FieldRow label={t(`${S}colours`)}>
        {(id) => (
          <select id={id} value={inverted ? 'inverted' : 'normal'} onChange={(e) => setInverted(e.target.value === 'inverted')}>
            <option value="normal">{t(`${S}colours_normal`)}</option>
            <option value="inverted">{t(`${S}colours_inverted`)}</option>
          </select>
        )}
      </FieldRow>
      <div className="shelf-labels__row">
        <button type="button" className="till-button till-button--primary" onClick={() => void bind()}>{t(`${S}bind`)}</button>
        <button type="button" className="till-button till-button--outline" onClick={() => void unbind()}>{t(`${S}unbind`)}</button>
      </div>
      {note ? <p role="status">{note}</p> : null}
      {approvalUi}
    </section>
  );
}

function LabelsSection({ connections, bindings }: { connections: Connection[]; bindings: ShelfLabelBinding[] }) {
  const { t, language } = useT();
  const menus = useMenus();
  const [standing, setStanding] = useState<ShelfLabelStandingRow[]>([]);
  const [note, setNote] = useState<string | null>(null);
  const read = useCallback(() => {
    void commands.shelfLabelStanding().then((r) => r.status === 'ok' && setStanding(r.data?.labels ?? []), () => undefined);
  }, []);
  useEffect(() => {
    read();
    const timer = setInterval(read, 15000);
    return () => clearInterval(timer);
  }, [read]);
  const names = useMemo(() => {
    const out = new Map<string, string>();
    for (const b of menus) for (const i of brandItems(b)) out.set(`${b.brand}/${i.id}`, localised(i.name, language) || i.id);
    return out;
  }, [menus, language]);
  const flash = async (b: ShelfLabelBinding) => {
    const connection = connections.find((c) => c.id === b.connectionId);
    const built = connection ? await driverOf(connection).catch(() => null) : null;
    if (!built) return setNote(t(`${S}flash_failed`));
    try {
      await built.driver.locate(b.code, LOCATE_SECONDS);
      setNote(t(`${S}flashing`, { code: b.code }));
    } catch (failure) {
      setNote(failure instanceof Error && failure.message ? failure.message : t(`${S}flash_failed`));
    }
  };
  return (
    <section className="settings-section" aria-label={t(`${S}labels_title`)}>
      <h2>{t(`${S}labels_title`)}</h2>
      {note ? <p role="status">{note}</p> : null}
      {bindings.length === 0 ? <p>{t(`${S}none_bound`)}</p> : null}
      <ul className="shelf-labels__list">
        {bindings.map((b) => {
          const row = standing.find((s) => s.connectionId === b.connectionId && s.code === b.code);
          return (
            <li key={`${b.connectionId}/${b.code}`} aria-label={t(`${S}label`) + ' ' + b.code}>
              <span>
                <strong>{b.code}</strong> · {names.get(`${b.brand}/${b.itemId}`) ?? b.itemId}
              </span>
              <span>{row?.state === 'item_gone' || row?.state === 'no_model' || row?.state === 'other_store' || row?.state === 'catalog_unread' ? t(`${S}state_${row.state}`) : t(stateTextKey(row?.state))}</span>
              <span className="shelf-labels__row">
                <button type="button" className="till-button till-button--outline" onClick={() => void resend(`${b.connectionId}/${b.code}`).then(() => setNote(t(`${S}resent`, { code: b.code })))}>{t(`${S}resend`)}</button>
                <button type="button" className="till-button till-button--outline" onClick={() => void flash(b)}>{t(`${S}find_on_shelf`)}</button>
              </span>
            </li>
          );
        })}
      </ul>
    </section>
  );
}

export function ShelfLabelsTab() {
  const { t } = useT();
  const [connections, setConnections] = useState<Connection[] | null>(null);
  const [bindings, setBindings] = useState<ShelfLabelBinding[]>([]);
  const reread = useCallback(() => {
    void storedConnections().then((v) => setConnections(readConnections(v)), () => setConnections([]));
    void commands.shelfLabelBindings().then((r) => r.status === 'ok' && setBindings(r.data), () => undefined);
  }, []);
  useEffect(() => {
    reread();
    return onAnyEvent((event) => {
      if (event === null || event.type.startsWith('shelf_label.') || event.type === 'config.updated') reread();
    });
  }, [reread]);
  if (connections === null) return null;
  return (
    <div className="settings-tab" aria-label={t('corvanto.modules.shelflabels')}>
      <ConnectionSection connections={connections} onSaved={reread} />
      {connections.length > 0 ? <BindSection connections={connections} onBound={reread} /> : null}
      <LabelsSection connections={connections} bindings={bindings} />
    </div>
  );
}
