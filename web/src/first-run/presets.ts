// A preset lays its defaults under the answers: anything already answered stays as answered.
import type { Answers, Preset } from './answers';

export const PRESET_DEFAULTS: Readonly<Record<Preset, Readonly<Answers>>> = Object.freeze({
  restaurant: { orderTypes: ['dine_in', 'take_away'], tables: true, kitchen: true },
  cafe_bar: { orderTypes: ['dine_in', 'take_away'], tables: false, kitchen: true },
  shop: { orderTypes: ['take_away'], tables: false, kitchen: false },
  other: {},
});

export function choosePreset(answers: Answers, preset: Preset): Answers {
  const defaults = PRESET_DEFAULTS[preset];
  const laid: Answers = { ...defaults, ...answers, preset };
  if (defaults.orderTypes && !answers.orderTypes) laid.orderTypes = [...defaults.orderTypes];
  return laid;
}
