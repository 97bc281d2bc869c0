// The page's side of the analytics figures: three workers, two that each read the order rows and
// work out half of their figures, and one for the item rows, so the reports are read and counted
// side by side and off the page's thread. Where no worker can start (the tests' DOM), the same
// desks answer on the page's thread.
import type { CampaignMeasure } from './measure';
import { figuresDesk, type FiguresAnswer, type FiguresAsk, type ItemFigures, type OrderFigures, type RangeAsked, type FigureInputs } from './tab-figures';

export type Lane = 'orders' | 'items';
export type FiguresThread = 'worker' | 'page';
type Desk = Lane | 'money';
type Ask = (desk: Desk, ask: FiguresAsk) => Promise<FiguresAnswer>;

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

// `desks` names the desks a lane's rows are kept on: the order rows on two.
function workersOver(thread: FiguresThread, desks: Record<Lane, Desk[]>, ask: Ask, close: () => void): FiguresWorkers {
  const keepOn = async (desk: Desk, lane: Lane, name: string, text: string) => {
    const a = await ask(desk, { kind: 'keep', rows: lane, name, text });
    if (a.ok && a.kind === 'keep') return a.value;
    throw failure(a);
  };
  const money = desks.orders.includes('money') ? 'money' : 'orders';
  return {
    thread,
    close,
    keep: async (lane, name, text) => (await Promise.all(desks[lane].map((desk) => keepOn(desk, lane, name, text))))[0]!,
    drop: (lane, name) => {
      for (const desk of desks[lane]) ask(desk, { kind: 'drop', name }).catch(() => undefined);
    },
    orders: async (name, within, asked) => {
      const [a, b] = await Promise.all([ask('orders', { kind: 'counts', name, within, asked }), ask(money, { kind: 'money', name, within, asked })]);
      if (!(a.ok && a.kind === 'counts')) throw failure(a);
      if (!(b.ok && b.kind === 'money')) throw failure(b);
      return { ...a.value, ...b.value };
    },
    items: async (name) => {
      const a = await ask('items', { kind: 'items', name });
      if (a.ok && a.kind === 'items') return a.value;
      throw failure(a);
    },
    // Beside the money, which is the lighter half of the order figures.
    campaigns: async (name, inputs, today) => {
      const a = await ask(money, { kind: 'campaigns', name, inputs, today });
      if (a.ok && a.kind === 'campaigns') return a.value;
      throw failure(a);
    },
  };
}

function onThePage(): FiguresWorkers {
  const desks = { orders: figuresDesk(), items: figuresDesk() };
  return workersOver('page', { orders: ['orders'], items: ['items'] }, async (desk, ask) => desks[desk === 'money' ? 'orders' : desk](ask), () => undefined);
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
  let lanes: Record<Desk, ReturnType<typeof lane>>;
  try {
    lanes = { orders: lane(), money: lane(), items: lane() };
  } catch {
    return onThePage();
  }
  return workersOver('worker', { orders: ['orders', 'money'], items: ['items'] }, (which, ask) => lanes[which].ask(ask), () => {
    for (const l of Object.values(lanes)) l.worker.terminate();
  });
}
