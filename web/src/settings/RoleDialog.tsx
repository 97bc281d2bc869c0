// A role added or edited: its name, whether it follows a shipped bundle or is a list of its own,
// the grid of what it may do by category, and its removal once nobody carries it.
import { useState } from 'react';

import type { RoleGrants } from '../generated/records';
import { useT } from '../i18n/react';
import { holdsPermission, useStaffState } from '../staff/state';
import { TillDialog } from '../ui/Dialog';
import { CATEGORIES, categoryCount, EVERYTHING, grant, isPermission, MODULES, revoke, sameGrants, type Category, type RoleModule } from './role-grid';
import { grantSummary, roleIdFor, roleLabel, storedLabel } from '../staff/staff-roles';

type Bundle = 'standard' | 'full' | null;
export type Carrying = { active: number; all: number };

export function RoleDialog({ role, roles, bundles, carrying, managed, labelLocked, busy, onSave, onRemove, onClose }: {
  role: RoleGrants | null; roles: readonly RoleGrants[]; bundles: Readonly<Record<string, readonly string[]>>; carrying: Carrying;
  managed: boolean; labelLocked: boolean; busy: boolean;
  onSave: (entry: RoleGrants) => void; onRemove: () => void; onClose: () => void;
}) {
  const { t } = useT();
  const me = useStaffState();
  const [name, setName] = useState(role ? roleLabel(role) : '');
  const [bundle, setBundle] = useState<Bundle>(role ? (role.bundle === 'full' || role.bundle === 'standard' ? role.bundle : null) : 'standard');
  const [own, setOwn] = useState<string[]>(role ? [...role.grants] : []);
  const [category, setCategory] = useState<Category>('orders');
  const [removing, setRemoving] = useState(false);
  const shown = bundle ? [...(bundles[bundle] ?? [])] : own;
  const trimmed = name.trim();
  const taken = roles.some((r) => r.role !== role?.role && roleLabel(r).toLowerCase() === trimmed.toLowerCase());
  const id = role?.role ?? roleIdFor(name, roles.map((r) => r.role));
  const label = storedLabel(id, name);
  const unchanged = role !== null && (role.bundle ?? null) === bundle && (role.label ?? null) === label && sameGrants(role.grants, own);
  const blocked = busy || trimmed === '' || taken || (role !== null && labelLocked && label !== (role.label ?? null)) || unchanged;
  const toggle = (permission: string, on: boolean) => {
    setOwn(on ? grant(shown, permission) : revoke(shown, permission));
    setBundle(null);
  };
  const lead = role === null ? 'lead_new' : labelLocked ? 'lead_locked' : managed ? 'lead_managed' : 'lead_edit';

  if (removing && role) {
    return (
      <TillDialog title={t('corvanto.roles.remove_title', { role: roleLabel(role) })} onClose={() => setRemoving(false)} footer={
        <>
          <button type="button" className="button-outline" onClick={() => setRemoving(false)}>{t('corvanto.roles.keep')}</button>
          <button type="button" disabled={busy} onClick={onRemove}>{t('corvanto.roles.remove')}</button>
        </>
      }>
        <p>{t(role.bundle ? 'corvanto.roles.remove_bundle' : 'corvanto.roles.remove_custom')}</p>
      </TillDialog>
    );
  }
  return (
    <TillDialog title={role ? roleLabel(role) : t('corvanto.staff_tab.new_role')} onClose={onClose} wide cancel footer={
      <>
        {role && !managed ? (
          <span className="settings-role__remove">
            <button type="button" className="button-outline" disabled={busy || carrying.all > 0} onClick={() => setRemoving(true)}>{t('corvanto.roles.remove')}</button>
            {carrying.active > 0 ? <span>{t('corvanto.roles.still_carried', { count: carrying.active })}</span>
              : carrying.all > 0 ? <span>{t('corvanto.roles.deactivated_carry')}</span> : null}
          </span>
        ) : null}
        <button type="button" disabled={blocked} onClick={() => onSave({ role: id, bundle, grants: own.filter(isPermission), label })}>
          {t(role ? 'corvanto.roles.save' : 'corvanto.staff_tab.add')}
        </button>
      </>
    }>
      <p>{t(`corvanto.roles.${lead}`)}</p>
      <label className="settings-dialog__field">{t('corvanto.staff_tab.role_name')}
        <input aria-label={t('corvanto.staff_tab.role_name')} type="text" placeholder="supervisor" value={name} disabled={labelLocked} onChange={(e) => setName(e.target.value)} />
      </label>
      {taken ? <p role="alert">{t('corvanto.staff_tab.role_taken', { name: trimmed })}</p> : null}
      {role ? <p className="settings-row__hint">{t('corvanto.roles.stored_as')} <code>{role.role}</code></p> : null}
      <div role="group" aria-label={t('corvanto.staff_tab.bundle')} className="settings-toolbar">
        {(['standard', 'full', null] as const).map((b) => (
          <button key={b ?? 'custom'} type="button" aria-pressed={bundle === b} disabled={managed} className={bundle === b ? undefined : 'button-outline'}
            onClick={() => { if (b === null && bundle !== null) setOwn(shown); setBundle(b); }}>
            {t(b === null ? 'corvanto.roles.custom' : `corvanto.staff_tab.bundle_${b}`)}
          </button>
        ))}
      </div>
      <p className="settings-row__hint">{bundle ? `${t('corvanto.roles.follows')} ${t('corvanto.roles.follows_ticks')}` : `${t('corvanto.roles.custom_exact')} ${t('corvanto.roles.custom_orders')}`}</p>
      <div className="settings-role">
        <div role="tablist" aria-label={t('corvanto.roles.categories')} className="settings-role__categories">
          {CATEGORIES.map((c) => {
            const count = categoryCount(shown, c);
            return (
              <button key={c} type="button" role="tab" aria-selected={c === category} onClick={() => setCategory(c)}>
                {t(`corvanto.roles.category.${c}`)} <span className="settings-row__hint">{t('corvanto.roles.on_of', count)}</span>
              </button>
            );
          })}
        </div>
        <ModuleGrid modules={MODULES.filter((m) => m.category === category)} shown={shown} mine={(p) => holdsPermission(p, me)} onToggle={toggle} />
      </div>
      <p><strong>{t('corvanto.roles.this_role')}</strong> {grantSummary(shown, EVERYTHING)}</p>
    </TillDialog>
  );
}

function ModuleGrid({ modules, shown, mine, onToggle }: {
  modules: RoleModule[]; shown: readonly string[]; mine: (permission: string) => boolean; onToggle: (permission: string, on: boolean) => void;
}) {
  const { t } = useT();
  const toggled = modules.filter((m) => m.see || m.change);
  const warn = (p: string) => (!mine(p) && !shown.includes(p) ? <span className="settings-warning"> {t('corvanto.roles.not_yours')}</span> : null);
  const moduleName = (m: RoleModule) => t(`corvanto.roles.module.${m.key}`);
  return (
    <div className="settings-role__grid" role="tabpanel">
      {toggled.length > 0 ? (
        <table className="settings-table">
          <thead><tr><th /><th>{t('corvanto.roles.see')}</th><th>{t('corvanto.roles.change')}</th></tr></thead>
          <tbody>
            {toggled.map((m) => {
              const change = m.change !== undefined && shown.includes(m.change);
              return (
                <tr key={m.key}>
                  <th scope="row">{moduleName(m)}</th>
                  <td>
                    {m.see ? (
                      <label title={change ? t('corvanto.roles.see_with_change') : undefined}>
                        <input type="checkbox" aria-label={t('corvanto.roles.see_of', { module: moduleName(m) })} checked={change || shown.includes(m.see)} disabled={change}
                          onChange={(e) => onToggle(m.see!, e.target.checked)} />{warn(m.see)}
                      </label>
                    ) : m.change ? (
                      <input type="checkbox" aria-label={t('corvanto.roles.see_of', { module: moduleName(m) })} title={t('corvanto.roles.see_with_change')} checked={change} disabled />
                    ) : null}
                  </td>
                  <td>
                    {m.change ? (
                      <label>
                        <input type="checkbox" aria-label={t('corvanto.roles.change_of', { module: moduleName(m) })} checked={change} onChange={(e) => onToggle(m.change!, e.target.checked)} />{warn(m.change)}
                      </label>
                    ) : <span title={t('corvanto.roles.nothing_to_change')}>—</span>}
                  </td>
                </tr>
              );
            })}
          </tbody>
        </table>
      ) : null}
      {modules.filter((m) => m.acts.length > 0).map((m) => (
        <div key={m.key} className="settings-role__acts">
          {modules.length > 1 ? <h4>{moduleName(m)}</h4> : null}
          {m.acts.map((p) => (
            <label key={p} className="settings-switch">
              <input type="checkbox" checked={shown.includes(p)} onChange={(e) => onToggle(p, e.target.checked)} />
              <span>{t(`corvanto.roles.permission.${p}`)}</span>{warn(p)}
            </label>
          ))}
        </div>
      ))}
    </div>
  );
}
