// The quick texts offered under a note field, and how a tap on one adds to the note.
import { member, oneOf } from '../platform/guards';
import { jsonOrNull } from '../platform/settings';

export const BUILT_IN_NOTES = [
  'allergy_nuts', 'allergy_peanut', 'allergy_gluten', 'allergy_lactose', 'allergy_shellfish', 'allergy_egg',
  'vegan', 'vegetarian', 'not_spicy', 'rush', 'serve_together', 'birthday',
] as const;

export type NoteChip = { key: string } | { text: string };
const CHIP_TEXT_MAX = 32;

export function noteChips(setting: string | null): NoteChip[] {
  const list = jsonOrNull(setting);
  if (!Array.isArray(list)) return BUILT_IN_NOTES.filter((key) => key !== 'rush').map((key) => ({ key }));
  return list.flatMap((entry): NoteChip[] => {
    const key = member(entry, 'key');
    const text = member(entry, 'text');
    if (oneOf(BUILT_IN_NOTES, key)) return [{ key }];
    if (typeof text === 'string') {
      const cut = [...text.trim()].slice(0, CHIP_TEXT_MAX).join('');
      return cut === '' ? [] : [{ text: cut }];
    }
    return [];
  });
}

/** The note with a chip's text added, unless one of its comma-separated parts already is that text. */
export function appendChip(note: string, text: string): string {
  if (note.trim() === '') return text;
  const wanted = text.trim().toLocaleLowerCase();
  if (note.split(',').some((part) => part.trim().toLocaleLowerCase() === wanted)) return note;
  return `${note}, ${text}`;
}
