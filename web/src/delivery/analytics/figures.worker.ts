// The analytics tab's figures, worked out off the page's thread: the page hands the report
// answers' text here, and gets back only what its cards draw.
import { figuresDesk, type FiguresAsk } from './tab-figures';

const desk = figuresDesk();
self.onmessage = (event: MessageEvent<{ id: number; ask: FiguresAsk }>) => self.postMessage({ id: event.data.id, answer: desk(event.data.ask) });
