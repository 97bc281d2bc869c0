// Which failed answers of an outside service are worth another try later, for every sender on
// the page. A status from 400 to 499 is the service refusing this very request, which fails the
// same way again, except the three that only say "not now": 408 (the request came too slowly),
// 425 (too early) and 429 (too many). Anything else, a 5xx above all, is the service's own trouble.
const NOT_NOW = new Set([408, 425, 429]);

export function answerRetried(status: number): boolean {
  return NOT_NOW.has(status) || status < 400 || status > 499;
}
