// "Chimes" of the Receiving sub-tab: the sound of each online-order alert on this venue's
// terminals, each with a button to hear it.
import { useT } from '../../i18n/react';
import { CHIME_EVENTS, previewSound, SOUNDS, type ChimeEvent, type Sound } from '../../intake/chimes';
import { S } from './SetupScreen';

export function ChimesBlock({ chimes, onChimes }: { chimes: Record<ChimeEvent, Sound>; onChimes: (next: Record<ChimeEvent, Sound>) => void }) {
  const { t } = useT();
  return (
    <section role="region" className="settings-block" aria-label={t(`${S}chimes_title`)}>
      <h3 className="settings-block__title">{t(`${S}chimes_title`)}</h3>
      <p>{t(`${S}chimes_note`)}</p>
      {CHIME_EVENTS.map((event) => {
        const name = t(`${S}chime_${event}`);
        return (
          <div key={event} className="settings-row">
            <span>{name}</span>
            <select aria-label={name} value={chimes[event]} onChange={(e) => onChimes({ ...chimes, [event]: SOUNDS.find((s) => s === e.target.value) ?? chimes[event] })}>
              {SOUNDS.map((sound) => <option key={sound} value={sound}>{t(`${S}sound_${sound}`)}</option>)}
            </select>
            <button type="button" className="till-button till-button--outline" aria-label={`${t(`${S}chime_test`)} ${name}`} disabled={chimes[event] === 'off'} onClick={() => previewSound(chimes[event])}>
              {t(`${S}chime_test`)}
            </button>
          </div>
        );
      })}
    </section>
  );
}
