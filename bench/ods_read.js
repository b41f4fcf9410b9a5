// One whole read of an ods file's first sheet by SheetJS, for the ods
// benchmark (bench/ods_sheet.sh runs it with NODE_PATH pointing at a scratch
// install: the package is never part of this repository).
//   node bench/ods_read.js FILE
const XLSX = require("xlsx");
const book = XLSX.readFile(process.argv[2], { dense: true });
const rows = XLSX.utils.sheet_to_json(book.Sheets[book.SheetNames[0]], { header: 1, raw: true });
let cells = 0;
for (const row of rows) cells += row.length;
console.log(`${rows.length} rows, ${cells} cells`);
