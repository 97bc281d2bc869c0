// A till that replaces one that is gone: the venue comes back from its backup folder, and this
// device carries on as its master. The passphrase is held only while this screen is shown and
// goes to the back end with the import, which keeps it once it has opened the archive.
import { useState } from 'react';

import { formatDateTime } from '../format/dates';
import { commands, type CommandError } from '../generated/bindings';
import type { DeviceProfile, OffsiteArchive, OffsiteDestination } from '../generated/records';
import { useT } from '../i18n/react';
import { Toasts } from '../ui/Toasts';
import './join.css';

const I = 'corvanto.import.';

const textOf = (error: CommandError) => (typeof error === 'string' ? error : error.kind === 'rejected' ? error.rejection.message : error.message);
const archiveLabel = (a: OffsiteArchive) => (a.createdAt && a.createdAt.includes('T') ? formatDateTime(a.createdAt) : a.name);

export function ImportScreen({ onDone, onBack }: { onDone: (profile: DeviceProfile) => void; onBack: () => void }) {
  const { t } = useT();
  const [destination, setDestination] = useState<OffsiteDestination | null>(null);
  const [archives, setArchives] = useState<OffsiteArchive[] | null>(null);
  const [chosen, setChosen] = useState('');
  const [passphrase, setPassphrase] = useState('');
  const [listError, setListError] = useState<string | null>(null);
  const [failure, setFailure] = useState<string | null>(null);
  const [working, setWorking] = useState(false);

  const choose = async () => {
    if (working) return;
    setWorking(true);
    try {
      const picked = await commands.pickFolder().catch(() => null);
      if (typeof picked !== 'string' || picked === '') return;
      const next: OffsiteDestination = { kind: 'localPath', path: picked };
      const listed = await commands.importListArchives({ destination: next });
      setDestination(next);
      setFailure(null);
      if (listed.status === 'error') {
        setListError(textOf(listed.error));
        setArchives(null);
        return;
      }
      setListError(null);
      setArchives(listed.data);
      setChosen(listed.data[0]?.name ?? '');
    } finally {
      setWorking(false);
    }
  };

  const restore = async () => {
    if (working || !destination || chosen === '') return;
    setWorking(true);
    setFailure(null);
    const done = await commands.importVenue({ destination, name: chosen, passphrase }).catch((e: unknown) => ({ status: 'error' as const, error: String(e) }));
    if (done.status === 'ok') {
      setPassphrase('');
      onDone(done.data);
      return;
    }
    const error = done.error;
    const wrong = typeof error === 'object' && error.kind === 'rejected' && error.rejection.code === 'UNAUTHENTICATED';
    setFailure(wrong ? t(`${I}passphrase_wrong`) : textOf(error));
    setWorking(false);
  };

  return (
    <main className="join-screen import-screen" aria-labelledby="import-title">
      <h2 id="import-title">{t(`${I}title`)}</h2>
      <p>{t(`${I}lead`)}</p>
      <button type="button" className="till-button till-button--primary" disabled={working} onClick={() => void choose()}>
        {t(destination ? `${I}other_folder` : `${I}choose_folder`)}
      </button>
      {destination?.path ? <p className="import-screen__folder">{destination.path}</p> : null}
      {listError ? <p role="alert">{listError}</p> : null}
      {archives !== null && archives.length === 0 ? <p>{t(`${I}none_here`)}</p> : null}
      {archives !== null && archives.length > 0 ? (
        <>
          <fieldset className="join-screen__roles import-screen__archives">
            <legend>{t(`${I}which`)}</legend>
            {archives.map((a, i) => (
              <label key={a.name} className="import-screen__archive">
                <input type="radio" name="import-archive" value={a.name} checked={chosen === a.name} disabled={working} onChange={() => setChosen(a.name)} />
                <span>{archiveLabel(a)}{i === 0 ? ` — ${t(`${I}newest`)}` : ''}</span>
              </label>
            ))}
          </fieldset>
          <label className="import-screen__pass">
            <span>{t(`${I}passphrase`)}</span>
            <input type="password" autoComplete="off" value={passphrase} disabled={working} onChange={(e) => setPassphrase(e.target.value)} />
          </label>
          <p>{t(`${I}afterwards`)}</p>
          <button type="button" className="till-button till-button--primary" disabled={working || chosen === ''} onClick={() => void restore()}>
            {t(working ? `${I}restoring` : `${I}restore`)}
          </button>
        </>
      ) : null}
      {failure ? <p role="alert">{failure}</p> : null}
      <button type="button" className="till-button till-button--outline" disabled={working} onClick={onBack}>{t('common.back')}</button>
      <Toasts />
    </main>
  );
}
