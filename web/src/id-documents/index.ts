// Identity documents and numbers: reading a document's machine-readable zone, the national and
// the venue's own identity-number rules, and the shape of VAT numbers.
export { checkDigit, readIdDocument, zoneLines, type IdDocument, type IdDocumentFormat, type IdDocumentRead } from './mrz';
export { mrzCollector, type MrzCollector } from './collector';
export { alpha2OfNationality } from './nationality';
export { NATIONAL_RULES, compactNumber, customRuleMatches, nationalRule, patternError, type CustomerKind, type NationalRule } from './national';
export { checkVatNumber, compactVat, type VatCheck } from './vat';
