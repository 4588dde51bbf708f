// The page's test and bench tools, as web/package.json pins them (`npm ci` in web/): a
// require that finds them in web/node_modules from wherever the caller lies.
'use strict';
module.exports = require('module').createRequire(__filename);
