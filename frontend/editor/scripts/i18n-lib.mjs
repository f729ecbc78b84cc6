// Shared logic of the translation scripts: extraction of keys and English defaults from the code,
// and the checks every translation file must pass.
import { readFileSync, readdirSync, statSync } from 'node:fs';
import path from 'node:path';
import ts from 'typescript';
import { parse, stringify } from 'smol-toml';

export const ENGLISH_HEADER =
  '# English texts, extracted from the code by `npm run i18n:extract`. Do not edit by hand.';

export const PLURAL_SUFFIXES = ['zero', 'one', 'two', 'few', 'many', 'other'];

/** Every code with a translation file: the offered languages and the unlisted one. */
export function languageCodesFromSource(languagesFile) {
  const text = readFileSync(languagesFile, 'utf8');
  const offered = [...text.matchAll(/\{ code: '([^']+)', name: /g)].map((m) => m[1]);
  const unlisted = [...text.matchAll(/UNLISTED_LANGUAGE_CODES[^=]*= \[([^\]]*)\]/g)].flatMap((m) =>
    [...m[1].matchAll(/'([^']+)'/g)].map((x) => x[1]),
  );
  return { offered, all: [...offered, ...unlisted] };
}

function listSources(dir) {
  const out = [];
  for (const name of readdirSync(dir)) {
    const full = path.join(dir, name);
    if (statSync(full).isDirectory()) out.push(...listSources(full));
    else if (/\.(ts|tsx)$/.test(name) && !/\.test\.(ts|tsx)$/.test(name) && !name.endsWith('.d.ts')) out.push(full);
  }
  return out.sort();
}

function isTranslateCall(node) {
  const callee = node.expression;
  if (ts.isIdentifier(callee)) return callee.text === 't';
  return ts.isPropertyAccessExpression(callee) && callee.name.text === 't';
}

function stringOf(node) {
  if (node && (ts.isStringLiteral(node) || ts.isNoSubstitutionTemplateLiteral(node))) return node.text;
  return undefined;
}

/**
 * Finds t('key', 'English default') and t('key', { defaultValue_one, defaultValue_other, ... }) calls.
 * Answers the flat map of key to English text and the problems found.
 */
export function extractFromSource(fileName, text) {
  const entries = [];
  const problems = [];
  const source = ts.createSourceFile(fileName, text, ts.ScriptTarget.Latest, true, fileName.endsWith('x') ? ts.ScriptKind.TSX : ts.ScriptKind.TS);
  const where = (node) => {
    const { line } = source.getLineAndCharacterOfPosition(node.getStart());
    return `${fileName}:${line + 1}`;
  };
  const visit = (node) => {
    if (ts.isCallExpression(node) && isTranslateCall(node) && node.arguments.length > 0) {
      const key = stringOf(node.arguments[0]);
      if (key === undefined) {
        if (node.arguments.length > 1) problems.push(`${where(node)}: translation key is not a literal`);
      } else {
        const second = node.arguments[1];
        const direct = stringOf(second);
        if (direct !== undefined) entries.push({ key, text: direct, at: where(node) });
        else if (second && ts.isObjectLiteralExpression(second)) {
          let found = false;
          for (const prop of second.properties) {
            if (!ts.isPropertyAssignment(prop)) continue;
            const name = prop.name.getText(source).replace(/^['"]|['"]$/g, '');
            const m = /^defaultValue(?:_(zero|one|two|few|many|other))?$/.exec(name);
            const value = stringOf(prop.initializer);
            if (!m || value === undefined) continue;
            found = true;
            entries.push({ key: m[1] ? `${key}_${m[1]}` : key, text: value, at: where(node) });
          }
          if (!found) problems.push(`${where(node)}: "${key}" has no English default`);
        } else problems.push(`${where(node)}: "${key}" has no English default`);
      }
    }
    ts.forEachChild(node, visit);
  };
  visit(source);
  return { entries, problems };
}

export function extractFromTree(srcDir) {
  const english = new Map();
  const problems = [];
  const firstSeen = new Map();
  for (const file of listSources(srcDir)) {
    const rel = path.relative(path.dirname(srcDir), file);
    const result = extractFromSource(rel, readFileSync(file, 'utf8'));
    problems.push(...result.problems);
    for (const { key, text, at } of result.entries) {
      if (english.has(key) && english.get(key) !== text) {
        problems.push(`${at}: "${key}" has the default "${text}" but ${firstSeen.get(key)} says "${english.get(key)}"`);
      } else if (!english.has(key)) {
        english.set(key, text);
        firstSeen.set(key, at);
      }
    }
  }
  const keys = [...english.keys()];
  for (const key of keys) {
    if (keys.some((other) => other.startsWith(`${key}.`))) problems.push(`"${key}" is both a text and a group of keys`);
  }
  return { english, problems };
}

/** Nests dotted keys into tables. */
export function nest(flat) {
  const root = {};
  for (const key of [...flat.keys()].sort()) {
    const parts = key.split('.');
    let node = root;
    for (const part of parts.slice(0, -1)) node = node[part] ??= {};
    node[parts.at(-1)] = flat.get(key);
  }
  return root;
}

export function toToml(flat, header) {
  return `${header}\n\n${stringify(nest(flat))}\n`;
}

/** Flattens a parsed TOML document into dotted keys; non-text values are reported. */
export function flatten(value, prefix = '', out = new Map(), problems = []) {
  for (const [k, v] of Object.entries(value)) {
    const key = prefix ? `${prefix}.${k}` : k;
    if (typeof v === 'string') out.set(key, v);
    else if (v && typeof v === 'object' && !Array.isArray(v) && !(v instanceof Date)) flatten(v, key, out, problems);
    else problems.push(`"${key}" is not a text`);
  }
  return { flat: out, problems };
}

export function placeholders(text) {
  return [...new Set([...text.matchAll(/\{\{\s*([^},\s]+)[^}]*\}\}/g)].map((m) => m[1]))].sort();
}

export function pluralCategories(language) {
  try {
    return new Intl.PluralRules(language).resolvedOptions().pluralCategories;
  } catch {
    return new Intl.PluralRules(language.split('-')[0]).resolvedOptions().pluralCategories;
  }
}

function splitPlural(key) {
  const m = /^(.*)_(zero|one|two|few|many|other)$/.exec(key);
  return m ? { base: m[1], form: m[2] } : null;
}

/** Plural bases of the English file: keys whose "_other" form exists. */
export function englishPluralBases(english) {
  const bases = new Set();
  for (const key of english.keys()) {
    const p = splitPlural(key);
    if (p && english.has(`${p.base}_other`)) bases.add(p.base);
  }
  return bases;
}

/**
 * Checks one language's flat translations against English. Answers the errors and the coverage:
 * units are plain keys and plural bases; a unit counts as translated when the language has it.
 */
export function checkLanguage(language, english, translated) {
  const errors = [];
  const bases = englishPluralBases(english);
  const categories = pluralCategories(language);
  const same = (a, b) => a.length === b.length && a.every((x, i) => x === b[i]);

  for (const [key, text] of translated) {
    const plural = splitPlural(key);
    if (plural && bases.has(plural.base)) {
      if (!categories.includes(plural.form)) {
        errors.push(`${language}: "${key}" is not a plural form of this language (${categories.join(', ')})`);
        continue;
      }
      // Compare with the same English form where English has it ("one" may leave out numbers), else "other".
      const reference = english.get(key) ?? english.get(`${plural.base}_other`);
      const expected = placeholders(reference).filter((p) => p !== 'count');
      const actual = placeholders(text).filter((p) => p !== 'count');
      if (!same(expected, actual)) {
        errors.push(`${language}: "${key}" has placeholders {${actual}} but English has {${expected}}`);
      }
      continue;
    }
    if (!english.has(key)) {
      errors.push(`${language}: "${key}" does not exist in English`);
      continue;
    }
    const expected = placeholders(english.get(key));
    const actual = placeholders(text);
    if (!same(expected, actual)) errors.push(`${language}: "${key}" has placeholders {${actual}} but English has {${expected}}`);
  }

  let total = 0;
  let done = 0;
  for (const key of english.keys()) {
    const plural = splitPlural(key);
    if (plural && bases.has(plural.base)) continue;
    total += 1;
    if (translated.has(key)) done += 1;
  }
  for (const base of bases) {
    total += 1;
    const present = categories.filter((c) => translated.has(`${base}_${c}`));
    if (present.length === 0) continue;
    done += 1;
    const missing = categories.filter((c) => !translated.has(`${base}_${c}`));
    if (missing.length > 0) errors.push(`${language}: "${base}" lacks the plural forms ${missing.join(', ')}`);
  }
  return { errors, total, done };
}

export function parseTranslationFile(text) {
  const problems = [];
  let doc;
  try {
    doc = parse(text);
  } catch (error) {
    return { flat: new Map(), problems: [`does not parse: ${error.message.split('\n')[0]}`] };
  }
  const { flat } = flatten(doc, '', new Map(), problems);
  return { flat, problems };
}
