// Reads each xlsb file named on the command line with SheetJS (the npm
// package "xlsx", installed outside the repository and found through
// NODE_PATH) and prints one JSON line per file in the form of xlsb_dump:
// the sheets with their cells (row, column, type, value), or the error.
//
//   NODE_PATH=/path/to/node_modules node bench/xlsb_sheetjs_dump.js FILE...
const XLSX = require("xlsx");

for (const file of process.argv.slice(2)) {
  const out = { file };
  try {
    const book = XLSX.readFile(file, { cellFormula: false, cellHTML: false, cellText: false, cellDates: false });
    out.names = ((book.Workbook || {}).Names || []).map((n) => [n.Name, n.Ref || ""]);
    out.title = (book.Props || {}).Title ?? null;
    out.creator = (book.Props || {}).Author ?? null;
    out.sheets = book.SheetNames.map((name) => {
      const sheet = book.Sheets[name];
      const cells = [];
      for (const key of Object.keys(sheet)) {
        if (key[0] === "!") continue;
        const cell = sheet[key];
        const at = XLSX.utils.decode_cell(key);
        let v;
        switch (cell.t) {
          case "n": v = [at.r, at.c, "n", cell.v]; break;
          case "s": v = [at.r, at.c, "s", cell.v]; break;
          case "b": v = [at.r, at.c, "b", cell.v]; break;
          case "e": v = [at.r, at.c, "e", cell.w || XLSX.utils.format_cell(cell)]; break;
          case "d": v = [at.r, at.c, "d", cell.v]; break;
          default: continue;
        }
        cells.push(v);
      }
      cells.sort((a, b) => a[0] - b[0] || a[1] - b[1]);
      return { name, cells };
    });
  } catch (e) {
    out.error = String(e && e.message ? e.message : e);
  }
  console.log(JSON.stringify(out));
}
