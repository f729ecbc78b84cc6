// The OCR languages: each Tesseract language code with its English name and the browser language tags
// that stand for it, and the lookups between them.

export interface OcrLanguage {
  ocrCode: string;
  displayName: string;
  browserCodes: string[];
}

const row = (ocrCode: string, displayName: string, tags = ''): OcrLanguage => ({
  ocrCode,
  displayName,
  browserCodes: tags === '' ? [] : tags.split(' '),
});

export const OCR_LANGUAGES: readonly OcrLanguage[] = [
  row('eng', 'English', 'en en-US en-GB en-AU en-CA en-IE en-NZ en-ZA'),
  row('spa', 'Spanish', 'es es-ES es-MX es-AR es-CO es-CL es-PE es-US'),
  row('fra', 'French', 'fr fr-FR fr-CA fr-BE fr-CH'),
  row('deu', 'German', 'de de-DE de-AT de-CH'),
  row('por', 'Portuguese', 'pt pt-BR pt-PT'),
  row('ita', 'Italian', 'it it-IT it-CH'),
  row('chi_sim', 'Chinese (Simplified)', 'zh zh-CN zh-Hans'),
  row('chi_tra', 'Chinese (Traditional)', 'zh-TW zh-HK zh-Hant'),
  row('bod', 'Tibetan', 'bo zh-BO'),
  row('jpn', 'Japanese', 'ja ja-JP'),
  row('kor', 'Korean', 'ko ko-KR'),
  row('rus', 'Russian', 'ru ru-RU'),
  row('ara', 'Arabic', 'ar ar-SA ar-EG ar-AE'),
  row('nld', 'Dutch; Flemish', 'nl nl-NL nl-BE'),
  row('pol', 'Polish', 'pl pl-PL'),
  row('ces', 'Czech', 'cs cs-CZ'),
  row('slk', 'Slovak', 'sk sk-SK'),
  row('hun', 'Hungarian', 'hu hu-HU'),
  row('ron', 'Romanian, Moldavian, Moldovan', 'ro ro-RO mo'),
  row('bul', 'Bulgarian', 'bg bg-BG'),
  row('hrv', 'Croatian', 'hr hr-HR'),
  row('srp', 'Serbian', 'sr sr-RS sr-Cyrl'),
  // The interface's own Serbian is written in Latin letters.
  row('srp_latn', 'Serbian (Latin)', 'sr-Latn sr-Latn-RS'),
  row('slv', 'Slovenian', 'sl sl-SI'),
  row('est', 'Estonian', 'et et-EE'),
  row('lav', 'Latvian', 'lv lv-LV'),
  row('lit', 'Lithuanian', 'lt lt-LT'),
  row('fin', 'Finnish', 'fi fi-FI'),
  row('swe', 'Swedish', 'sv sv-SE'),
  row('nor', 'Norwegian', 'no nb nn no-NO nb-NO nn-NO'),
  row('dan', 'Danish', 'da da-DK'),
  row('isl', 'Icelandic', 'is is-IS'),
  row('ell', 'Greek, Modern (1453-)', 'el el-GR'),
  row('tur', 'Turkish', 'tr tr-TR'),
  row('heb', 'Hebrew', 'he he-IL iw'),
  row('hin', 'Hindi', 'hi hi-IN'),
  row('tha', 'Thai', 'th th-TH'),
  row('vie', 'Vietnamese', 'vi vi-VN'),
  row('ind', 'Indonesian', 'id id-ID in'),
  row('msa', 'Malay', 'ms ms-MY'),
  row('fil', 'Filipino; Pilipino', 'fil fil-PH'),
  row('tgl', 'Tagalog', 'tl tl-PH'),
  row('ukr', 'Ukrainian', 'uk uk-UA'),
  row('bel', 'Belarusian', 'be be-BY'),
  row('kaz', 'Kazakh', 'kk kk-KZ'),
  row('uzb', 'Uzbek', 'uz uz-UZ uz-Latn'),
  row('kat', 'Georgian', 'ka ka-GE'),
  row('hye', 'Armenian', 'hy hy-AM'),
  row('aze', 'Azerbaijani', 'az az-AZ az-Latn'),
  row('fas', 'Persian', 'fa fa-IR'),
  row('urd', 'Urdu', 'ur ur-PK'),
  row('ben', 'Bengali', 'bn bn-BD bn-IN'),
  row('tam', 'Tamil', 'ta ta-IN'),
  row('tel', 'Telugu', 'te te-IN'),
  row('kan', 'Kannada', 'kn kn-IN'),
  row('mal', 'Malayalam', 'ml ml-IN'),
  row('guj', 'Gujarati', 'gu gu-IN'),
  row('mar', 'Marathi', 'mr mr-IN'),
  row('pan', 'Panjabi, Punjabi', 'pa pa-IN'),
  row('nep', 'Nepali', 'ne ne-NP'),
  row('sin', 'Sinhala, Sinhalese', 'si si-LK'),
  row('mya', 'Burmese', 'my my-MM'),
  row('khm', 'Central Khmer', 'km km-KH'),
  row('lao', 'Lao', 'lo lo-LA'),
  row('mon', 'Mongolian', 'mn mn-MN'),
  row('cym', 'Welsh', 'cy cy-GB'),
  row('gle', 'Irish', 'ga ga-IE'),
  row('gla', 'Gaelic, Scottish Gaelic', 'gd gd-GB'),
  row('eus', 'Basque', 'eu eu-ES'),
  row('cat', 'Catalan, Valencian', 'ca ca-ES'),
  row('glg', 'Galician', 'gl gl-ES'),
  row('mkd', 'Macedonian', 'mk mk-MK'),
  row('sqi', 'Albanian', 'sq sq-AL'),
  row('mlt', 'Maltese', 'mt mt-MT'),
  row('afr', 'Afrikaans', 'af af-ZA'),
  row('swa', 'Swahili', 'sw sw-KE sw-TZ'),
  row('amh', 'Amharic', 'am am-ET'),
  row('asm', 'Assamese', 'as as-IN'),
  row('aze_cyrl', 'Azerbaijani - Cyrillic', 'az-Cyrl'),
  row('bos', 'Bosnian', 'bs bs-BA'),
  row('bre', 'Breton', 'br br-FR'),
  row('bam', 'Bambara', 'bm bm-ML'),
  row('bak', 'Bashkir', 'ba ba-RU'),
  row('cor', 'Cornish', 'kw kw-GB'),
  row('cos', 'Corsican', 'co co-FR'),
  row('ewe', 'Ewe'),
  row('fao', 'Faroese', 'fo fo-FO'),
  row('fij', 'Fijian'),
  row('hat', 'Haitian; Haitian Creole', 'ht ht-HT'),
  row('jav', 'Javanese', 'jv jv-ID'),
  row('kir', 'Kirghiz; Kyrgyz', 'ky ky-KG'),
  row('que', 'Quechua', 'qu qu-PE'),
  row('snd', 'Sindhi', 'sd sd-PK'),
  row('yid', 'Yiddish', 'yi'),
  row('yor', 'Yoruba', 'yo yo-NG'),
  row('ceb', 'Cebuano'),
  row('chi_sim_vert', 'Chinese (Simplified, vertical)'),
  row('chi_tra_vert', 'Chinese (Traditional, vertical)'),
  row('chr', 'Cherokee'),
  row('dan_frak', 'Danish (Fraktur)'),
  row('deu_frak', 'German (Fraktur)'),
  row('div', 'Dhivehi; Maldivian', 'dv dv-MV'),
  row('dzo', 'Dzongkha', 'dz dz-BT'),
  row('enm', 'English, Middle (1100-1500)'),
  row('epo', 'Esperanto', 'eo'),
  row('equ', 'Math / equation detection module'),
  row('frk', 'Frankish'),
  row('frm', 'French, Middle (ca. 1400-1600)'),
  row('fry', 'Western Frisian', 'fy fy-NL'),
  row('grc', 'Greek, Ancient (to 1453)'),
  row('iku', 'Inuktitut', 'iu iu-CA'),
  row('ita_old', 'Italian - Old'),
  row('jpn_vert', 'Japanese (vertical)'),
  row('kat_old', 'Georgian - Old'),
  row('kmr', 'Kurmanji (Kurdish, Latin script)', 'ku kmr'),
  row('kor_vert', 'Korean (vertical)'),
  row('lat', 'Latin', 'la'),
  row('ltz', 'Luxembourgish; Letzeburgesch', 'lb lb-LU'),
  row('mri', 'Maori', 'mi mi-NZ'),
  row('oci', 'Occitan (post 1500)', 'oc oc-FR'),
  row('ori', 'Oriya', 'or or-IN'),
  row('osd', 'Orientation and script detection module'),
  row('pus', 'Pushto, Pashto', 'ps ps-AF'),
  row('san', 'Sanskrit', 'sa sa-IN'),
  row('slk_frak', 'Slovak (Fraktur)'),
  row('spa_old', 'Spanish; Castilian - Old'),
  row('sun', 'Sundanese', 'su su-ID'),
  row('syr', 'Syriac'),
  row('tat', 'Tatar', 'tt tt-RU'),
  row('tgk', 'Tajik', 'tg tg-TJ'),
  row('tir', 'Tigrinya', 'ti ti-ER'),
  row('ton', 'Tonga (Tonga Islands)', 'to to-TO'),
  row('uig', 'Uighur, Uyghur', 'ug ug-CN'),
  row('uzb_cyrl', 'Uzbek - Cyrillic', 'uz-Cyrl'),
];

const byBrowserTag = new Map<string, string>();
const nameByCode = new Map<string, string>();
const codeByName = new Map<string, string>();
const tagsByCode = new Map<string, string[]>();
for (const language of OCR_LANGUAGES) {
  nameByCode.set(language.ocrCode, language.displayName);
  codeByName.set(language.displayName.toLowerCase(), language.ocrCode);
  tagsByCode.set(language.ocrCode, language.browserCodes);
  for (const tag of language.browserCodes) byBrowserTag.set(tag.toLowerCase(), language.ocrCode);
}

/** The OCR code of a browser language tag ("en_GB", "pt-BR", "de-LU"), falling back to its primary subtag. */
export function ocrCodeForBrowserLocale(tag: string | null | undefined): string | null {
  if (!tag) return null;
  const normalised = tag.toLowerCase().replace('_', '-');
  const found = byBrowserTag.get(normalised) ?? byBrowserTag.get(tag.toLowerCase()) ?? byBrowserTag.get(normalised);
  if (found) return found;
  return byBrowserTag.get(normalised.split('-')[0]) ?? null;
}

/** The English name of an OCR code; the code itself when it is unknown. */
export function ocrDisplayName(code: string): string {
  return nameByCode.get(code) ?? code;
}

/** The OCR code of an English name as the table writes it (any case). */
export function ocrCodeForDisplayName(name: string): string | null {
  return codeByName.get(name.toLowerCase()) ?? null;
}

/** The browser language tags of an OCR code; none when it is unknown. */
export function browserCodesForOcr(code: string): string[] {
  return [...(tagsByCode.get(code) ?? [])];
}

/** The OCR language to preselect for an interface language: the one code, or none. */
export function ocrLanguagesForBrowserLocale(tag: string | null | undefined): string[] {
  const code = ocrCodeForBrowserLocale(tag);
  return code ? [code] : [];
}
