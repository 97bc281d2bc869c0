// The three-letter codes a machine-readable zone writes nationalities in, as the two-letter
// countries the customer form keeps. Germany writes "D"; a code not listed leaves the country to
// the form's own default.
const PAIRS =
  'AFG AF ALB AL DZA DZ AND AD AGO AO ARG AR ARM AM AUS AU AUT AT AZE AZ BHR BH BGD BD BLR BY BEL BE BIH BA BRA BR ' +
  'BGR BG KHM KH CAN CA CHL CL CHN CN COL CO HRV HR CUB CU CYP CY CZE CZ DNK DK EGY EG EST EE FIN FI FRA FR GEO GE ' +
  'DEU DE D DE GHA GH GRC GR HKG HK HUN HU ISL IS IND IN IDN ID IRN IR IRQ IQ IRL IE ISR IL ITA IT JPN JP JOR JO ' +
  'KAZ KZ KEN KE KOR KR KWT KW KGZ KG LVA LV LBN LB LBY LY LIE LI LTU LT LUX LU MKD MK MYS MY MLT MT MEX MX MDA MD ' +
  'MCO MC MNG MN MNE ME MAR MA NLD NL NZL NZ NGA NG NOR NO OMN OM PAK PK PSE PS PER PE PHL PH POL PL PRT PT QAT QA ' +
  'ROU RO RUS RU SAU SA SRB RS SGP SG SVK SK SVN SI ZAF ZA ESP ES LKA LK SWE SE CHE CH SYR SY TWN TW TJK TJ THA TH ' +
  'TUN TN TUR TR TKM TM UKR UA ARE AE GBR GB USA US URY UY UZB UZ VEN VE VNM VN YEM YE';

const BY_NATIONALITY: ReadonlyMap<string, string> = (() => {
  const words = PAIRS.split(' ');
  const map = new Map<string, string>();
  for (let i = 0; i + 1 < words.length; i += 2) map.set(words[i] ?? '', words[i + 1] ?? '');
  return map;
})();

/** The two-letter country of a zone's nationality code; null when the code is not listed. */
export function alpha2OfNationality(code: string): string | null {
  return BY_NATIONALITY.get(code.replace(/</g, '')) ?? null;
}
