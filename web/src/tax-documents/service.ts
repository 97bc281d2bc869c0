// Where the revenue service is and how a call to it fails: its endpoints and XML namespace in one
// place (a test points them at its fake service), the SOAP and JSON calls over the back end's
// relay, and the failures with the classification the outbox keeps.
import { answerRetried } from '../platform/http-answers';

export type Endpoints = {
  waybill: string;
  invoice: string;
  json: string;
  registry: string;
};

const SERVICE_ENDPOINTS: Endpoints = {
  waybill: 'https://services.rs.ge/WayBillService/WayBillService.asmx',
  invoice: 'https://www.revenue.mof.ge/ntosservice/ntosservice.asmx',
  json: 'https://eapi.rs.ge',
  registry: 'https://www.rs.ge',
};

// ASP.NET web services' default namespace, which also prefixes the SOAPAction header.
export const SERVICE_NAMESPACE = 'http://tempuri.org/';

let endpoints: Endpoints = SERVICE_ENDPOINTS;

export const serviceEndpoints = (): Endpoints => endpoints;

/** Points every call at another service (a test's fake); without an argument, back at the real one. */
export function useServiceEndpoints(next: Endpoints = SERVICE_ENDPOINTS): void {
  endpoints = next;
}

export type Classification = 'retryable' | 'rejected';

/** A failed call: its sentence, its classification and what kind of failure it was. */
export class ServiceFailure extends Error {
  constructor(
    message: string,
    readonly classification: Classification,
    readonly status: number | null = null,
    readonly code: number | null = null,
  ) {
    super(message);
  }
}

export const rejected = (message: string): ServiceFailure => new ServiceFailure(message, 'rejected');
export const retryable = (message: string): ServiceFailure => new ServiceFailure(message, 'retryable');

// A refusing answer ends the document; any other status, or no answer, waits for another try.
export function transportFailure(status: number | null, message: string): ServiceFailure {
  if (status === null) return new ServiceFailure(message, 'retryable');
  return new ServiceFailure(`HTTP ${status}`, answerRetried(status) ? 'retryable' : 'rejected', status);
}

// -7 is the service's "try again later"; every other negative code is final.
export function serviceError(code: number, description: string | null): ServiceFailure {
  const sentence = description ? `Revenue Service error ${code}: ${description}` : `Revenue Service error ${code}`;
  return new ServiceFailure(sentence, code === -7 ? 'retryable' : 'rejected', null, code);
}

export type HttpRequest = {
  url: string;
  method: string;
  headers: string[][];
  body: string | null;
  secretPlaceholder?: string;
};
export type HttpAnswer = { status: number; contentType: string | null; body: string };

/** One request through the relay; throws an Error with the sentence when no answer came. */
export type Http = (request: HttpRequest) => Promise<HttpAnswer>;

// --- SOAP -------------------------------------------------------------------------------------

export type SoapValue = string | number | boolean | null | undefined | SoapValue[] | { [name: string]: SoapValue };

const escapeXml = (text: string): string =>
  text.replace(/[&<>"']/g, (c) => ({ '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&apos;' })[c]!);

function element(name: string, value: SoapValue): string {
  if (value === null || value === undefined) return '';
  if (Array.isArray(value)) return value.map((member) => element(name, member)).join('');
  if (typeof value === 'object')
    return `<${name}>${Object.entries(value)
      .map(([key, member]) => element(key, member))
      .join('')}</${name}>`;
  return `<${name}>${escapeXml(String(value))}</${name}>`;
}

export type SoapParams = [string, SoapValue][];

export function soapEnvelope(operation: string, params: SoapParams): string {
  return (
    '<?xml version="1.0" encoding="utf-8"?>' +
    '<soap:Envelope xmlns:soap="http://schemas.xmlsoap.org/soap/envelope/"><soap:Body>' +
    `<${operation} xmlns="${SERVICE_NAMESPACE}">${params.map(([name, value]) => element(name, value)).join('')}</${operation}>` +
    '</soap:Body></soap:Envelope>'
  );
}

/** An answer's elements as plain values: prefixes dropped, attributes ignored, texts trimmed. */
export type Tree = string | { [name: string]: Tree | Tree[] };

function treeOf(node: Element): Tree {
  const children = Array.from(node.children);
  if (children.length === 0) return (node.textContent ?? '').trim();
  const out: { [name: string]: Tree | Tree[] } = {};
  for (const child of children) {
    const name = child.localName;
    const value = treeOf(child);
    const held = out[name];
    if (held === undefined) out[name] = value;
    else if (Array.isArray(held)) held.push(value);
    else out[name] = [held, value];
  }
  return out;
}

export function readXml(text: string): Tree | null {
  const parsed = new DOMParser().parseFromString(text, 'text/xml');
  if (parsed.getElementsByTagName('parsererror').length > 0 || !parsed.documentElement) return null;
  return { [parsed.documentElement.localName]: treeOf(parsed.documentElement) };
}

export const child = (tree: Tree | Tree[] | undefined, name: string): Tree | Tree[] | undefined =>
  tree !== undefined && typeof tree === 'object' && !Array.isArray(tree) ? tree[name] : undefined;

export const textOf = (tree: Tree | Tree[] | undefined): string | null => (typeof tree === 'string' ? tree : null);

export const listOf = (tree: Tree | Tree[] | undefined): Tree[] =>
  tree === undefined ? [] : Array.isArray(tree) ? tree : [tree];

export function numberOf(tree: Tree | Tree[] | undefined): number | null {
  const text = textOf(tree);
  if (text === null || text === '' || !/^-?\d+(\.\d+)?$/.test(text)) return null;
  return Number(text);
}

const RELAY_DOWN = 'the Revenue Service could not be reached';

export type SoapFamily = 'waybill' | 'invoice';

export type SoapResult = { result: Tree; response: Tree };

/** One SOAP 1.1 call; the operation's result and its response element. */
export async function soapCall(http: Http, family: SoapFamily, operation: string, params: SoapParams, placeholder?: string): Promise<SoapResult> {
  const url = family === 'waybill' ? serviceEndpoints().waybill : serviceEndpoints().invoice;
  let answer: HttpAnswer;
  try {
    answer = await http({
      url,
      method: 'POST',
      headers: [
        ['Content-Type', 'text/xml; charset=utf-8'],
        ['SOAPAction', `${SERVICE_NAMESPACE}${operation}`],
      ],
      body: soapEnvelope(operation, params),
      ...(placeholder ? { secretPlaceholder: placeholder } : {}),
    });
  } catch {
    throw transportFailure(null, `Transport error calling ${operation}`);
  }
  const ok = answer.status >= 200 && answer.status <= 299;
  const tree = readXml(answer.body);
  const body = child(child(tree ?? undefined, 'Envelope'), 'Body');
  if (!tree || body === undefined) {
    if (ok) throw retryable(`Malformed SOAP response for ${operation}: ${answer.body.slice(0, 500)}`);
    throw transportFailure(answer.status, `HTTP ${answer.status} calling ${operation}: ${answer.body.slice(0, 200)}`);
  }
  const fault = child(body, 'Fault');
  if (fault !== undefined) throw rejected(textOf(child(fault, 'faultstring')) || `SOAP Fault for ${operation}`);
  if (!ok) throw transportFailure(answer.status, `HTTP ${answer.status} calling ${operation}`);
  const single = (t: Tree | Tree[]): Tree => (Array.isArray(t) ? (t[0] ?? '') : t);
  const response = child(body, `${operation}Response`);
  if (response === undefined) return { result: single(body), response: single(body) };
  const result = child(response, `${operation}Result`);
  return { result: result === undefined ? single(response) : single(result), response: single(response) };
}

/** The negative STATUS of a result (or of its RESULT member), if any. */
export function negativeStatus(result: Tree): number | null {
  for (const holder of [result, child(result, 'RESULT')]) {
    const status = numberOf(child(holder, 'STATUS'));
    if (status !== null && status < 0) return status;
  }
  return null;
}

// --- The JSON interface -----------------------------------------------------------------------

type JsonObject = Record<string, unknown>;
const isJsonObject = (value: unknown): value is JsonObject => typeof value === 'object' && value !== null && !Array.isArray(value);

export async function jsonCall(http: Http, path: string, body: JsonObject, token: string | null, placeholder?: string): Promise<unknown> {
  const headers: string[][] = [['Content-Type', 'application/json']];
  if (token !== null) headers.push(['Authorization', `bearer ${token}`]);
  let answer: HttpAnswer;
  try {
    answer = await http({ url: `${serviceEndpoints().json}${path}`, method: 'POST', headers, body: JSON.stringify(body), ...(placeholder ? { secretPlaceholder: placeholder } : {}) });
  } catch {
    throw transportFailure(null, `Transport error calling ${path}`);
  }
  const ok = answer.status >= 200 && answer.status <= 299;
  let parsed: unknown = {};
  if (answer.body.trim() !== '') {
    try {
      parsed = JSON.parse(answer.body);
    } catch {
      if (ok) throw retryable(`the Revenue Service answered ${path} with something unreadable: ${answer.body.slice(0, 200)}`);
      throw transportFailure(answer.status, `HTTP ${answer.status} from ${path}: ${answer.body.slice(0, 200)}`);
    }
  }
  const status = isJsonObject(parsed) && isJsonObject(parsed.STATUS) ? parsed.STATUS : null;
  if (status && typeof status.ID === 'number' && status.ID < 0) throw serviceError(status.ID, typeof status.TEXT === 'string' ? status.TEXT : null);
  if (!ok) throw transportFailure(answer.status, `HTTP ${answer.status} from ${path}: ${isJsonObject(parsed) ? String(parsed.message ?? '') : ''}`);
  return isJsonObject(parsed) ? parsed.DATA : undefined;
}

export { RELAY_DOWN, isJsonObject };
