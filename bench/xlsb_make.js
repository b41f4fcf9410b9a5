// Writes the sheet benchmark's workbook as xlsb with SheetJS: reads the
// xlsx that bench/gen_sheet.py writes and saves it with SheetJS's defaults
// (every string in its cell, parts stored), and, given a second name, once
// more with its parts deflated.  SheetJS (the npm package "xlsx") is
// installed outside the repository and found through NODE_PATH.
//
//   NODE_PATH=/path/to/node_modules node bench/xlsb_make.js IN.xlsx OUT.xlsb [DEFLATED.xlsb]
const XLSX = require("xlsx");

const [input, output, deflated] = process.argv.slice(2);
const book = XLSX.readFile(input, { cellNF: true });
XLSX.writeFile(book, output, { bookType: "xlsb" });
if (deflated) XLSX.writeFile(book, deflated, { bookType: "xlsb", compression: true });
