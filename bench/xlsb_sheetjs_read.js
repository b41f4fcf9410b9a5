// Reads the first sheet of an xlsb file with SheetJS (the npm package
// "xlsx", found through NODE_PATH), the peer of bench_xlsb_sheet, and prints
// its cell count so that a run can be checked.
//
//   NODE_PATH=/path/to/node_modules node bench/xlsb_sheetjs_read.js FILE
const XLSX = require("xlsx");

const book = XLSX.readFile(process.argv[2]);
const sheet = book.Sheets[book.SheetNames[0]];
let cells = 0;
for (const key of Object.keys(sheet)) if (key[0] !== "!") ++cells;
console.log(`${cells} cells`);
