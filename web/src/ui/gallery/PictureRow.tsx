// A setting that holds one picture: the picture (or its address while it is read), picked from the
// venue's held pictures, or cleared. The words are the setting's own.
import { useState } from 'react';

import { GalleryPicker } from './GalleryPicker';

export type PictureRowWords = {
  /** The setting's name, read out for the group (and shown before it when `labelled`). */
  name: string;
  /** What stands when no picture is chosen. */
  none: string;
  picture: string;
  choose: string;
  replace: string;
  clear: string;
  dialog: string;
};

export function PictureRow({ url, shown, words, labelled = false, onChange }: {
  url: string;
  shown: string | undefined;
  words: PictureRowWords;
  labelled?: boolean;
  onChange: (url: string) => void;
}) {
  const [picking, setPicking] = useState(false);
  return (
    <div className="settings-row settings-photo" role="group" aria-label={words.name} data-settings-field="">
      {labelled ? <span className="settings-row__label">{words.name}</span> : null}
      {url === '' ? <span>{words.none}</span>
        : shown ? <img className="settings-photo__picture" src={shown} alt={words.picture} />
          : <code className="settings-photo__url">{url}</code>}
      <button type="button" className="button-outline" onClick={() => setPicking(true)}>
        {url === '' ? words.choose : words.replace}
      </button>
      {url === '' ? null : <button type="button" className="button-outline" onClick={() => onChange('')}>{words.clear}</button>}
      {picking ? <GalleryPicker title={words.dialog} onClose={() => setPicking(false)} onPick={(picked) => {
        onChange(picked);
        setPicking(false);
      }} /> : null}
    </div>
  );
}
