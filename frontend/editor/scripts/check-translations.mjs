// Checks every translation file against the English texts of the code and prints the coverage.
import { existsSync, readFileSync, readdirSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import {
  ENGLISH_HEADER,
  checkLanguage,
  extractFromTree,
  languageCodesFromSource,
  parseTranslationFile,
  toToml,
} from './i18n-lib.mjs';

const root = fileURLToPath(new URL('..', import.meta.url));
const localesDir = path.join(root, 'public/locales');
const errors = [];

const extracted = extractFromTree(path.join(root, 'src'));
errors.push(...extracted.problems);
const englishPath = path.join(localesDir, 'en-US/translation.toml');
if (!existsSync(englishPath) || readFileSync(englishPath, 'utf8') !== toToml(extracted.english, ENGLISH_HEADER)) {
  errors.push('en-US: the English file differs from the code; run `npm run i18n:extract`');
}
const english = extracted.english;

const { all } = languageCodesFromSource(path.join(root, 'src/app/i18n/languages.ts'));
const folders = readdirSync(localesDir, { withFileTypes: true }).filter((d) => d.isDirectory()).map((d) => d.name);
for (const extra of folders.filter((f) => !all.includes(f))) errors.push(`${extra}: a translation folder for no known language`);

const rows = [];
for (const language of all) {
  const file = path.join(localesDir, language, 'translation.toml');
  if (!existsSync(file)) {
    errors.push(`${language}: translation file missing`);
    continue;
  }
  const { flat, problems } = parseTranslationFile(readFileSync(file, 'utf8'));
  errors.push(...problems.map((p) => `${language}: ${p}`));
  if (language === 'en-US') continue;
  const result = checkLanguage(language, english, flat);
  errors.push(...result.errors);
  rows.push([language, result.done, result.total]);
}

console.log(`Translation coverage (${english.size} English keys):`);
for (const [language, done, total] of rows) {
  const percent = total === 0 ? 100 : Math.floor((done / total) * 1000) / 10;
  console.log(`  ${language.padEnd(11)} ${String(done).padStart(5)}/${total}  ${percent.toFixed(1)}%`);
}
if (errors.length > 0) {
  console.error(`\n${errors.length} translation problem(s):`);
  for (const e of errors) console.error(`  ${e}`);
  process.exit(1);
}
console.log(`All ${all.length} translation files are consistent with English.`);
