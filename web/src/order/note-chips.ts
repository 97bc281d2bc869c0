// The quick texts offered under a note field, and how a tap on one adds to the note.
import type { SettingsRead } from '../generated/records';

export const BUILT_IN_NOTES = [
  'allergy_nuts', 'allergy_peanut', 'allergy_gluten', 'allergy_lactose', 'allergy_shellfish', 'allergy_egg',
  'vegan', 'vegetarian', 'not_spicy', 'rush', 'serve_together', 'birthday',
] as const;

export type NoteChip = { key: string } | { text: string };
/** A list of quick texts as the engine reads it. */
export type StoredChips = NonNullable<SettingsRead['orders.noteBlocks']>;
const CHIP_TEXT_MAX = 32;

/** The chips of a stored list: built-in ones by a key of `known`, the venue's own texts trimmed and cut; null when no list is stored. */
export function chipsOf(list: StoredChips | null | undefined, known: readonly string[]): NoteChip[] | null {
  if (!list) return null;
  return list.flatMap((entry): NoteChip[] => {
    if (entry.key !== undefined && entry.key !== null && known.includes(entry.key)) return [{ key: entry.key }];
    if (typeof entry.text === 'string') {
      const cut = [...entry.text.trim()].slice(0, CHIP_TEXT_MAX).join('');
      return cut === '' ? [] : [{ text: cut }];
    }
    return [];
  });
}

export function noteChips(setting: StoredChips | null | undefined): NoteChip[] {
  return chipsOf(setting, BUILT_IN_NOTES) ?? BUILT_IN_NOTES.filter((key) => key !== 'rush').map((key) => ({ key }));
}

/** The note with a chip's text added, unless one of its comma-separated parts already is that text. */
export function appendChip(note: string, text: string): string {
  if (note.trim() === '') return text;
  const wanted = text.trim().toLocaleLowerCase();
  if (note.split(',').some((part) => part.trim().toLocaleLowerCase() === wanted)) return note;
  return `${note}, ${text}`;
}
