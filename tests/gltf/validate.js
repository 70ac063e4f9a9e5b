// Validates glTF files with the Khronos glTF validator.
//   node validate.js FILE...
// Prints, per file, its numbers of errors, warnings, infos and hints and
// every error and warning with its code and JSON pointer. Exit status: 0
// when no file has an error; 1 otherwise; 2 for a usage error.
'use strict';
const fs = require('fs');
const path = require('path');
const validator = require('gltf-validator');

async function validate(file) {
  const bytes = new Uint8Array(fs.readFileSync(file));
  const report = await validator.validateBytes(bytes, {
    uri: path.basename(file),
    maxIssues: 0,
    // Everything is embedded; an external file would be a fault of the writer.
    externalResourceFunction: (uri) => Promise.reject(new Error(`external resource ${uri}`)),
  });
  const issues = report.issues;
  console.log(`${file}: ${issues.numErrors} errors, ${issues.numWarnings} warnings, ` +
              `${issues.numInfos} infos, ${issues.numHints} hints`);
  for (const message of issues.messages) {
    if (message.severity > 1) continue;
    const kind = message.severity === 0 ? 'error' : 'warning';
    console.log(`  ${kind} ${message.code} at ${message.pointer || '/'}: ${message.message}`);
  }
  return issues.numErrors;
}

async function main(files) {
  if (files.length === 0) {
    console.error('usage: node validate.js FILE...');
    return 2;
  }
  let errors = 0;
  for (const file of files) {
    try {
      errors += await validate(file);
    } catch (failure) {
      console.log(`${file}: cannot validate: ${failure.message || failure}`);
      errors += 1;
    }
  }
  return errors > 0 ? 1 : 0;
}

main(process.argv.slice(2)).then((status) => { process.exitCode = status; });
