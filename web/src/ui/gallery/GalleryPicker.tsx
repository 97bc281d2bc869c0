// Picks one of the venue's held pictures, or adds one from a file first: for item photos, staff
// photos and the display logo alike. `onPick` gets the picture's url.
import { useEffect, useState } from 'react';

import { useT } from '../../i18n/react';
import { errorText } from '../../logger';
import { TillDialog } from '../Dialog';
import { addFont, addPicture, FONT_FILES, heldPictures, PICTURE_TYPES, thumbnails } from './pictures';
import './gallery.css';

export function GalleryPicker({ title, onPick, onClose }: { title?: string; onPick: (url: string) => void; onClose: () => void }) {
  const { t } = useT();
  const [urls, setUrls] = useState<string[] | null>(null);
  const [thumbs, setThumbs] = useState<Map<string, string>>(new Map());
  const [failure, setFailure] = useState<string | null>(null);
  const [adding, setAdding] = useState(false);
  const [kept, setKept] = useState<string | null>(null);

  const read = async () => {
    try {
      const held = await heldPictures();
      setUrls(held);
      setThumbs(await thumbnails(held));
      setFailure(null);
    } catch (error) {
      setFailure(errorText(error));
      setUrls((was) => was ?? []);
    }
  };
  useEffect(() => {
    void read();
  }, []);

  const add = async (file: File) => {
    setAdding(true);
    try {
      const url = await addPicture(file);
      onPick(url);
    } catch (error) {
      setFailure(errorText(error));
    } finally {
      setAdding(false);
    }
  };

  const keepFont = async (file: File) => {
    setAdding(true);
    setKept(null);
    try {
      const font = await addFont(file);
      setKept(font.name);
      setFailure(null);
    } catch (error) {
      setFailure(errorText(error));
    } finally {
      setAdding(false);
    }
  };

  return (
    <TillDialog title={title ?? t('corvanto.gallery.title')} onClose={onClose} wide footer={
      <button type="button" className="button-outline" onClick={onClose}>{t('corvanto.gallery.cancel')}</button>
    }>
      {failure ? <p role="alert">{failure}</p> : null}
      <FileField label={adding ? t('corvanto.gallery.adding') : t('corvanto.gallery.add')} accept={PICTURE_TYPES} disabled={adding} onFile={add} />
      <FileField label={t('corvanto.gallery.add_font')} accept={FONT_FILES} disabled={adding} onFile={keepFont} />
      {kept !== null ? <p role="status">{t('corvanto.gallery.font_kept', { name: kept })}</p> : null}
      {urls === null ? null : urls.length === 0 ? (
        <p>{t('corvanto.gallery.none')}</p>
      ) : (
        <ul className="gallery-grid" aria-label={t('corvanto.gallery.held')}>
          {urls.map((url, index) => (
            <li key={url}>
              <button type="button" className="gallery-grid__pick" aria-label={t('corvanto.gallery.picture', { n: index + 1 })} title={url} onClick={() => onPick(url)}>
                {thumbs.get(url) ? <img src={thumbs.get(url)} alt="" /> : <span className="gallery-grid__blank" />}
              </button>
            </li>
          ))}
        </ul>
      )}
    </TillDialog>
  );
}

// A file chooser as a button; the same file chosen again is taken again.
function FileField({ label, accept, disabled, onFile }: { label: string; accept: readonly string[]; disabled: boolean; onFile: (file: File) => Promise<void> }) {
  return (
    <label className="gallery-add button-outline">
      <span>{label}</span>
      <input type="file" accept={accept.join(',')} disabled={disabled} onChange={(event) => {
        const file = event.target.files?.[0];
        event.target.value = '';
        if (file) void onFile(file);
      }} />
    </label>
  );
}
