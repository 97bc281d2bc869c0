// Keyboard and bump-bar control: the actions, their keys, how a press is named and matched, and
// how a key is written for people.
export const ACTIONS = ['prev', 'next', 'lane_prev', 'lane_next', 'first', 'bump', 'undo', 'recall', 'all_day'] as const;
export type Action = (typeof ACTIONS)[number];
export type KeyMap = Record<Action, string[]>;

export const DEFAULT_KEYS: KeyMap = {
  prev: ['ArrowLeft'],
  next: ['ArrowRight'],
  lane_prev: ['ArrowUp'],
  lane_next: ['ArrowDown'],
  first: ['Home'],
  bump: ['Enter', 'NumpadEnter', 'Space'],
  undo: ['Backspace'],
  recall: ['KeyR'],
  all_day: ['KeyA'],
};

/** The stored map over the defaults: an action with a non-empty list of names replaces its defaults. */
export function resolveKeyMap(stored: unknown): KeyMap {
  const map: KeyMap = { ...DEFAULT_KEYS };
  if (typeof stored !== 'object' || stored === null) return map;
  for (const action of ACTIONS) {
    const keys: unknown = Reflect.get(stored, action);
    if (Array.isArray(keys) && keys.length > 0 && keys.every((k) => typeof k === 'string')) map[action] = keys;
  }
  return map;
}

export type Press = { code: string; key: string; ctrlKey: boolean; altKey: boolean; metaKey: boolean };

const MODIFIER_KEYS = ['Control', 'Shift', 'Alt', 'Meta', 'AltGraph', 'OS'];
export const isModifierKey = (press: Press) => MODIFIER_KEYS.includes(press.key);

/** The physical code (the value when there is none), after the names of the modifiers held. */
export function keyName(press: Press): string {
  const held = [press.ctrlKey && 'Control', press.altKey && 'Alt', press.metaKey && 'Meta'].filter(Boolean);
  return [...held, press.code || press.key].join('+');
}

/** The action a press stands for, or null. */
export function matchAction(map: KeyMap, press: Press): Action | null {
  if (isModifierKey(press)) return null;
  const name = keyName(press);
  const plain = !press.ctrlKey && !press.altKey && !press.metaKey;
  return ACTIONS.find((action) => map[action].includes(name) || (plain && map[action].includes(press.key))) ?? null;
}

const ARROWS: Record<string, string> = { ArrowLeft: '←', ArrowRight: '→', ArrowUp: '↑', ArrowDown: '↓' };
const SHORT: Record<string, string> = { Control: 'Ctrl', Alt: 'Alt', Meta: 'Meta' };

function part(name: string): string {
  if (SHORT[name]) return SHORT[name]!;
  if (ARROWS[name]) return ARROWS[name]!;
  if (name === 'NumpadEnter') return 'Num Enter';
  const letter = /^Key([A-Z])$/.exec(name);
  if (letter) return letter[1]!;
  const digit = /^Digit(\d)$/.exec(name);
  if (digit) return digit[1]!;
  const pad = /^Numpad(\d)$/.exec(name);
  if (pad) return `Num ${pad[1]}`;
  return name;
}

/** A key name as people read it: "Ctrl+B", "←", "Num 5". */
export const keyLabel = (name: string) => name.split('+').map(part).join('+');
export const keysLabel = (names: readonly string[]) => names.map(keyLabel).join(' / ');

/** The other action that already uses this key, or null. */
export function keyTakenBy(map: KeyMap, action: Action, name: string): Action | null {
  return ACTIONS.find((other) => other !== action && map[other].includes(name)) ?? null;
}
