// The page's side of the analytics figures: two workers, one for the order rows and one for the
// item rows, so the two reports are read and counted side by side and off the page's thread.
// Where no worker can start (the tests' DOM), the same desks answer on the page's thread.
import type { CampaignMeasure } from './measure';
import { figuresDesk, type FiguresAnswer, type FiguresAsk, type ItemFigures, type OrderFigures, type RangeAsked, type FigureInputs } from './tab-figures';

export type Lane = 'orders' | 'items';
export type FiguresThread = 'worker' | 'page';
type Ask = (lane: Lane, ask: FiguresAsk) => Promise<FiguresAnswer>;

export interface FiguresWorkers {
  readonly thread: FiguresThread;
  /** Reads a report's text on its lane and keeps its rows under `name`; answers how many. */
  keep(lane: Lane, name: string, text: string): Promise<number>;
  drop(lane: Lane, name: string): void;
  orders(name: string, within: boolean, asked: RangeAsked): Promise<OrderFigures>;
  items(name: string): Promise<ItemFigures>;
  campaigns(name: string, inputs: FigureInputs, today: string): Promise<Record<string, CampaignMeasure>>;
  close(): void;
}

const failure = (answer: FiguresAnswer) => new Error(answer.ok ? `unexpected-answer:${answer.kind}` : answer.error);

function workersOver(thread: FiguresThread, ask: Ask, close: () => void): FiguresWorkers {
  return {
    thread,
    close,
    keep: async (lane, name, text) => {
      const a = await ask(lane, { kind: 'keep', rows: lane, name, text });
      if (a.ok && a.kind === 'keep') return a.value;
      throw failure(a);
    },
    drop: (lane, name) => void ask(lane, { kind: 'drop', name }).catch(() => undefined),
    orders: async (name, within, asked) => {
      const a = await ask('orders', { kind: 'orders', name, within, asked });
      if (a.ok && a.kind === 'orders') return a.value;
      throw failure(a);
    },
    items: async (name) => {
      const a = await ask('items', { kind: 'items', name });
      if (a.ok && a.kind === 'items') return a.value;
      throw failure(a);
    },
    campaigns: async (name, inputs, today) => {
      const a = await ask('orders', { kind: 'campaigns', name, inputs, today });
      if (a.ok && a.kind === 'campaigns') return a.value;
      throw failure(a);
    },
  };
}

function onThePage(): FiguresWorkers {
  const desks = { orders: figuresDesk(), items: figuresDesk() };
  return workersOver('page', async (lane, ask) => desks[lane](ask), () => undefined);
}

type Waiting = { resolve: (answer: FiguresAnswer) => void; reject: (failure: Error) => void };

function lane(): { worker: Worker; ask(ask: FiguresAsk): Promise<FiguresAnswer> } {
  const worker = new Worker(new URL('./figures.worker.ts', import.meta.url), { type: 'module' });
  const waiting = new Map<number, Waiting>();
  let next = 0;
  worker.onmessage = (event: MessageEvent<{ id: number; answer: FiguresAnswer }>) => {
    const w = waiting.get(event.data.id);
    waiting.delete(event.data.id);
    w?.resolve(event.data.answer);
  };
  // A worker that cannot load or that fails fails every question still open.
  worker.onerror = (event) => {
    event.preventDefault();
    for (const w of waiting.values()) w.reject(new Error(`figures-worker-failed:${event.message}`));
    waiting.clear();
  };
  return {
    worker,
    ask: (ask) => new Promise<FiguresAnswer>((resolve, reject) => {
      const id = (next += 1);
      waiting.set(id, { resolve, reject });
      worker.postMessage({ id, ask });
    }),
  };
}

export function figuresWorkers(): FiguresWorkers {
  if (typeof Worker === 'undefined') return onThePage();
  let lanes: Record<Lane, ReturnType<typeof lane>>;
  try {
    lanes = { orders: lane(), items: lane() };
  } catch {
    return onThePage();
  }
  return workersOver('worker', (which, ask) => lanes[which].ask(ask), () => {
    lanes.orders.worker.terminate();
    lanes.items.worker.terminate();
  });
}
