// The boot splash painted by the page itself, taken away once the first real screen has painted
// and nothing holds it.

let holds = 0;
let dismissing = false;

function splash(): HTMLElement | null {
  return document.getElementById('boot-splash');
}

export function holdBootSplash(): void {
  holds += 1;
  splash()?.classList.remove('boot-splash--out');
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

async function dismiss(): Promise<void> {
  const element = splash();
  if (holds > 0 || dismissing || !element) return;
  dismissing = true;
  await picturesDecoded();
  const reduced = window.matchMedia?.('(prefers-reduced-motion: reduce)').matches ?? false;
  const t0 = Number(element.dataset.t0);
  const intro = Number(element.dataset.introMs);
  if (!reduced && element.dataset.t0 !== undefined && t0 >= 0 && intro > 0) {
    const remaining = intro - (performance.now() - t0);
    if (remaining > 0 && remaining <= 300) await sleep(remaining);
  }
  if (holds > 0) {
    dismissing = false;
    return;
  }
  element.classList.add('boot-splash--out');
  await sleep(250);
  dismissing = false;
  if (holds === 0) element.remove();
}

/** Always runs in a microtask, never synchronously. */
export function dismissBootSplash(): void {
  queueMicrotask(() => {
    void dismiss();
  });
}
