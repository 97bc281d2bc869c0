// The currencies a GS1 price in another currency (AI 393n) can name, by their ISO 4217 number.
export const CURRENCY_BY_NUMBER: Record<string, string> = {
  '008': 'ALL', '051': 'AMD', '156': 'CNY', '170': 'COP', '203': 'CZK', '208': 'DKK', '348': 'HUF', '356': 'INR',
  '360': 'IDR', '376': 'ILS', '392': 'JPY', '398': 'KZT', '410': 'KRW', '414': 'KWD', '417': 'KGS', '498': 'MDL',
  '578': 'NOK', '586': 'PKR', '634': 'QAR', '643': 'RUB', '682': 'SAR', '702': 'SGD', '752': 'SEK', '756': 'CHF',
  '764': 'THB', '784': 'AED', '818': 'EGP', '826': 'GBP', '840': 'USD', '860': 'UZS', '901': 'TWD', '934': 'TMT',
  '944': 'AZN', '946': 'RON', '949': 'TRY', '972': 'TJS', '975': 'BGN', '978': 'EUR', '980': 'UAH', '981': 'GEL',
  '985': 'PLN', '986': 'BRL',
};
