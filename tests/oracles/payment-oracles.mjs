// Answers payment-code requests, one JSON object a line in the file named by the second
// argument, with the independent packages installed in the folder named by the first, one
// answer a line as key=value pairs (values percent-encoded) joined by "&":
//   {"decode": "<PAY by square text>"}: the first payment as bysquare's decoder reads it;
//   {"spayd": {iban, bic, amount, currency, vs, ks, ss, message, recipient}}: the string the
//   spayd package writes, the data prepared by the SPAYD rules (letters without diacritics,
//   "*" and "%" escaped, message cut at 60 and name at 35 characters, two decimals).
// A failure answers error=<message>.
import { createRequire } from "node:module";
import { readFileSync } from "node:fs";
import { pathToFileURL } from "node:url";
import path from "node:path";

const dir = path.resolve(process.argv[2]);
const pay = await import(pathToFileURL(path.join(dir, "node_modules/bysquare/lib/pay/index.js")).href);
const require = createRequire(path.join(dir, "package.json"));
const spaydModule = require("spayd");
const spayd = spaydModule.default || spaydModule;

const pairs = (object) =>
  Object.entries(object)
    .filter(([, v]) => v !== undefined && v !== null && v !== "")
    .map(([k, v]) => `${k}=${encodeURIComponent(String(v))}`)
    .join("&");

function decoded(text) {
  const model = pay.decode(text);
  const p = model.payments[0];
  const account = (p.bankAccounts || [])[0] || {};
  return pairs({
    payments: model.payments.length, invoiceId: model.invoiceId, type: p.type, amount: p.amount,
    currency: p.currencyCode, due: p.paymentDueDate, vs: p.variableSymbol, ks: p.constantSymbol,
    ss: p.specificSymbol, reference: p.originatorsReferenceInformation, note: p.paymentNote,
    accounts: (p.bankAccounts || []).length, iban: account.iban, bic: account.bic,
    name: p.beneficiary && p.beneficiary.name,
  });
}

const plain = (s) => s.normalize("NFD").replace(/[\u0300-\u036f]/g, "");
const value = (s, n) => plain(s).trim().replace(/%/g, "%25").replace(/\*/g, "%2A").slice(0, n).trim();

function written(d) {
  const payment = { acc: d.iban + (d.bic ? "+" + d.bic : ""), am: Number(d.amount).toFixed(2), cc: d.currency };
  if (d.recipient) payment.rn = value(d.recipient, 35);
  if (d.message) payment.msg = value(d.message, 60);
  if (d.vs) payment.xvs = d.vs;
  if (d.ks) payment.xks = d.ks;
  if (d.ss) payment.xss = d.ss;
  return pairs({ text: spayd(payment) });
}

for (const line of readFileSync(process.argv[3], "utf8").split("\n")) {
  if (!line.trim()) continue;
  let answer;
  try {
    const request = JSON.parse(line);
    answer = "decode" in request ? decoded(request.decode) : written(request.spayd);
  } catch (error) {
    answer = pairs({ error: error && error.message ? error.message : error });
  }
  process.stdout.write(answer + "\n");
}
