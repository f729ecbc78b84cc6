// Writes public/locales/en-US/translation.toml from the keys and English defaults in the code.
import { mkdirSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { ENGLISH_HEADER, extractFromTree, toToml } from './i18n-lib.mjs';

const root = fileURLToPath(new URL('..', import.meta.url));

const { english, problems } = extractFromTree(path.join(root, 'src'));
if (problems.length > 0) {
  for (const p of problems) console.error(p);
  process.exit(1);
}
const target = path.join(root, 'public/locales/en-US/translation.toml');
mkdirSync(path.dirname(target), { recursive: true });
writeFileSync(target, toToml(english, ENGLISH_HEADER));
console.log(`${english.size} keys written to ${path.relative(root, target)}`);
