// The sign-in screen: the active staff by name (the last person to sign in here first), then the
// chosen person's PIN. A person without a PIN chooses one, typed twice, once a manager (someone
// who may staff.write) has stood in for them with their own PIN: whoever chooses a first PIN
// becomes that person. With nobody active yet it offers adding the first person, who then
// chooses their PIN the same way, with no manager to ask while nobody has a PIN.
import { useCallback, useEffect, useState, type FormEvent } from 'react';

import { commands, type CommandError } from '../generated/bindings';
import { useT } from '../i18n/react';
import { Loading } from '../loading';
import { failureText, type Translate } from '../platform/failure-text';
import { store } from '../store';
import { PinPad } from './PinPad';
import { pinProof, PIN_MIN } from './pin';
import { checkPin, LAST_STAFF_KEY, readStaff, staffMemberOf, staffState, type StaffMember } from './state';

// The role of the first person: the one who may do everything until roles are set.
const FIRST_ROLE = 'owner';

type Roster = { status: 'loading' } | { status: 'failed'; error: CommandError } | { status: 'ok'; staff: StaffMember[] };
// The manager who lets a first PIN be chosen, with the proof of their PIN.
type Manager = { id: string; proof: string };
type Step =
  | { kind: 'pin' }
  | { kind: 'manager' }
  | { kind: 'manager_pin'; manager: StaffMember }
  | { kind: 'choose'; manager: Manager | null }
  | { kind: 'repeat'; first: string; manager: Manager | null };

/** The line under a pad after a refused or failed attempt: the pad's own title and the refusal's detail. */
export function refusedLine(error: CommandError, t: Translate): string {
  const { title, detail } = failureText(error, t);
  const shown = typeof error !== 'string' && error.kind === 'rejected' ? detail : title;
  return shown ? `${t('corvanto.login.pin_refused')} — ${shown}` : t('corvanto.login.pin_refused');
}

/** Active members by name, the last one signed in here first. */
export function rosterOrder(staff: StaffMember[], lastId: unknown): StaffMember[] {
  const active = staff.filter((m) => m.active).sort((a, b) => a.name.localeCompare(b.name));
  const last = active.find((m) => m.id === lastId);
  return last ? [last, ...active.filter((m) => m !== last)] : active;
}

/** Who may let a first PIN be chosen: the active colleagues with a PIN who may staff.write. */
function Managers({ person, onPick }: { person: StaffMember; onPick: (manager: StaffMember) => void }) {
  const { t } = useT();
  const [managers, setManagers] = useState<StaffMember[] | null>(null);
  const [error, setError] = useState<CommandError | null>(null);
  useEffect(() => {
    let live = true;
    void commands.getStaffHolding({ permission: 'staff.write', exceptStaffId: person.id }).then((result) => {
      if (!live) return;
      if (result.status === 'error') setError(result.error);
      else setManagers(rosterOrder(result.data.map(staffMemberOf).filter((m): m is StaffMember => m !== null), null));
    });
    return () => {
      live = false;
    };
  }, [person.id]);
  if (error) return <p className="sign-in__error" role="alert">{refusedLine(error, t)}</p>;
  if (!managers) return <Loading label={t('common.loading')} />;
  return (
    <ul className="sign-in__roster" aria-label={t('corvanto.login.managers')}>
      {managers.map((manager) => (
        <li key={manager.id}>
          <button type="button" onClick={() => onPick(manager)}>{manager.name}</button>
        </li>
      ))}
    </ul>
  );
}

function PinEntry({ person, firstRun, onBack }: { person: StaffMember; firstRun: boolean; onBack: () => void }) {
  const { t } = useT();
  const [step, setStep] = useState<Step>(
    person.hasPin ? { kind: 'pin' } : firstRun ? { kind: 'choose', manager: null } : { kind: 'manager' },
  );
  const [pin, setPin] = useState('');
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);

  const signIn = async (typed: string) => {
    const check = await checkPin(person.id, typed);
    if (check.verdict === 'match') staffState.login(person);
    else setError(check.verdict === 'wrong_pin' ? t('corvanto.login.wrong_pin') : refusedLine(check.error, t));
  };

  const submit = async (typed: string) => {
    setPin('');
    setBusy(true);
    try {
      if (step.kind === 'manager_pin') {
        setError(null);
        setStep({ kind: 'choose', manager: { id: step.manager.id, proof: await pinProof(typed) } });
      } else if (step.kind === 'choose') {
        setError(null);
        setStep({ kind: 'repeat', first: typed, manager: step.manager });
      } else if (step.kind === 'repeat') {
        if (typed !== step.first) {
          setError(t('corvanto.login.pins_mismatch'));
          setStep({ kind: 'choose', manager: step.manager });
          return;
        }
        const { manager } = step;
        const set = await commands.setStaffPin({ staffId: person.id, pinHash: await pinProof(typed), managerStaffId: manager?.id, managerPinProof: manager?.proof });
        if (set.status === 'error') {
          setError(refusedLine(set.error, t));
          // A manager's PIN that did not pass is asked for again, from the choice of manager.
          setStep(manager ? { kind: 'manager' } : { kind: 'choose', manager: null });
        } else {
          setStep({ kind: 'choose', manager: null });
          await signIn(typed);
        }
      } else {
        await signIn(typed);
      }
    } finally {
      setBusy(false);
    }
  };

  const prompt =
    step.kind === 'pin'
      ? t('corvanto.login.enter_pin', { name: person.name })
      : step.kind === 'manager'
        ? t('corvanto.login.manager_first', { name: person.name })
        : step.kind === 'manager_pin'
          ? t('corvanto.login.enter_pin', { name: step.manager.name })
          : step.kind === 'choose'
            ? t('corvanto.login.choose_pin', { count: PIN_MIN })
            : t('corvanto.login.repeat_pin');
  return (
    <section className="sign-in__pin" aria-labelledby="sign-in-prompt">
      <h2 id="sign-in-prompt">{prompt}</h2>
      {step.kind === 'manager' ? (
        <Managers person={person} onPick={(manager) => { setError(null); setStep({ kind: 'manager_pin', manager }); }} />
      ) : (
        <PinPad value={pin} onChange={(next) => { setPin(next); }} onSubmit={(typed) => void submit(typed)} busy={busy} label={t('corvanto.login.pin')} />
      )}
      {error ? <p className="sign-in__error" role="alert">{error}</p> : <p className="sign-in__error" />}
      <button type="button" className="sign-in__back" onClick={onBack}>
        {t('common.back')}
      </button>
    </section>
  );
}

function FirstMember({ onAdded }: { onAdded: () => void }) {
  const { t } = useT();
  const [name, setName] = useState('');
  const [error, setError] = useState<string | null>(null);
  const add = async (event: FormEvent) => {
    event.preventDefault();
    const created = await commands.staffCreate({ name: name.trim(), role: FIRST_ROLE });
    if (created.status === 'error') setError(refusedLine(created.error, t));
    else onAdded();
  };
  return (
    <form className="sign-in__first" onSubmit={(event) => void add(event)}>
      <h2>{t('corvanto.login.first_member')}</h2>
      <label>
        {t('corvanto.login.first_member_name')}
        <input value={name} autoComplete="off" onChange={(event) => setName(event.target.value)} />
      </label>
      {error ? <p className="sign-in__error" role="alert">{error}</p> : null}
      <button type="submit" disabled={name.trim() === ''}>
        {t('corvanto.login.first_member_add')}
      </button>
    </form>
  );
}

export function SignIn() {
  const { t } = useT();
  const [roster, setRoster] = useState<Roster>({ status: 'loading' });
  const [chosen, setChosen] = useState<StaffMember | null>(null);
  // The first-run set-up: nobody has a PIN yet, so there is no manager to ask.
  const firstRun = roster.status === 'ok' && !roster.staff.some((m) => m.hasPin);

  const load = useCallback(async () => {
    const [list, lastId] = await Promise.all([readStaff(), store.getItem(LAST_STAFF_KEY)]);
    setRoster(list.ok ? { status: 'ok', staff: rosterOrder(list.staff, lastId) } : { status: 'failed', error: list.error });
  }, []);
  useEffect(() => {
    void load();
  }, [load]);

  if (chosen) return <main className="sign-in"><PinEntry person={chosen} firstRun={firstRun} onBack={() => setChosen(null)} /></main>;
  return (
    <main className="sign-in">
      <h1>{t('corvanto.login.title')}</h1>
      {roster.status === 'loading' ? <Loading brand label={t('common.loading')} /> : null}
      {roster.status === 'failed' ? (
        <div className="sign-in__failed" role="alert">
          <p>{t('corvanto.login.err_staff_list')}</p>
          <p className="error-text">{failureText(roster.error, t).title}</p>
          <button type="button" onClick={() => void load()}>{t('common.retry')}</button>
        </div>
      ) : null}
      {roster.status === 'ok' && roster.staff.length === 0 ? (
        <FirstMember
          onAdded={async () => {
            const list = await readStaff();
            const [only, ...more] = list.ok ? rosterOrder(list.staff, null) : [];
            if (only && more.length === 0) setChosen(only);
            else void load();
          }}
        />
      ) : null}
      {roster.status === 'ok' && roster.staff.length > 0 ? (
        <ul className="sign-in__roster">
          {roster.staff.map((person) => (
            <li key={person.id}>
              <button type="button" onClick={() => setChosen(person)}>{person.name}</button>
            </li>
          ))}
        </ul>
      ) : null}
    </main>
  );
}
