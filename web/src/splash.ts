// The boot splash painted by the page itself, taken away once the first real screen has painted
// and nothing holds it. It never fades over the work area: a film that is playing is let finish,
// anything else is cut at once, so nobody sees a half-drawn splash over a half-drawn screen.

let holds = 0;
let dismissing = false;

function splash(): HTMLElement | null {
  return document.getElementById('boot-splash');
}

export function holdBootSplash(): void {
  holds += 1;
}

export function releaseBootSplash(): void {
  holds = Math.max(0, holds - 1);
}

const sleep = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));

async function picturesDecoded(): Promise<void> {
  const pictures = [...document.querySelectorAll<HTMLImageElement>('#root img')];
  if (pictures.length === 0) return;
  const decoded = Promise.all(pictures.map((img) => img.decode().catch(() => undefined)));
  await Promise.race([decoded, sleep(400)]);
}

/** What is left of the film's intro, in ms; 0 when no film is playing. */
function filmLeft(element: HTMLElement): number {
  const reduced = window.matchMedia?.('(prefers-reduced-motion: reduce)').matches ?? false;
  const t0 = Number(element.dataset.t0);
  const intro = Number(element.dataset.introMs);
  if (reduced || element.dataset.t0 === undefined || !(t0 >= 0) || !(intro > 0)) return 0;
  return Math.max(0, Math.min(intro, intro - (performance.now() - t0)));
}

async function dismiss(): Promise<void> {
  const element = splash();
  if (holds > 0 || dismissing || !element) return;
  dismissing = true;
  await picturesDecoded();
  const left = filmLeft(element);
  if (left > 0) await sleep(left);
  dismissing = false;
  if (holds === 0) element.remove();
}

/** Always runs in a microtask, never synchronously. */
export function dismissBootSplash(): void {
  queueMicrotask(() => {
    void dismiss();
  });
}
