// Generated ISDOC invoices (5.0 to 6.0.2) that are valid against the schema of their version and
// consistent in every amount (all sums are computed in whole hundredths, so no rounding
// tolerance is used up). Used by the rule tests and the validation benchmark.
//
//   velnor::test::InvoiceSpec spec;
//   spec.version = "5.2"; spec.lines = 1000; spec.foreignCurrency = true;
//   std::string xml = velnor::test::BuildInvoice(spec);
#pragma once

#include <string>

namespace velnor::test {

struct InvoiceSpec {
  std::string version = "5.3";   // "5.0" ... "6.0.2": decides the version-specific elements
  int lines = 3;                 // lines alternate between the tax rates 20 % and 10 %
  bool foreignCurrency = false;  // EUR at 25 CZK, with every *Curr amount
  bool deposits = false;         // one non-taxed and one taxed deposit claimed at 20 %
  int documentType = 1;          // 2, 3 and 6 get a header reference to the original document
  // ISDOC 6 only: the finer document type with its code list, the state flag, two classifiers
  // and two related contracts (one until a date with every detail, one of indefinite term).
  bool egov = false;
};

// The first line always carries two store batches and three seller identifications, so the
// rules about them run on every generated invoice.
std::string BuildInvoice(const InvoiceSpec& spec);

}  // namespace velnor::test
