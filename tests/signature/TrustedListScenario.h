// One set of test trusted lists on the PKI's local server: a LOTL signed by a test
// "commission" pointing to a Czech and a Slovak list; the Czech list names a granted
// qualified CA (and a timestamping service), the Slovak one a CA whose service was
// withdrawn. Variants break the Czech list or put a pivot chain in front of the LOTL.
#pragma once

#include <deque>
#include <map>
#include <string>

#include "TestPki.h"
#include "TrustedListFixtures.h"
#include "core/iISDoc.h"
#include "signature/uTrustedList.h"

namespace velnor::testpki {

enum class TBrokenList {
  none,
  changedAfterSigning,
  signedByStranger,
  pastNextUpdate,
  oversized,
  externalEntity,
  notWellFormed,
  unsignedList,
  missing,
};

struct TScenarioOptions {
  TBrokenList cz = TBrokenList::none;
  bool pivotChain = false;  // the LOTL is signed by a third commission key, two pivots away
  bool dropPivots = false;  // ... and names no pivots
  int extraLists = 0;       // further national lists of this many authorities each
  int authoritiesPerList = 10;
  int czSequence = 1, lotlSequence = 1;  // TSLSequenceNumber of the Czech list and the LOTL
};

class TTrustedListScenario {
 public:
  static TTrustedListScenario& Get();

  TPkiIdentity commission, commission2, commission3;
  TPkiIdentity operatorCz, operatorSk, stranger;
  TPkiIdentity qcCa, withdrawnCa;
  TPkiIdentity qcLeaf;         // by qcCa, QC statements: e-signature, qualified device
  TPkiIdentity withdrawnLeaf;  // by withdrawnCa
  TPkiIdentity timestampCa;    // the Czech list's qualified timestamp service
  TPkiIdentity qualifiedTsa;   // a timestamp authority by timestampCa

  // Serves prefix + "/lotl.xml", "/cz.xml", "/sk.xml" (and the pivots) on the PKI's server.
  void Publish(const std::string& prefix, const TScenarioOptions& options);
  std::string Served(const std::string& path) const;
  std::string Url(const std::string& path) const;
  // The published LOTL with the commission as the one anchor; lists above 256 KiB refused.
  TTrustedListSource Source(const std::string& prefix) const;
  // Over HTTP without any proxy.
  TTrustedListFetch Fetch() const;

 private:
  TTrustedListScenario();
  std::map<std::string, std::string> served_;
  std::deque<TPkiIdentity> extraCas_;
};

// Lists on, no index installed, the cache file and the test source gone.
void ForgetTrustedLists();

// An invoice signed by the identity, as a document.
struct TSignedInvoice {
  explicit TSignedInvoice(const TPkiIdentity& signer);
  IISDocumentPtr Document() const;
  std::string xml;
};

}  // namespace velnor::testpki
