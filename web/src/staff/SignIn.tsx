// The sign-in screen: the active staff by name (the last person to sign in here first), then the
// chosen person's PIN. A person without a PIN chooses one, typed twice. With nobody active yet it
// offers adding the first person, who then chooses their PIN the same way.
import { useCallback, useEffect, useState, type FormEvent } from 'react';

import { commands, type CommandError } from '../generated/bindings';
import { useT } from '../i18n/react';
import { Loading } from '../loading';
import { failureText, type Translate } from '../platform/failure-text';
import { store } from '../store';
import { PinPad } from './PinPad';
import { pinProof, PIN_MIN } from './pin';
import { checkPin, LAST_STAFF_KEY, readStaff, staffState, type StaffMember } from './state';

// The role of the first person: the one who may do everything until roles are set.
const FIRST_ROLE = 'owner';

type Roster = { status: 'loading' } | { status: 'failed'; error: CommandError } | { status: 'ok'; staff: StaffMember[] };
type Step = { kind: 'pin' } | { kind: 'choose' } | { kind: 'repeat'; first: string };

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

function PinEntry({ person, onBack }: { person: StaffMember; onBack: () => void }) {
  const { t } = useT();
  const [step, setStep] = useState<Step>(person.hasPin ? { kind: 'pin' } : { kind: 'choose' });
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
      if (step.kind === 'choose') {
        setError(null);
        setStep({ kind: 'repeat', first: typed });
      } else if (step.kind === 'repeat') {
        if (typed !== step.first) {
          setError(t('corvanto.login.pins_mismatch'));
          setStep({ kind: 'choose' });
          return;
        }
        setStep({ kind: 'choose' });
        const set = await commands.setStaffPin(person.id, await pinProof(typed));
        if (set.status === 'error') setError(refusedLine(set.error, t));
        else await signIn(typed);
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
      : step.kind === 'choose'
        ? t('corvanto.login.choose_pin', { count: PIN_MIN })
        : t('corvanto.login.repeat_pin');
  return (
    <section className="sign-in__pin" aria-labelledby="sign-in-prompt">
      <h2 id="sign-in-prompt">{prompt}</h2>
      <PinPad value={pin} onChange={(next) => { setPin(next); }} onSubmit={(typed) => void submit(typed)} busy={busy} label={t('corvanto.login.pin')} />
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
    const created = await commands.staffCreate(name.trim(), FIRST_ROLE, undefined);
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

  const load = useCallback(async () => {
    const [list, lastId] = await Promise.all([readStaff(), store.getItem(LAST_STAFF_KEY)]);
    setRoster(list.ok ? { status: 'ok', staff: rosterOrder(list.staff, lastId) } : { status: 'failed', error: list.error });
  }, []);
  useEffect(() => {
    void load();
  }, [load]);

  if (chosen) return <main className="sign-in"><PinEntry person={chosen} onBack={() => setChosen(null)} /></main>;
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
