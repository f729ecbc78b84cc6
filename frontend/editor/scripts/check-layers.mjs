// Checks the direction of imports in src/: the workbench never reaches into the tools (the app hands the built tools
// to the workbench's registry), and the folders named below have no import cycles. Type-only imports count too.
// Prints what breaks a rule and exits 1; prints one summary line otherwise.
import { readdirSync, readFileSync, statSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const src = fileURLToPath(new URL('../src', import.meta.url));
/** [importing folder, imported folder]: imports that must not exist. */
const FORBIDDEN = [['workbench', 'tools']];
/** Folders whose files must not import one another in a circle. */
const ACYCLIC = ['documents'];

function sourceFiles(dir) {
  return readdirSync(dir).flatMap((name) => {
    const full = path.join(dir, name);
    if (statSync(full).isDirectory()) return sourceFiles(full);
    return /\.(ts|tsx|mts)$/.test(name) && !name.endsWith('.d.ts') ? [full] : [];
  });
}

// Static imports and re-exports, dynamic import(), vi.mock() and import('...') types: every quoted relative path.
const SPECIFIER = /(?:\bfrom\s*|\bimport\s*\(\s*|\bimport\s+|\bvi\.mock\s*\(\s*)['"](\.{1,2}\/[^'"]+)['"]/g;

function resolve(from, specifier) {
  const base = path.resolve(path.dirname(from), specifier);
  for (const candidate of [base, `${base}.ts`, `${base}.tsx`, path.join(base, 'index.ts'), path.join(base, 'index.tsx')]) {
    try {
      if (statSync(candidate).isFile()) return candidate;
    } catch {
      // try the next form
    }
  }
  return null;
}

const files = sourceFiles(src);
const graph = new Map();
for (const file of files) {
  const text = readFileSync(file, 'utf8');
  const targets = new Set();
  for (const match of text.matchAll(SPECIFIER)) {
    const target = resolve(file, match[1]);
    if (target && /\.(ts|tsx|mts)$/.test(target)) targets.add(target);
  }
  graph.set(file, targets);
}

const rel = (file) => path.relative(src, file);
const folderOf = (file) => rel(file).split(path.sep)[0];
const problems = [];

for (const [file, targets] of graph) {
  for (const target of targets) {
    for (const [from, to] of FORBIDDEN) {
      if (folderOf(file) === from && folderOf(target) === to) problems.push(`${rel(file)} imports ${rel(target)} (${from}/ must not import ${to}/)`);
    }
  }
}

for (const folder of ACYCLIC) {
  const inFolder = (file) => folderOf(file) === folder && !/\.test\.tsx?$/.test(file);
  const state = new Map();
  const stack = [];
  const visit = (file) => {
    state.set(file, 'open');
    stack.push(file);
    for (const target of graph.get(file) ?? []) {
      if (!inFolder(target)) continue;
      if (state.get(target) === 'open') {
        problems.push(`import cycle in ${folder}/: ${[...stack.slice(stack.indexOf(target)), target].map(rel).join(' -> ')}`);
      } else if (!state.has(target)) visit(target);
    }
    stack.pop();
    state.set(file, 'done');
  };
  for (const file of files) if (inFolder(file) && !state.has(file)) visit(file);
}

if (problems.length > 0) {
  for (const problem of problems) console.error(problem);
  console.error(`Layer check: ${problems.length} problem(s) in ${files.length} files`);
  process.exit(1);
}
console.log(`Layer check: ${files.length} files, no imports against the layers, no cycles in ${ACYCLIC.join(', ')}/`);
