// The words printed on kitchen tickets and bag slips, in the ticket's language. The kitchen reads
// them at a glance, so they stay short and in capitals where the English ones are; a language
// without its own words, or a word it lacks, prints the English one.

import { i18next } from '../i18n/i18n';

const translateIn = (language: string, key: string): string => String(i18next.getFixedT(language)(key));

export type KitchenWords = {
  course: string; no: string; customer: string; start: string; change: string; packThese: string; plateThese: string;
  dineIn: string; takeAway: string; delivery: string; rush: string; doNext: string;
};

export type BagWords = {
  bagSlip: string; customer: string; note: string; items: string; no: string; discount: string; total: string;
  deliverTo: string; phone: string; driver: string; collect: string; paid: string; scanRoute: string;
};

// Each word's key in the printed groups ("kot" for the kitchen ticket, "bag" for the bag slip).
const KITCHEN_KEYS: Readonly<Record<keyof KitchenWords, string>> = {
  course: 'kot.course',
  no: 'kot.no',
  customer: 'kot.customer',
  start: 'kot.start',
  change: 'kot.change',
  packThese: 'kot.pack_these',
  plateThese: 'kot.plate_these',
  dineIn: 'kot.dine_in',
  takeAway: 'kot.take_away',
  delivery: 'kot.delivery',
  rush: 'kot.rush',
  doNext: 'kot.do_next',
};
const BAG_KEYS: Readonly<Record<keyof BagWords, string>> = {
  bagSlip: 'bag.bag_slip',
  customer: 'bag.customer',
  note: 'bag.note',
  items: 'bag.items',
  no: 'bag.no',
  discount: 'bag.discount',
  total: 'bag.total',
  deliverTo: 'bag.deliver_to',
  phone: 'bag.phone',
  driver: 'bag.driver',
  collect: 'bag.collect',
  paid: 'bag.paid',
  scanRoute: 'bag.scan_route',
};

function english<K extends string>(keys: Readonly<Record<K, string>>): Record<K, string> {
  const out: Record<K, string> = { ...keys };
  for (const name in out) out[name] = translateIn('en', keys[name]);
  return out;
}

export const KITCHEN_WORDS_EN: KitchenWords = english(KITCHEN_KEYS);
export const BAG_WORDS_EN: BagWords = english(BAG_KEYS);

// The words of the languages whose tables have not landed yet, in the order of the English
// records' keys; a language's own table, once it has the group, comes first.
const KITCHEN: Record<string, string[]> = {
  ar: ['الطبق', 'بدون', 'الزبون', 'ابدأ', 'تغيير - ليس طلبا جديدا', 'غلّف هذه', 'قدّم هذه في أطباق', 'في المطعم', 'سفري', 'توصيل', 'عاجل - ليس طلبا جديدا', 'حضّر هذه أولا'],
  ca: ['PLAT', 'SENSE', 'Client', 'INICI', 'CANVI - NO ÉS UNA COMANDA NOVA', 'EMPAQUETA AIXÒ', 'EMPLATA AIXÒ', 'A TAULA', 'PER EMPORTAR', 'A DOMICILI', 'URGENT - NO ÉS UNA COMANDA NOVA', 'FES AIXÒ ARA'],
  cs: ['CHOD', 'BEZ', 'Zákazník', 'START', 'ZMĚNA - NENÍ NOVÁ OBJEDNÁVKA', 'ZABALIT', 'NA TALÍŘ', 'NA MÍSTĚ', 'S SEBOU', 'ROZVOZ', 'SPĚCHÁ - NENÍ NOVÁ OBJEDNÁVKA', 'UDĚLAT HNED'],
  da: ['RET', 'UDEN', 'Kunde', 'START', 'ÆNDRING - IKKE NY ORDRE', 'PAK DISSE', 'ANRET DISSE', 'SPIS HER', 'TAG MED', 'LEVERING', 'HASTER - IKKE NY ORDRE', 'LAV DISSE NU'],
  de: ['GANG', 'OHNE', 'Gast', 'START', 'ÄNDERUNG - KEINE NEUE BESTELLUNG', 'EINPACKEN', 'ANRICHTEN', 'IM HAUS', 'ZUM MITNEHMEN', 'LIEFERUNG', 'EILT - KEINE NEUE BESTELLUNG', 'DIESE ZUERST'],
  el: ['ΠΙΑΤΟ', 'ΧΩΡΙΣ', 'Πελάτης', 'ΕΝΑΡΞΗ', 'ΑΛΛΑΓΗ - ΟΧΙ ΝΕΑ ΠΑΡΑΓΓΕΛΙΑ', 'ΠΑΚΕΤΟ ΑΥΤΑ', 'ΣΕ ΠΙΑΤΟ ΑΥΤΑ', 'ΣΤΟ ΜΑΓΑΖΙ', 'ΠΑΚΕΤΟ', 'ΔΙΑΝΟΜΗ', 'ΒΙΑΣΤΙΚΟ - ΟΧΙ ΝΕΑ ΠΑΡΑΓΓΕΛΙΑ', 'ΑΥΤΑ ΠΡΩΤΑ'],
  es: ['PLATO', 'SIN', 'Cliente', 'INICIO', 'CAMBIO - NO ES UN PEDIDO NUEVO', 'EMPAQUETAR', 'EMPLATAR', 'EN SALA', 'PARA LLEVAR', 'A DOMICILIO', 'URGENTE - NO ES UN PEDIDO NUEVO', 'HACER AHORA'],
  et: ['KÄIK', 'ILMA', 'Klient', 'ALGUS', 'MUUDATUS - MITTE UUS TELLIMUS', 'PAKI NEED', 'SERVEERI NEED', 'KOHAPEAL', 'KAASA', 'KULLER', 'KIIRE - MITTE UUS TELLIMUS', 'TEE NEED KOHE'],
  fi: ['RUOKALAJI', 'ILMAN', 'Asiakas', 'ALOITA', 'MUUTOS - EI UUSI TILAUS', 'PAKKAA NÄMÄ', 'ANNOSTELE NÄMÄ', 'SYÖDÄÄN TÄÄLLÄ', 'MUKAAN', 'KOTIINKULJETUS', 'KIIRE - EI UUSI TILAUS', 'TEE NÄMÄ ENSIN'],
  fr: ['SERVICE', 'SANS', 'Client', 'DÉBUT', 'CHANGEMENT - PAS UNE NOUVELLE COMMANDE', 'À EMBALLER', 'À DRESSER', 'SUR PLACE', 'À EMPORTER', 'LIVRAISON', 'URGENT - PAS UNE NOUVELLE COMMANDE', 'À FAIRE EN PREMIER'],
  he: ['מנה', 'בלי', 'לקוח', 'התחלה', 'שינוי - לא הזמנה חדשה', 'לארוז', 'להגיש בצלחת', 'במקום', 'לקחת', 'משלוח', 'דחוף - לא הזמנה חדשה', 'אלה קודם'],
  hr: ['SLIJED', 'BEZ', 'Gost', 'POČETAK', 'PROMJENA - NIJE NOVA NARUDŽBA', 'ZAPAKIRAJ', 'SERVIRAJ', 'U LOKALU', 'ZA VAN', 'DOSTAVA', 'HITNO - NIJE NOVA NARUDŽBA', 'OVO PRVO'],
  hy: ['ՃԱՇԱՏԵՍԱԿ', 'ԱՌԱՆՑ', 'Հաճախորդ', 'ՍԿԻԶԲ', 'ՓՈՓՈԽՈՒԹՅՈՒՆ - ՆՈՐ ՊԱՏՎԵՐ ՉԷ', 'ՓԱԹԵԹԱՎՈՐԵԼ', 'ՄԱՏՈՒՑԵԼ ԱՓՍԵՐՈՎ', 'ՏԵՂՈՒՄ', 'ՏԱՆԵԼՈՒ', 'ԱՌԱՔՈՒՄ', 'ՇՏԱՊ - ՆՈՐ ՊԱՏՎԵՐ ՉԷ', 'ՍՐԱՆՔ ՆԱԽ'],
  id: ['SAJIAN', 'TANPA', 'Pelanggan', 'MULAI', 'PERUBAHAN - BUKAN PESANAN BARU', 'BUNGKUS INI', 'SAJIKAN INI', 'MAKAN DI TEMPAT', 'BAWA PULANG', 'ANTAR', 'SEGERA - BUKAN PESANAN BARU', 'KERJAKAN INI DULU'],
  it: ['PORTATA', 'SENZA', 'Cliente', 'INIZIO', 'MODIFICA - NON È UN NUOVO ORDINE', 'DA INCARTARE', 'DA IMPIATTARE', 'AL TAVOLO', 'DA ASPORTO', 'CONSEGNA', 'URGENTE - NON È UN NUOVO ORDINE', 'PRIMA QUESTI'],
  ka: ['კერძი', 'გარეშე', 'სტუმარი', 'დაწყება', 'ცვლილება - არა ახალი შეკვეთა', 'შეფუთეთ ეს', 'თეფშზე ეს', 'ადგილზე', 'თან წასაღები', 'მიტანა', 'სასწრაფო - არა ახალი შეკვეთა', 'ჯერ ეს'],
  mk: ['ЈАДЕЊЕ', 'БЕЗ', 'Гостин', 'ПОЧЕТОК', 'ПРОМЕНА - НЕ Е НОВА НАРАЧКА', 'СПАКУВАЈ ГИ', 'СЕРВИРАЈ ГИ', 'ВО ЛОКАЛ', 'ЗА НОСЕЊЕ', 'ДОСТАВА', 'ИТНО - НЕ Е НОВА НАРАЧКА', 'ОВИЕ ПРВО'],
  ms: ['HIDANGAN', 'TANPA', 'Pelanggan', 'MULA', 'PERUBAHAN - BUKAN PESANAN BARU', 'BUNGKUS INI', 'HIDANG INI', 'MAKAN SINI', 'BUNGKUS', 'PENGHANTARAN', 'SEGERA - BUKAN PESANAN BARU', 'BUAT INI DAHULU'],
  nl: ['GANG', 'ZONDER', 'Klant', 'START', 'WIJZIGING - GEEN NIEUWE BESTELLING', 'INPAKKEN', 'OPDIENEN', 'HIER ETEN', 'AFHALEN', 'BEZORGING', 'SPOED - GEEN NIEUWE BESTELLING', 'DEZE EERST'],
  no: ['RETT', 'UTEN', 'Kunde', 'START', 'ENDRING - IKKE NY BESTILLING', 'PAKK DISSE', 'ANRETT DISSE', 'SPISE HER', 'TA MED', 'LEVERING', 'HASTER - IKKE NY BESTILLING', 'LAG DISSE NÅ'],
  pl: ['DANIE', 'BEZ', 'Klient', 'START', 'ZMIANA - TO NIE NOWE ZAMÓWIENIE', 'ZAPAKUJ', 'NA TALERZ', 'NA MIEJSCU', 'NA WYNOS', 'DOSTAWA', 'PILNE - TO NIE NOWE ZAMÓWIENIE', 'TE NAJPIERW'],
  pt: ['PRATO', 'SEM', 'Cliente', 'INÍCIO', 'ALTERAÇÃO - NÃO É UM PEDIDO NOVO', 'EMBALAR', 'EMPRATAR', 'NA MESA', 'PARA LEVAR', 'ENTREGA', 'URGENTE - NÃO É UM PEDIDO NOVO', 'FAZER PRIMEIRO'],
  ro: ['FEL', 'FĂRĂ', 'Client', 'START', 'SCHIMBARE - NU E O COMANDĂ NOUĂ', 'DE AMBALAT', 'DE PUS PE FARFURIE', 'LA MASĂ', 'LA PACHET', 'LIVRARE', 'URGENT - NU E O COMANDĂ NOUĂ', 'ACESTEA ÎNTÂI'],
  ru: ['ПОДАЧА', 'БЕЗ', 'Гость', 'СТАРТ', 'ИЗМЕНЕНИЕ - НЕ НОВЫЙ ЗАКАЗ', 'УПАКОВАТЬ', 'ПОДАТЬ НА ТАРЕЛКЕ', 'В ЗАЛЕ', 'С СОБОЙ', 'ДОСТАВКА', 'СРОЧНО - НЕ НОВЫЙ ЗАКАЗ', 'СНАЧАЛА ЭТО'],
  sk: ['CHOD', 'BEZ', 'Zákazník', 'ŠTART', 'ZMENA - NIE JE NOVÁ OBJEDNÁVKA', 'ZABALIŤ', 'NA TANIER', 'NA MIESTE', 'SO SEBOU', 'ROZVOZ', 'NALIEHAVÉ - NIE JE NOVÁ OBJEDNÁVKA', 'UROBIŤ HNEĎ'],
  sl: ['HOD', 'BREZ', 'Gost', 'ZAČETEK', 'SPREMEMBA - NI NOVO NAROČILO', 'ZAPAKIRAJ', 'POSTREZI', 'V LOKALU', 'ZA S SEBOJ', 'DOSTAVA', 'NUJNO - NI NOVO NAROČILO', 'TO NAJPREJ'],
  sv: ['RÄTT', 'UTAN', 'Kund', 'START', 'ÄNDRING - INTE NY BESTÄLLNING', 'PACKA DESSA', 'LÄGG UPP DESSA', 'ÄTA HÄR', 'TA MED', 'LEVERANS', 'BRÅTTOM - INTE NY BESTÄLLNING', 'GÖR DESSA NU'],
  sw: ['MLO', 'BILA', 'Mteja', 'ANZA', 'MABADILIKO - SI ODA MPYA', 'FUNGA HIZI', 'PAKUA HIZI', 'KULA HAPA', 'KUCHUKUA', 'KUPELEKA', 'HARAKA - SI ODA MPYA', 'FANYA HIZI KWANZA'],
  uk: ['ПОДАЧА', 'БЕЗ', 'Гість', 'СТАРТ', 'ЗМІНА - НЕ НОВЕ ЗАМОВЛЕННЯ', 'ЗАПАКУВАТИ', 'ПОДАТИ НА ТАРІЛЦІ', 'У ЗАЛІ', 'З СОБОЮ', 'ДОСТАВКА', 'ТЕРМІНОВО - НЕ НОВЕ ЗАМОВЛЕННЯ', 'СПОЧАТКУ ЦЕ'],
  vi: ['MÓN', 'KHÔNG', 'Khách', 'BẮT ĐẦU', 'THAY ĐỔI - KHÔNG PHẢI ĐƠN MỚI', 'ĐÓNG GÓI', 'BÀY RA ĐĨA', 'ĂN TẠI CHỖ', 'MANG ĐI', 'GIAO HÀNG', 'GẤP - KHÔNG PHẢI ĐƠN MỚI', 'LÀM CÁI NÀY TRƯỚC'],
};

const BAG: Record<string, string[]> = {
  ar: ['إيصال الكيس', 'الزبون', 'ملاحظة', 'الأصناف', 'بدون', 'خصم', 'الإجمالي', 'التوصيل إلى', 'الهاتف', 'السائق', 'يُحصَّل', 'مدفوع', 'امسح للوصول إلى الطريق'],
  ca: ['TIQUET DE BOSSA', 'Client', 'Nota', 'ARTICLES', 'SENSE', 'Descompte', 'TOTAL', 'ENTREGAR A', 'Telèfon', 'Repartidor', 'COBRAR', 'PAGAT', 'Escaneja per a la ruta'],
  cs: ['LÍSTEK K TAŠCE', 'Zákazník', 'Poznámka', 'POLOŽKY', 'BEZ', 'Sleva', 'CELKEM', 'DORUČIT NA', 'Telefon', 'Řidič', 'VYBRAT', 'ZAPLACENO', 'Naskenujte pro trasu'],
  da: ['POSESEDDEL', 'Kunde', 'Note', 'VARER', 'UDEN', 'Rabat', 'I ALT', 'LEVER TIL', 'Telefon', 'Chauffør', 'OPKRÆV', 'BETALT', 'Scan for ruten'],
  de: ['TÜTENZETTEL', 'Gast', 'Notiz', 'ARTIKEL', 'OHNE', 'Rabatt', 'SUMME', 'LIEFERN AN', 'Telefon', 'Fahrer', 'KASSIEREN', 'BEZAHLT', 'Scannen für die Route'],
  el: ['ΔΕΛΤΙΟ ΣΑΚΟΥΛΑΣ', 'Πελάτης', 'Σημείωση', 'ΕΙΔΗ', 'ΧΩΡΙΣ', 'Έκπτωση', 'ΣΥΝΟΛΟ', 'ΠΑΡΑΔΟΣΗ ΣΕ', 'Τηλέφωνο', 'Οδηγός', 'ΕΙΣΠΡΑΞΗ', 'ΠΛΗΡΩΜΕΝΟ', 'Σαρώστε για τη διαδρομή'],
  es: ['HOJA DE BOLSA', 'Cliente', 'Nota', 'ARTÍCULOS', 'SIN', 'Descuento', 'TOTAL', 'ENTREGAR A', 'Teléfono', 'Repartidor', 'COBRAR', 'PAGADO', 'Escanea para la ruta'],
  et: ['KOTISEDEL', 'Klient', 'Märkus', 'TOOTED', 'ILMA', 'Allahindlus', 'KOKKU', 'TOIMETA', 'Telefon', 'Kuller', 'KÜSI RAHA', 'MAKSTUD', 'Skanni marsruudi jaoks'],
  fi: ['PUSSILAPPU', 'Asiakas', 'Huomautus', 'TUOTTEET', 'ILMAN', 'Alennus', 'YHTEENSÄ', 'TOIMITA', 'Puhelin', 'Kuljettaja', 'PERI', 'MAKSETTU', 'Skannaa reitti'],
  fr: ['BON DE SAC', 'Client', 'Note', 'ARTICLES', 'SANS', 'Remise', 'TOTAL', 'LIVRER À', 'Téléphone', 'Livreur', 'À ENCAISSER', 'PAYÉ', "Scanner pour l'itinéraire"],
  he: ['פתק שקית', 'לקוח', 'הערה', 'פריטים', 'בלי', 'הנחה', 'סה"כ', 'משלוח אל', 'טלפון', 'שליח', 'לגבות', 'שולם', 'סרקו למסלול'],
  hr: ['LISTIĆ ZA VREĆICU', 'Gost', 'Napomena', 'STAVKE', 'BEZ', 'Popust', 'UKUPNO', 'DOSTAVITI NA', 'Telefon', 'Vozač', 'NAPLATITI', 'PLAĆENO', 'Skenirajte za rutu'],
  hy: ['ՏՈՊՐԱԿԻ ԹԵՐԹԻԿ', 'Հաճախորդ', 'Նշում', 'ԱՊՐԱՆՔՆԵՐ', 'ԱՌԱՆՑ', 'Զեղչ', 'ԸՆԴԱՄԵՆԸ', 'ԱՌԱՔԵԼ', 'Հեռախոս', 'Վարորդ', 'ԳԱՆՁԵԼ', 'ՎՃԱՐՎԱԾ Է', 'Սկանավորեք երթուղու համար'],
  id: ['SLIP TAS', 'Pelanggan', 'Catatan', 'ITEM', 'TANPA', 'Diskon', 'TOTAL', 'ANTAR KE', 'Telepon', 'Pengemudi', 'TAGIH', 'LUNAS', 'Pindai untuk rute'],
  it: ['FOGLIO BUSTA', 'Cliente', 'Nota', 'ARTICOLI', 'SENZA', 'Sconto', 'TOTALE', 'CONSEGNARE A', 'Telefono', 'Corriere', 'DA INCASSARE', 'PAGATO', 'Scansiona per il percorso'],
  ka: ['პაკეტის ფურცელი', 'სტუმარი', 'შენიშვნა', 'პროდუქტები', 'გარეშე', 'ფასდაკლება', 'სულ', 'მიტანა', 'ტელეფონი', 'მძღოლი', 'ასაღები', 'გადახდილია', 'დაასკანერეთ მარშრუტისთვის'],
  mk: ['ЛИВЧЕ ЗА КЕСА', 'Гостин', 'Белешка', 'СТАВКИ', 'БЕЗ', 'Попуст', 'ВКУПНО', 'ДОСТАВИ НА', 'Телефон', 'Возач', 'НАПЛАТИ', 'ПЛАТЕНО', 'Скенирај за рутата'],
  ms: ['SLIP BEG', 'Pelanggan', 'Nota', 'ITEM', 'TANPA', 'Diskaun', 'JUMLAH', 'HANTAR KE', 'Telefon', 'Pemandu', 'KUTIP', 'DIBAYAR', 'Imbas untuk laluan'],
  nl: ['TASBON', 'Klant', 'Notitie', 'ARTIKELEN', 'ZONDER', 'Korting', 'TOTAAL', 'BEZORGEN BIJ', 'Telefoon', 'Bezorger', 'AFREKENEN', 'BETAALD', 'Scan voor de route'],
  no: ['POSELAPP', 'Kunde', 'Merknad', 'VARER', 'UTEN', 'Rabatt', 'TOTALT', 'LEVER TIL', 'Telefon', 'Sjåfør', 'KREV INN', 'BETALT', 'Skann for ruten'],
  pl: ['KARTKA DO TORBY', 'Klient', 'Uwaga', 'POZYCJE', 'BEZ', 'Rabat', 'RAZEM', 'DOSTARCZYĆ DO', 'Telefon', 'Kierowca', 'POBRAĆ', 'ZAPŁACONO', 'Zeskanuj, aby zobaczyć trasę'],
  pt: ['TALÃO DO SACO', 'Cliente', 'Nota', 'ITENS', 'SEM', 'Desconto', 'TOTAL', 'ENTREGAR EM', 'Telefone', 'Estafeta', 'COBRAR', 'PAGO', 'Leia para ver o percurso'],
  ro: ['BON DE PUNGĂ', 'Client', 'Notă', 'ARTICOLE', 'FĂRĂ', 'Reducere', 'TOTAL', 'LIVRARE LA', 'Telefon', 'Șofer', 'DE ÎNCASAT', 'PLĂTIT', 'Scanează pentru traseu'],
  ru: ['ЛИСТ К ПАКЕТУ', 'Гость', 'Примечание', 'ПОЗИЦИИ', 'БЕЗ', 'Скидка', 'ИТОГО', 'ДОСТАВИТЬ', 'Телефон', 'Курьер', 'ПОЛУЧИТЬ', 'ОПЛАЧЕНО', 'Сканируйте для маршрута'],
  sk: ['LÍSTOK K TAŠKE', 'Zákazník', 'Poznámka', 'POLOŽKY', 'BEZ', 'Zľava', 'SPOLU', 'DORUČIŤ NA', 'Telefón', 'Vodič', 'VYBRAŤ', 'ZAPLATENÉ', 'Naskenujte pre trasu'],
  sl: ['LISTEK ZA VREČKO', 'Gost', 'Opomba', 'ARTIKLI', 'BREZ', 'Popust', 'SKUPAJ', 'DOSTAVA NA', 'Telefon', 'Voznik', 'POBERI', 'PLAČANO', 'Skenirajte za pot'],
  sv: ['PÅSLAPP', 'Kund', 'Anteckning', 'ARTIKLAR', 'UTAN', 'Rabatt', 'TOTALT', 'LEVERERA TILL', 'Telefon', 'Förare', 'TA BETALT', 'BETALD', 'Skanna för rutten'],
  sw: ['KARATASI YA MFUKO', 'Mteja', 'Maelezo', 'BIDHAA', 'BILA', 'Punguzo', 'JUMLA', 'PELEKA KWA', 'Simu', 'Dereva', 'KUSANYA', 'IMELIPWA', 'Changanua kwa njia'],
  uk: ['ЛИСТ ДО ПАКЕТА', 'Гість', 'Примітка', 'ПОЗИЦІЇ', 'БЕЗ', 'Знижка', 'РАЗОМ', 'ДОСТАВИТИ', 'Телефон', "Кур'єр", 'ОТРИМАТИ', 'ОПЛАЧЕНО', 'Скануйте для маршруту'],
  vi: ['PHIẾU TÚI', 'Khách', 'Ghi chú', 'MÓN', 'KHÔNG', 'Giảm giá', 'TỔNG', 'GIAO ĐẾN', 'Điện thoại', 'Tài xế', 'THU TIỀN', 'ĐÃ TRẢ', 'Quét để xem đường'],
};

// "pt-BR" and "pt" share their words (and their table); an unknown language prints English.
export const baseLanguage = (language: string | undefined) => (language ?? 'en').toLowerCase().split(/[-_]/)[0] ?? 'en';

function wordsOf<K extends string>(keys: Readonly<Record<K, string>>, english: Record<K, string>, table: Record<string, string[]>, language: string | undefined): Record<K, string> {
  const code = baseLanguage(language);
  const own = table[code];
  const out: Record<K, string> = { ...english };
  let i = 0;
  for (const name in out) {
    const key = keys[name];
    const word = i18next.exists(key, { lng: code, fallbackLng: false }) ? translateIn(code, key) : own?.[i];
    if (word && word.trim()) out[name] = word;
    i += 1;
  }
  return out;
}

export const kitchenWords = (language?: string): KitchenWords => wordsOf(KITCHEN_KEYS, KITCHEN_WORDS_EN, KITCHEN, language);
export const bagWords = (language?: string): BagWords => wordsOf(BAG_KEYS, BAG_WORDS_EN, BAG, language);
