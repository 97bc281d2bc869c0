// The board's and the till's short sounds, played through web audio; a window that may not play
// sound stays silent.
let context: AudioContext | null = null;

const TONES: Record<string, number[]> = { chime: [880, 1320], alarm: [660, 440, 660], ding: [1200] };

export function playChime(sound: string): void {
  if (sound === 'off') return;
  try {
    context ??= new AudioContext();
    const start = context.currentTime;
    (TONES[sound] ?? TONES.chime!).forEach((frequency, i) => {
      const tone = context!.createOscillator();
      const gain = context!.createGain();
      tone.frequency.value = frequency;
      gain.gain.setValueAtTime(0.2, start + i * 0.18);
      gain.gain.exponentialRampToValueAtTime(0.001, start + i * 0.18 + 0.16);
      tone.connect(gain).connect(context!.destination);
      tone.start(start + i * 0.18);
      tone.stop(start + i * 0.18 + 0.17);
    });
  } catch {
    // No audio here.
  }
}
