// The lines of a delivery address, built once for the till's delivery panel, the bag slip's
// block and the parcel label: the address as its country writes it (or street, second line,
// postcode with city, country), then the flat's parts on one line, the door code and the note for
// the driver. Each caller brings the words of its own language.
import type { ExternalDeliveryAddress } from '../generated/records';

export type AddressParts = {
  company?: string | null;
  /** The address as its country writes it, line by line; else the parts below. */
  formattedLines?: string[] | null;
  street?: string | null;
  line2?: string | null;
  postcode?: string | null;
  city?: string | null;
  country?: string | null;
  apt?: string | null;
  floor?: string | null;
  entrance?: string | null;
  building?: string | null;
  doorCode?: string | null;
  instructions?: string | null;
  noContact?: boolean;
};

export type AddressWords = {
  apt: (value: string) => string;
  floor: (value: string) => string;
  entrance: (value: string) => string;
  building: (value: string) => string;
  doorCode: (value: string) => string;
  instructions: (value: string) => string;
  /** The line for a guest who asked to be left the bag at the door; none leaves it out. */
  noContact?: string;
};

export const ENGLISH_ADDRESS_WORDS: AddressWords = {
  apt: (v) => `Apt ${v}`,
  floor: (v) => `Floor ${v}`,
  entrance: (v) => `Entrance ${v}`,
  building: (v) => `Building ${v}`,
  doorCode: (v) => `Door code: ${v}`,
  instructions: (v) => `\u201c${v}\u201d`,
  noContact: 'Leave it at the door \u2014 no contact',
};

const present = (value: string | null | undefined): value is string => typeof value === 'string' && value.trim() !== '';

/** The parts of a stored delivery address, its formatted text split into its lines. */
export function addressPartsOf(a: ExternalDeliveryAddress | null | undefined): AddressParts | null {
  if (!a) return null;
  const formatted = (a.formatted ?? '').split('\n').map((l) => l.trim()).filter((l) => l !== '');
  return {
    company: a.company ?? null,
    formattedLines: formatted.length > 0 ? formatted : null,
    street: a.street ?? null,
    line2: a.line2 ?? null,
    postcode: a.postcode ?? null,
    city: a.city ?? null,
    country: a.country ?? null,
    apt: a.apartment ?? null,
    floor: a.floor ?? null,
    entrance: a.entrance ?? null,
    building: a.building ?? null,
    doorCode: a.accessCode ?? null,
    instructions: a.instructions ?? null,
    noContact: a.noContact === true,
  };
}

export function addressLines(d: AddressParts, words: AddressWords = ENGLISH_ADDRESS_WORDS): string[] {
  const lines: string[] = [];
  if (present(d.company)) lines.push(d.company.trim());
  const formatted = (d.formattedLines ?? []).filter(present).map((l) => l.trim());
  if (formatted.length > 0) lines.push(...formatted);
  else {
    if (present(d.street)) lines.push(d.street.trim());
    if (present(d.line2)) lines.push(d.line2.trim());
    const town = [d.postcode, d.city].filter(present).map((x) => x.trim()).join(' ');
    if (town) lines.push(town);
    if (present(d.country)) lines.push(d.country.trim());
  }
  const flat = ([[words.apt, d.apt], [words.floor, d.floor], [words.entrance, d.entrance], [words.building, d.building]] as const)
    .filter((p) => present(p[1]))
    .map(([word, value]) => word(value!.trim()));
  if (flat.length > 0) lines.push(flat.join(' · '));
  if (present(d.doorCode)) lines.push(words.doorCode(d.doorCode.trim()));
  if (present(d.instructions)) lines.push(words.instructions(d.instructions.trim()));
  if (d.noContact && words.noContact) lines.push(words.noContact);
  return lines;
}
