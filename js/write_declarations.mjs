// Writes the package's declarations: src/index.d.ts with a member of ConversionOptions for each
// option of the library's option table that the calls take, as the built module reports it.
//
//   node js/write_declarations.mjs TEMPLATE DIST     (js/CMakeLists.txt runs it after the link)
import { readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';

const [template, dist] = process.argv.slice(2);
const { load } = await import(pathToFileURL(join(dist, 'index.js')).href);
const brelvane = await load();

const types = { flag: 'boolean', wholeNumber: 'number', decimalNumber: 'number', text: 'string', path: 'string' };

function described(option) {
  const name = option.page?.label ?? option.word;
  if (option.kind === 'flag') {
    return option.default ? `${name}; default true (false is ${option.word}).` : `${name} (${option.word}).`;
  }
  if (types[option.kind] === 'number') {
    const none = option.zero === 'none' ? ', or 0 for none' : '';
    return `${name}, ${option.lowest} to ${option.highest}${none}; default ${option.default} (${option.word}).`;
  }
  return `${name} (${option.word}).`;
}

const members = brelvane.options
  .filter((option) => option.key !== null)
  .map((option) => `  /** ${described(option)} */\n  ${option.key}?: ${types[option.kind]};`);
const marker = /^ *\/\/ \(Built by js\/write_declarations\.mjs.*\n/m;
const source = readFileSync(template, 'utf8');
if (!marker.test(source)) throw new Error(`${template} has no line for the options' members`);
writeFileSync(join(dist, 'index.d.ts'), source.replace(marker, `${members.join('\n')}\n`));
