// "Staff": the venue's roles and its roster. Every change is one command at once; nothing here
// waits for the save bar.
import { useState } from 'react';

import { commands, type CommandError } from '../generated/bindings';
import type { RoleGrants, StaffView } from '../generated/records';
import { useT } from '../i18n/react';
import { useLoaderInto } from '../loader';
import { LoadFailedNotice } from '../notices';
import { settingsFailureLine } from '../platform/failure-text';
import { PinPad } from '../staff/PinPad';
import { PIN_MIN, pinProof } from '../staff/pin';
import { holdsPermission, useStaffState } from '../staff/state';
import { member } from '../platform/guards';
import { TillDialog } from '../ui/Dialog';
import { RoleDialog } from './RoleDialog';
import { EVERYTHING, isPermission } from './role-grid';
import { GalleryPicker } from '../ui/gallery/GalleryPicker';
import { useHeldPictures } from '../ui/gallery/pictures';
import { grantSummary, initials, lastActive, roleIdShown, roleLabel, type Age } from '../staff/staff-roles';
import { TrainingSection } from './TrainingSection';

type Ownership = { managed: boolean; lockedLabels: string[] };
type Loaded = { staff: StaffView[]; roles: RoleGrants[]; defaultBundle: string; at: number; bundles: Record<string, string[]>; ownership: Ownership };

/** The shipped bundles by name; a row that does not read is left out. */
function bundlesOf(list: unknown): Record<string, string[]> {
  const out: Record<string, string[]> = {};
  for (const entry of Array.isArray(list) ? list : []) {
    const name = member(entry, 'bundle');
    const grants = member(entry, 'grants');
    if (typeof name === 'string' && Array.isArray(grants)) out[name] = grants.filter((g): g is string => typeof g === 'string');
  }
  return out;
}

function ownershipOf(value: unknown): Ownership {
  const locked = member(value, 'lockedLabels');
  return { managed: member(value, 'managed') === true, lockedLabels: Array.isArray(locked) ? locked.filter((l): l is string => typeof l === 'string') : [] };
}
type Notice = { tone: 'ok' | 'error'; text: string } | null;

async function readAll(): Promise<Loaded> {
  const [staff, roles, bundle, bundles, ownership] = await Promise.all([
    commands.getStaff(), commands.getRoles(), commands.getRolesDefault(), commands.getBundles().catch(() => []), commands.getRolesOwnership(),
  ]);
  if (staff.status === 'error') throw new Error(settingsFailureLine(staff.error));
  if (roles.status === 'error') throw new Error(settingsFailureLine(roles.error));
  if (ownership.status === 'error') throw new Error(settingsFailureLine(ownership.error));
  return {
    staff: staff.data, roles: roles.data, defaultBundle: bundle.status === 'ok' ? bundle.data : 'standard', at: Date.now(),
    bundles: bundlesOf(bundles), ownership: ownershipOf(ownership.data),
  };
}

/** The failure's own text, else the action's fixed one. */
function failed(error: CommandError, fixed: string): string {
  const line = settingsFailureLine(error);
  return line.trim() !== '' ? line : fixed;
}

export function StaffTab() {
  const { t } = useT();
  const me = useStaffState();
  const [loaded, setLoaded] = useState<Loaded | null>(null);
  const [notice, setNotice] = useState<Notice>(null);
  const read = useLoaderInto(readAll, 'staff list', setLoaded);
  if (read.status === 'failed' && loaded === null)
    return <LoadFailedNotice title={t('corvanto.staff_tab.list_failed')} detail={read.error} onRetry={read.reload} />;
  if (!loaded) return null;
  const reload = () => read.reload();
  return (
    <div className="settings-stack">
      {notice ? <p role={notice.tone === 'error' ? 'alert' : 'status'} className={notice.tone === 'error' ? 'settings-error' : 'settings-ok'}>{notice.text}</p> : null}
      {holdsPermission('roles.write', me) ? <RolesSection loaded={loaded} actor={me.staff?.id ?? ''} onDone={reload} onNotice={setNotice} /> : null}
      <StaffSection loaded={loaded} me={me.staff?.id ?? null} onDone={reload} onNotice={setNotice} />
      <TrainingSection />
    </div>
  );
}

function ageText(age: Age, t: (key: string, values?: Record<string, unknown>) => string): string {
  switch (age.key) {
    case 'never': return t('corvanto.staff_tab.never');
    case 'just_now': return t('corvanto.staff_tab.just_now');
    case 'at': return new Date(age.when).toLocaleString();
    default: return t(`corvanto.staff_tab.${age.key}`, { count: age.count });
  }
}

type SectionProps = { loaded: Loaded; onDone: () => void; onNotice: (notice: Notice) => void };

function StaffSection({ loaded, me, onDone, onNotice }: SectionProps & { me: string | null }) {
  const { t } = useT();
  const [search, setSearch] = useState('');
  const [deactivated, setDeactivated] = useState(false);
  const [adding, setAdding] = useState(false);
  const [editing, setEditing] = useState<StaffView | null>(null);
  const [busy, setBusy] = useState(false);
  const pictures = useHeldPictures(loaded.staff.map((m) => m.avatarUrl ?? ''));
  const labelOf = (roleId: string) => roleLabel(loaded.roles.find((r) => r.role === roleId) ?? { role: roleId, label: null });
  const q = search.trim().toLowerCase();
  const rows = loaded.staff.filter((m) => (deactivated || m.active) && (q === '' || [m.name, m.role, labelOf(m.role)].some((x) => x.toLowerCase().includes(q))));
  const run = async (action: () => Promise<{ status: 'ok' } | { status: 'error'; error: CommandError }>, fixed: string, done: string | null) => {
    setBusy(true);
    try {
      const result = await action();
      if (result.status === 'error') {
        onNotice({ tone: 'error', text: failed(result.error, fixed) });
        return false;
      }
      onNotice(done ? { tone: 'ok', text: done } : null);
      onDone();
      return true;
    } finally {
      setBusy(false);
    }
  };
  return (
    <section className="settings-block">
      <h2>{t('corvanto.staff_tab.staff')}</h2>
      <div className="settings-toolbar">
        <button type="button" onClick={() => setAdding(true)}>{t('corvanto.staff_tab.add_staff')}</button>
        <input type="search" aria-label={t('corvanto.staff_tab.search')} placeholder={t('corvanto.staff_tab.search')} value={search} onChange={(e) => setSearch(e.target.value)} />
        <label className="settings-switch">
          <input type="checkbox" role="switch" checked={deactivated} onChange={(e) => setDeactivated(e.target.checked)} />
          <span>{t('corvanto.staff_tab.show_deactivated')}</span>
        </label>
      </div>
      {loaded.staff.length === 0 ? <p>{t('corvanto.staff_tab.no_staff')}</p> : (
        <table className="settings-table">
          <thead><tr><th>{t('corvanto.staff_tab.person')}</th><th>{t('corvanto.staff_tab.role')}</th><th>{t('corvanto.staff_tab.pin')}</th><th>{t('corvanto.staff_tab.last_active')}</th></tr></thead>
          <tbody>
            {rows.map((m) => (
              <tr key={m.id} className={m.active ? undefined : 'settings-table__dim'}>
                <td>
                  <button type="button" className="button-link" aria-label={m.name} onClick={() => setEditing(m)}>
                    <Face name={m.name} picture={m.avatarUrl ? pictures.get(m.avatarUrl) : undefined} /> {m.name}
                  </button>
                  {m.source === 'sync' ? <span title={t('corvanto.staff_tab.synced')} aria-label={t('corvanto.staff_tab.synced')}> ⇅</span> : null}
                </td>
                <td>{labelOf(m.role)}{loaded.roles.find((r) => r.role === m.role)?.grants.includes('roles.write') ? <span aria-label={t('corvanto.staff_tab.manager_role')}> ✦</span> : null}</td>
                <td>{t(m.hasPin ? 'corvanto.staff_tab.pin_set' : 'corvanto.staff_tab.no_pin')}</td>
                <td>{ageText(lastActive(m.lastActiveAt, loaded.at), t)}</td>
              </tr>
            ))}
          </tbody>
        </table>
      )}
      {adding ? <AddStaff roles={loaded.roles} busy={busy} onClose={() => setAdding(false)} onAdd={async (name, role) => {
        const ok = await run(() => commands.staffCreate({ name: name.trim(), role, actorStaffId: me }), t('corvanto.staff_tab.add_failed'), t('corvanto.staff_tab.added'));
        if (ok) setAdding(false);
      }} /> : null}
      {editing ? (
        <EditStaff member={editing} mine={editing.id === me} roles={loaded.roles.map((r) => (r.bundle ? { ...r, grants: (loaded.bundles[r.bundle] ?? r.grants).filter(isPermission) } : r))} busy={busy} labelOf={labelOf} loadedAt={loaded.at} onClose={() => setEditing(null)}
          onSave={async (name, role, avatarUrl) => {
            if (await run(() => commands.staffUpdate({ id: editing.id, name: name.trim(), role, active: null, avatarUrl, actorStaffId: me ?? '' }), t('corvanto.staff_tab.update_failed'), null)) setEditing(null);
          }}
          onActive={async (active) => {
            const ok = await run(() => commands.staffUpdate({ id: editing.id, active, actorStaffId: me ?? '' }),
              t(active ? 'corvanto.staff_tab.reactivate_failed' : 'corvanto.staff_tab.deactivate_failed'),
              active ? t('corvanto.staff_tab.reactivated', { name: editing.name }) : null);
            if (ok) setEditing(active ? { ...editing, active } : null);
          }}
          onResetPin={async (pin) => {
            const proof = await pinProof(pin);
            if (await run(() => commands.staffClearPin({ id: editing.id, actorStaffId: me ?? '', pinProof: proof }), t('corvanto.staff_tab.reset_failed'), t('corvanto.staff_tab.reset_done', { name: editing.name }))) setEditing(null);
          }} />
      ) : null}
    </section>
  );
}

function AddStaff({ roles, busy, onClose, onAdd }: { roles: RoleGrants[]; busy: boolean; onClose: () => void; onAdd: (name: string, role: string) => void }) {
  const { t } = useT();
  const [name, setName] = useState('');
  const [role, setRole] = useState('');
  const sorted = [...roles].sort((a, b) => roleLabel(a).localeCompare(roleLabel(b)));
  return (
    <TillDialog title={t('corvanto.staff_tab.add_staff')} onClose={onClose} cancel footer={
      <button type="button" disabled={busy || name.trim() === '' || role === ''} onClick={() => onAdd(name, role)}>{t('corvanto.staff_tab.add')}</button>
    }>
      <label className="settings-dialog__field">{t('corvanto.staff_tab.name')}
        <input aria-label={t('corvanto.staff_tab.name')} type="text" value={name} onChange={(e) => setName(e.target.value)} />
      </label>
      <label className="settings-dialog__field">{t('corvanto.staff_tab.role')}
        <select aria-label={t('corvanto.staff_tab.role')} className="settings-select" value={role} onChange={(e) => setRole(e.target.value)}>
          <option value="">{t('corvanto.staff_tab.choose_role')}</option>
          {sorted.map((r) => <option key={r.role} value={r.role}>{roleLabel(r)}</option>)}
        </select>
      </label>
    </TillDialog>
  );
}

function EditStaff({ member, mine, roles, busy, labelOf, loadedAt, onClose, onSave, onActive, onResetPin }: {
  member: StaffView; mine: boolean; roles: RoleGrants[]; busy: boolean; labelOf: (role: string) => string; loadedAt: number;
  onClose: () => void; onSave: (name: string, role: string, avatarUrl: string | null) => void; onActive: (active: boolean) => void; onResetPin: (pin: string) => void;
}) {
  const { t } = useT();
  const [name, setName] = useState(member.name);
  const [role, setRole] = useState(member.role);
  // The picture as edited: the stored one until another is picked or it is removed ("").
  const [picture, setPicture] = useState(member.avatarUrl ?? '');
  const [picking, setPicking] = useState(false);
  const shown = useHeldPictures([picture]).get(picture);
  const pictureChanged = picture !== (member.avatarUrl ?? '');
  const [resetting, setResetting] = useState(false);
  const [pin, setPin] = useState('');
  const editable = member.source !== 'sync' && !mine;
  const choices = roles.some((r) => r.role === member.role) ? roles : [...roles, { role: member.role, bundle: null, grants: [], label: null }];
  const grants = roles.find((r) => r.role === role);
  if (resetting) {
    const submit = (typed: string) => {
      if (typed.length < PIN_MIN) return;
      setPin('');
      onResetPin(typed);
    };
    return (
      <TillDialog title={t('corvanto.staff_tab.reset_title', { name: member.name })} onClose={onClose} cancel footer={
        <button type="button" disabled={busy || pin.length < PIN_MIN} onClick={() => submit(pin)}>{t('corvanto.staff_tab.reset_pin')}</button>
      }>
        <p>{t('corvanto.staff_tab.reset_body', { name: member.name })}</p>
        <PinPad value={pin} onChange={setPin} onSubmit={submit} busy={busy} label={t('corvanto.staff_tab.your_pin')} />
      </TillDialog>
    );
  }
  return (
    <TillDialog title={member.name} onClose={onClose} cancel={editable} footer={editable ? (
      <>
        {member.active ? <button type="button" className="button-outline" disabled={busy} onClick={() => window.confirm(t('corvanto.staff_tab.deactivate_confirm', { name: member.name })) && onActive(false)}>{t('corvanto.staff_tab.deactivate')}</button> : null}
        <button type="button" disabled={busy || name.trim() === '' || (name.trim() === member.name && role === member.role && !pictureChanged)}
          onClick={() => onSave(name, role, pictureChanged ? picture : null)}>{t('corvanto.staff_tab.save')}</button>
      </>
    ) : undefined}>
      {editable ? (
        <>
          <label className="settings-dialog__field">{t('corvanto.staff_tab.name')}
            <input aria-label={t('corvanto.staff_tab.name')} type="text" value={name} onChange={(e) => setName(e.target.value)} />
          </label>
          <div className="settings-photo" role="group" aria-label={t('corvanto.staff_tab.photo')}>
            {shown ? <img src={shown} alt={t('corvanto.staff_tab.photo_of', { name: member.name })} className="settings-photo__picture" /> : <Face name={name} />}
            <button type="button" className="button-outline" disabled={busy} onClick={() => setPicking(true)}>
              {t(picture ? 'corvanto.staff_tab.replace_photo' : 'corvanto.staff_tab.add_photo')}
            </button>
            {picture ? <button type="button" className="button-outline" disabled={busy} onClick={() => setPicture('')}>{t('corvanto.staff_tab.remove_photo')}</button> : null}
          </div>
          {picking ? <GalleryPicker title={t('corvanto.staff_tab.choose_photo')} onClose={() => setPicking(false)} onPick={(url) => {
            setPicture(url);
            setPicking(false);
          }} /> : null}
          <label className="settings-dialog__field">{t('corvanto.staff_tab.role')}
            <select aria-label={t('corvanto.staff_tab.role')} className="settings-select" value={role} onChange={(e) => setRole(e.target.value)}>
              {choices.map((r) => <option key={r.role} value={r.role}>{roleLabel(r)}</option>)}
            </select>
          </label>
          <p className="settings-row__hint">{grantSummary(grants?.grants ?? [], EVERYTHING)}</p>
          {member.active ? null : <p>{t('corvanto.staff_tab.status')}: {t('corvanto.staff_tab.deactivated')} <button type="button" disabled={busy} onClick={() => onActive(true)}>{t('corvanto.staff_tab.reactivate')}</button></p>}
        </>
      ) : (
        <>
          <p>{t(mine ? 'corvanto.staff_tab.own_row' : 'corvanto.staff_tab.synced_row')}</p>
          <p>{labelOf(member.role)}</p>
        </>
      )}
      <p>
        {t('corvanto.staff_tab.pin')}: {member.hasPin ? t('corvanto.staff_tab.pin_is_set') : t('corvanto.staff_tab.pin_not_set')}{' '}
        {member.hasPin && !mine ? <button type="button" className="button-outline" onClick={() => setResetting(true)}>{t('corvanto.staff_tab.reset_pin')}</button> : null}
      </p>
      <p>{t('corvanto.staff_tab.last_active')}: {ageText(lastActive(member.lastActiveAt, loadedAt), t)}</p>
    </TillDialog>
  );
}

/** A member's face: the picture when one is held, else the initials of the name. */
function Face({ name, picture }: { name: string; picture?: string | undefined }) {
  return picture
    ? <img className="settings-avatar settings-avatar--picture" src={picture} alt="" />
    : <span className="settings-avatar" aria-hidden="true">{initials(name)}</span>;
}

function RolesSection({ loaded, actor, onDone, onNotice }: SectionProps & { actor: string }) {
  const { t } = useT();
  // The role open in the dialog: "new" while adding.
  const [open, setOpen] = useState<RoleGrants | 'new' | null>(null);
  const [busy, setBusy] = useState(false);
  const { managed, lockedLabels } = loaded.ownership;
  const shownGrants = (r: RoleGrants) => (r.bundle ? loaded.bundles[r.bundle] ?? r.grants : r.grants);
  const carrying = (role: string) => ({
    active: loaded.staff.filter((m) => m.active && m.role === role).length,
    all: loaded.staff.filter((m) => m.role === role).length,
  });
  const store = async (entries: RoleGrants[]) => {
    setBusy(true);
    const result = await commands.setRoles({ entries, defaultBundle: loaded.defaultBundle, actorStaffId: actor });
    setBusy(false);
    if (result.status === 'error') {
      onNotice({ tone: 'error', text: failed(result.error, t('corvanto.staff_tab.roles_failed')) });
      return;
    }
    setOpen(null);
    onNotice({ tone: 'ok', text: t('corvanto.staff_tab.roles_saved') });
    onDone();
  };
  const editing = open === 'new' ? null : open;
  return (
    <section className="settings-block">
      <h2>{t('corvanto.staff_tab.roles')}</h2>
      <p className="settings-row__hint">{t(managed ? 'corvanto.roles.managed_hint' : 'corvanto.staff_tab.roles_hint')}</p>
      <ul className="settings-list">
        {loaded.roles.map((r) => {
          const count = carrying(r.role).active;
          return (
            <li key={r.role}>
              <button type="button" className="button-link" aria-label={roleLabel(r)} onClick={() => setOpen(r)}><strong>{roleLabel(r)}</strong></button>
              {roleIdShown(r) ? <code> {r.role}</code> : null}
              {' — '}{grantSummary(shownGrants(r), EVERYTHING)}
              {' · '}{count === 0 ? t('corvanto.staff_tab.nobody_yet') : t('corvanto.staff_tab.people', { count })}
              {r.bundle ? <span className="settings-badge"> {t(r.bundle === 'full' ? 'corvanto.staff_tab.bundle_full' : 'corvanto.staff_tab.bundle_standard')}</span> : null}
            </li>
          );
        })}
      </ul>
      {managed ? null : (
        <button type="button" className="button-outline" disabled={Object.keys(loaded.bundles).length === 0} onClick={() => setOpen('new')}>{t('corvanto.staff_tab.add_role')}</button>
      )}
      {open ? (
        <RoleDialog key={editing?.role ?? 'new'} role={editing} roles={loaded.roles} bundles={loaded.bundles} carrying={editing ? carrying(editing.role) : { active: 0, all: 0 }}
          managed={managed} labelLocked={editing !== null && lockedLabels.includes(editing.role)} busy={busy} onClose={() => setOpen(null)}
          onSave={(entry) => void store(editing ? loaded.roles.map((r) => (r.role === editing.role ? entry : r)) : [...loaded.roles, entry])}
          onRemove={() => editing && void store(loaded.roles.filter((r) => r.role !== editing.role))} />
      ) : null}
    </section>
  );
}
