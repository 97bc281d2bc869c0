// The intake's sounds, synthesised with Web Audio: each a few short tones. Playing one raises the
// board's attention counter even when sound is off.
import { member, oneOf } from '../platform/guards';
import { updateIntakeBoard } from './board';

export const SOUNDS = ['ding', 'chime', 'bell', 'alarm', 'siren', 'buzz', 'off'] as const;
export type Sound = (typeof SOUNDS)[number];
export const CHIME_EVENTS = ['newOrder', 'newStoreOrder', 'pendingReminder', 'overdueReminder', 'disconnected'] as const;
export type ChimeEvent = (typeof CHIME_EVENTS)[number];
export const DEFAULT_CHIMES: Record<ChimeEvent, Sound> = {
  newOrder: 'chime', newStoreOrder: 'bell', pendingReminder: 'ding', overdueReminder: 'alarm', disconnected: 'siren',
};

// [frequency Hz, start s, length s, wave]
const TONES: Record<Exclude<Sound, 'off'>, [number, number, number, OscillatorType][]> = {
  ding: [[1200, 0, 0.25, 'sine']],
  chime: [[880, 0, 0.2, 'sine'], [1320, 0.18, 0.3, 'sine']],
  bell: [[660, 0, 0.6, 'triangle'], [1320, 0, 0.4, 'sine']],
  alarm: [[660, 0, 0.16, 'square'], [440, 0.18, 0.16, 'square'], [660, 0.36, 0.16, 'square']],
  siren: [[520, 0, 0.3, 'sawtooth'], [780, 0.3, 0.3, 'sawtooth'], [520, 0.6, 0.3, 'sawtooth']],
  buzz: [[180, 0, 0.4, 'square']],
};

let context: AudioContext | null = null;
let soundOn = true;

export function setSoundEnabled(on: boolean): void {
  soundOn = on;
}

export function chimeFor(event: ChimeEvent, overrides: unknown): Sound {
  const chosen = member(overrides, event);
  return oneOf(SOUNDS, chosen) ? chosen : DEFAULT_CHIMES[event];
}

export function playSound(sound: Sound): void {
  if (sound === 'off') return;
  updateIntakeBoard((b) => ({ ring: b.ring + 1 }));
  if (soundOn) sounded(sound);
}

/** A sound as the settings let staff hear it: played even with sound off, and raising no attention. */
export function previewSound(sound: Sound): void {
  if (sound !== 'off') sounded(sound);
}

function sounded(sound: Exclude<Sound, 'off'>): void {
  try {
    context ??= new AudioContext();
    const start = context.currentTime;
    for (const [frequency, at, length, wave] of TONES[sound]) {
      const tone = context.createOscillator();
      const gain = context.createGain();
      tone.type = wave;
      tone.frequency.value = frequency;
      gain.gain.setValueAtTime(0.2, start + at);
      gain.gain.exponentialRampToValueAtTime(0.001, start + at + length);
      tone.connect(gain).connect(context.destination);
      tone.start(start + at);
      tone.stop(start + at + length + 0.01);
    }
  } catch {
    // No audio in this window.
  }
}
