// The customers settings tab: the module's switch, the form's options, the identity rules and the
// customer groups. Each change is written at once; a refused write shows why and reads the stored
// value again.
import { useEffect, useId, useState } from 'react';
import { useNavigate } from 'react-router-dom';

import { useT } from '../i18n/react';
import { NATIONAL_RULES, patternError } from '../id-documents';
import { writeSetting, type SettingKey, type SettingValue } from '../platform/settings';
import { showToast } from '../platform/toasts';
import { staffState } from '../staff/state';
import { FieldRow as Row, ModuleOffer, SwitchRow as Switch } from '../ui/settings-rows';
import { countries } from './countries';
import { addGroup, GROUP_NAME_MAX, removeGroup, renameGroup, type CustomerGroup } from './groups';
import { KINDS, type CustomerKind, type IdCheckMode, type IdRule, type IdShape } from './rules';
import { readCustomerSettings, type CustomerSettings } from './settings';
import { translate } from '../i18n/i18n';

const S = 'corvanto.customers.tab.';

function signedIn(): string {
  const staff = staffState.get().staff;
  if (!staff) throw new Error(translate('corvanto.sign_in_to_change.customers'));
  return staff.id;
}

type RuleChoice = 'venue' | 'custom' | 'none' | string;
const choiceOf = (rule: IdRule | undefined): RuleChoice => (!rule ? 'venue' : rule.by === 'country' ? rule.country : rule.by);

function KindRule({ kind, shape, venueCountry, disabled, write }: { kind: CustomerKind; shape: IdShape; venueCountry: string | null; disabled: boolean; write: (shape: IdShape) => void }) {
  const { t, language } = useT();
  const rule = shape[kind];
  const [pattern, setPattern] = useState(rule?.by === 'custom' ? rule.pattern : '');
  const [hint, setHint] = useState(rule?.by === 'custom' ? (rule.hint ?? '') : '');
  const [problem, setProblem] = useState<string | null>(null);
  const [customChosen, setCustomChosen] = useState(false);
  const names = countries(language);
  const custom = rule?.by === 'custom' || customChosen;
  const countryName = (code: string) => names.find((c) => c.code === code)?.name ?? code;
  const listed = NATIONAL_RULES.filter((r) => r.kind === kind);
  const withRule = (next: IdRule | undefined) => {
    const copy: IdShape = { ...shape };
    if (next) copy[kind] = next;
    else delete copy[kind];
    write(copy);
  };
  const choose = (choice: RuleChoice) => {
    setProblem(null);
    if (choice === 'venue') withRule(undefined);
    else if (choice === 'none') withRule({ by: 'none' });
    else if (choice === 'custom') {
      // A custom rule is stored once its pattern is given and compiles, when the field is left.
      setCustomChosen(true);
      if (pattern.trim() !== '' && patternError(pattern.trim()) === null) withRule({ by: 'custom', pattern: pattern.trim(), ...(hint.trim() ? { hint: hint.trim() } : {}) });
      return;
    } else withRule({ by: 'country', country: choice });
    setCustomChosen(false);
  };
  const saveCustom = () => {
    const p = pattern.trim();
    const error = p === '' ? t(`${S}pattern_blank`) : patternError(p);
    setProblem(error);
    if (error === null) withRule({ by: 'custom', pattern: p, ...(hint.trim() ? { hint: hint.trim() } : {}) });
  };
  const venueRule = listed.find((r) => r.country === venueCountry);
  return (
    <fieldset className="settings-block customers-tab__rule">
      <legend>{t(`${S}rule_${kind}`)}</legend>
      <Row label={t(`${S}rule`)} hint={venueRule ? t(`${S}venue_rule_hint`, { documents: venueRule.documents, hint: venueRule.hint }) : t(`${S}venue_no_rule`)}>
        {(id) => (
          <select id={id} className="settings-select" value={custom ? 'custom' : choiceOf(rule)} disabled={disabled} onChange={(event) => choose(event.target.value)}>
            <option value="venue">{t(`${S}rule_venue`)}</option>
            <option value="custom">{t(`${S}rule_custom`)}</option>
            <option value="none">{t(`${S}rule_none`)}</option>
            {listed.map((r) => (
              <option key={r.country} value={r.country}>
                {t(r.checksum ? `${S}rule_country_checked` : `${S}rule_country_form`, { country: countryName(r.country), documents: r.documents })}
              </option>
            ))}
          </select>
        )}
      </Row>
      {custom ? (
        <>
          <Row label={t(`${S}pattern`)} hint={problem ? <span role="alert">{t(`${S}pattern_refused`, { reason: problem })}</span> : undefined}>
            {(id) => <input id={id} className="settings-input" value={pattern} disabled={disabled} onChange={(event) => setPattern(event.target.value)} onBlur={saveCustom} />}
          </Row>
          <Row label={t(`${S}pattern_hint`)}>
            {(id) => <input id={id} className="settings-input" value={hint} disabled={disabled} onChange={(event) => setHint(event.target.value)} onBlur={saveCustom} />}
          </Row>
        </>
      ) : null}
    </fieldset>
  );
}

function GroupsEditor({ groups, disabled, write }: { groups: CustomerGroup[]; disabled: boolean; write: (groups: CustomerGroup[]) => void }) {
  const { t } = useT();
  const navigate = useNavigate();
  const newId = useId();
  const [typed, setTyped] = useState('');
  const [problem, setProblem] = useState<string | null>(null);
  const [names, setNames] = useState<Record<string, string>>({});
  const [removing, setRemoving] = useState<string | null>(null);
  useEffect(() => setNames(Object.fromEntries(groups.map((g) => [g.id, g.name]))), [groups]);
  const add = () => {
    const next = addGroup(groups, typed);
    if (typeof next === 'string') {
      setProblem(t(`${S}group_${next}`, { max: GROUP_NAME_MAX }));
      return;
    }
    setProblem(null);
    setTyped('');
    write(next);
  };
  const rename = (group: CustomerGroup) => {
    const next = renameGroup(groups, group.id, names[group.id] ?? '');
    if (next) write(next);
    else setNames((n) => ({ ...n, [group.id]: group.name }));
  };
  return (
    <section className="settings-block">
      <ul className="customers-tab__groups">
        {groups.map((group) => (
          <li key={group.id}>
            <input className="settings-input" aria-label={t(`${S}group_name_of`, { name: group.name })} maxLength={GROUP_NAME_MAX + 20} value={names[group.id] ?? group.name} disabled={disabled}
              onChange={(event) => setNames((n) => ({ ...n, [group.id]: event.target.value }))} onBlur={() => rename(group)} />
            {removing === group.id ? (
              <>
                <button type="button" className="till-button till-button--outline" onClick={() => setRemoving(null)}>{t('common.cancel')}</button>
                <button type="button" className="till-button till-button--danger" disabled={disabled} onClick={() => { setRemoving(null); write(removeGroup(groups, group.id)); }}>
                  {t(`${S}group_remove_confirm`, { name: group.name })}
                </button>
              </>
            ) : (
              <button type="button" className="till-button till-button--outline" disabled={disabled} onClick={() => setRemoving(group.id)}>{t(`${S}group_remove`)}</button>
            )}
          </li>
        ))}
      </ul>
      <div className="settings-row">
        <label className="settings-row__label" htmlFor={newId}>{t(`${S}group_new`)}</label>
        <div className="settings-row__control">
          <input id={newId} className="settings-input" value={typed} disabled={disabled} onChange={(event) => setTyped(event.target.value)} onKeyDown={(event) => event.key === 'Enter' && add()} />
          <button type="button" className="till-button till-button--outline" disabled={disabled} onClick={add}>{t(`${S}group_add`)}</button>
        </div>
        {problem ? <p className="settings-row__hint" role="alert">{problem}</p> : null}
      </div>
      <button type="button" className="till-button till-button--outline" onClick={() => navigate('/settings', { state: { tab: 'prices' } })}>{t(`${S}groups_prices`)}</button>
    </section>
  );
}

type Sub = 'module' | 'form' | 'identity' | 'groups';

export function CustomersTab() {
  const { t } = useT();
  const [loaded, setLoaded] = useState<CustomerSettings | null>(null);
  const [failed, setFailed] = useState<string | null>(null);
  const [writing, setWriting] = useState(false);
  const [sub, setSub] = useState<Sub>('module');
  const load = () => {
    setFailed(null);
    readCustomerSettings().then(setLoaded, (failure: unknown) => setFailed(failure instanceof Error ? failure.message : String(failure)));
  };
  useEffect(load, []);
  if (failed !== null) {
    return (
      <section className="settings-block" role="alert">
        <p>{t('corvanto.settings_page.load_failed')}</p>
        {failed ? <p className="settings-row__hint">{failed}</p> : null}
        <button type="button" className="till-button till-button--outline" onClick={load}>{t('common.retry')}</button>
      </section>
    );
  }
  if (!loaded) return <p role="status">{t('common.loading')}</p>;

  const write = <K extends SettingKey>(key: K, value: SettingValue<K>, shown: Partial<CustomerSettings>) => {
    setWriting(true);
    setLoaded((l) => (l ? { ...l, ...shown } : l));
    Promise.resolve()
      .then(() => writeSetting(signedIn(), key, value))
      .catch((failure: unknown) => {
        showToast({ tone: 'error', title: failure instanceof Error && failure.message ? failure.message : t(`${S}write_failed`), detail: null });
        readCustomerSettings().then(setLoaded, () => undefined);
      })
      .finally(() => setWriting(false));
  };
  const moduleSwitch = <Switch label={t(`${S}enabled`)} checked={loaded.enabled} disabled={writing} onChange={(on) => write('customers.enabled', on, { enabled: on })} />;
  if (!loaded.enabled) return <ModuleOffer title={t(`${S}offer_title`)} points={['offer_register', 'offer_orders', 'offer_vat', 'offer_loyalty'].map((key) => t(`${S}${key}`))}>{moduleSwitch}</ModuleOffer>;
  return (
    <section className="settings-block customers-tab">
      <div role="tablist" className="settings-subtabs">
        {(['module', 'form', 'identity', 'groups'] as const).map((name) => (
          <button key={name} type="button" role="tab" aria-selected={sub === name} className="till-button till-button--outline" onClick={() => setSub(name)}>{t(`${S}sub_${name}`)}</button>
        ))}
      </div>
      {sub === 'module' ? (
        <>
          {moduleSwitch}
          <Switch label={t(`${S}require_on_order`)} checked={loaded.requireOnOrder} disabled={writing} onChange={(on) => write('customers.requireOnOrder', on, { requireOnOrder: on })} />
          <p className="settings-row__hint">{t(`${S}off_keeps`)}</p>
        </>
      ) : null}
      {sub === 'form' ? (
        <>
          <Switch label={t(`${S}second_name`)} hint={t(`${S}second_name_hint`)} checked={loaded.secondName} disabled={writing} onChange={(on) => write('customers.secondName', on, { secondName: on, secondNameByCountry: false })} />
          <Row label={t(`${S}default_kind`)}>
            {(id) => (
              <select id={id} className="settings-select" value={loaded.defaultKind} disabled={writing} onChange={(event) => { const kind = event.target.value === 'company' ? 'company' : 'individual'; write('customers.defaultKind', kind, { defaultKind: kind }); }}>
                {KINDS.map((k) => <option key={k} value={k}>{t(`corvanto.customers.form.kind_${k}`)}</option>)}
              </select>
            )}
          </Row>
        </>
      ) : null}
      {sub === 'identity' ? (
        <>
          <Row label={t(`${S}id_check`)}>
            {(id) => (
              <select id={id} className="settings-select" value={loaded.idCheck} disabled={writing} onChange={(event) => { const picked = event.target.value; const mode: IdCheckMode = picked === 'off' || picked === 'require' ? picked : 'warn'; write('customers.idCheck', mode, { idCheck: mode }); }}>
                {(['off', 'warn', 'require'] as const).map((mode) => <option key={mode} value={mode}>{t(`${S}id_check_${mode}`)}</option>)}
              </select>
            )}
          </Row>
          <Switch label={t(`${S}scan_ids`)} checked={loaded.scanIds} disabled={writing} onChange={(on) => write('customers.scanIds', on, { scanIds: on })} />
          {loaded.idCheck !== 'off'
            ? KINDS.map((kind) => (
                <KindRule key={kind} kind={kind} shape={loaded.idShape} venueCountry={loaded.venueCountry} disabled={writing} write={(shape) => write('customers.idShape', shape, { idShape: shape })} />
              ))
            : null}
        </>
      ) : null}
      {sub === 'groups' ? <GroupsEditor groups={loaded.groups} disabled={writing} write={(groups) => write('customers.groups', { groups }, { groups })} /> : null}
    </section>
  );
}
