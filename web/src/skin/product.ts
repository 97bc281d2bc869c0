// The product as staff see it named: the product skin's names and the maker's addresses.
export const product = Object.freeze({
  id: 'corvanto',
  name: 'Corvanto POS',
  shortName: 'Corvanto',
  vendor: 'Corvanto',
  bridgeName: 'Corvanto Order Bridge',
  site: 'corvanto.com',
  getApp: 'https://corvanto.com/download',
});

/** The program's version as its pages show it. */
export const FRONT_END_VERSION = '0.7.0';
