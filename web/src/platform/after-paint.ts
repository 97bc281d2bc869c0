// Work an event asks for that the screen does not wait on (a badge's count, a receipt, a platform's
// status) starts once the frame that draws the event's own change has been painted: run in the same
// turn, its reads and their answers' renders came before that frame. A window that paints no
// frames (hidden, minimised) still runs it, after LATEST_MS.
export const LATEST_MS = 100;

export function afterPaint(work: () => void): void {
  let done = false;
  let latest: ReturnType<typeof setTimeout> | undefined;
  const run = () => {
    if (done) return;
    done = true;
    if (latest !== undefined) clearTimeout(latest);
    work();
  };
  // Without frames at all (a test's page, the print service's own tests) it runs in the next task.
  if (typeof requestAnimationFrame !== 'function') {
    setTimeout(run, 0);
    return;
  }
  latest = setTimeout(run, LATEST_MS);
  // The frame's callback runs before its paint: the task queued from it runs after.
  requestAnimationFrame(() => setTimeout(run, 0));
}

/** `afterPaint` as a promise. */
export const painted = (): Promise<void> => new Promise((resolve) => afterPaint(resolve));
