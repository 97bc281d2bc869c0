import type { Note } from './useListing';

/** What the last call said: a status, or an alert when it was refused. */
export function NoteLine({ note }: { note: Note | null }) {
  if (!note) return null;
  return note.tone === 'error'
    ? <p className="listing-note listing-note--error" role="alert">{note.text}</p>
    : <p className="listing-note" role="status">{note.text}</p>;
}
