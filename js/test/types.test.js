// The declarations, checked by TypeScript itself: a program that uses every call type-checks
// under strict rules, and what the calls do not take is refused (js/test/types/usage.ts).
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync } from 'node:fs';
import { join } from 'node:path';
import { it } from 'node:test';

import { root } from './support.js';

const compiler = join(root, 'web', 'test', 'node_modules', 'typescript', 'bin', 'tsc');

it('the declarations describe the package to TypeScript', () => {
  assert.ok(existsSync(compiler), 'no TypeScript compiler: npm ci in web/test');
  try {
    execFileSync(process.execPath, [compiler, '-p', join(root, 'js', 'test', 'types', 'tsconfig.json')], { stdio: 'pipe' });
  } catch (failure) {
    assert.fail(`TypeScript refuses the declarations:\n${failure.stdout}${failure.stderr}`);
  }
});
