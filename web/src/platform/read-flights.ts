// Reads asked for while the same read is on its way share one more read that starts after it:
// a burst of events (a payment stores three) costs two reads of the order, not one per event, and
// every caller still waits for a read that began after it asked.

type Flight = { done: Promise<void>; next: Promise<void> | null };

/** Wraps `read` so that concurrent asks for one key are folded as above. */
export function foldedReads(read: (key: string) => Promise<void>): (key: string) => Promise<void> {
  const flights = new Map<string, Flight>();
  const start = (key: string): Flight => {
    const flight: Flight = { done: read(key).catch(() => undefined), next: null };
    flights.set(key, flight);
    void flight.done.then(() => {
      if (flights.get(key) === flight && flight.next === null) flights.delete(key);
    });
    return flight;
  };
  return (key) => {
    const flight = flights.get(key);
    if (!flight) return start(key).done;
    flight.next ??= flight.done.then(() => start(key).done);
    return flight.next;
  };
}
