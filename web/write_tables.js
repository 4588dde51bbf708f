// Writes the conversion dialog's tables, as the module gives them, into a JSON file beside
// the page, so that the page can lay out its controls before the module has loaded.
// usage: node write_tables.js MODULE_JS OUTPUT_JSON
'use strict';
const fs = require('fs');
const path = require('path');

globalThis.fetch = undefined;  // the loader then reads the module's file itself
const [moduleJs, output] = process.argv.slice(2);
require(path.resolve(moduleJs))({ print: () => {} }).then(module => {
    const tables = module.UTF8ToString(module._morvick_frontend_tables());
    fs.writeFileSync(output, JSON.stringify(JSON.parse(tables), null, 1) + '\n');
});
