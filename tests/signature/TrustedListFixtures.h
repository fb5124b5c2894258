// Trusted lists made by the tests: a LOTL signed by a test "commission" key pointing to
// national lists, each signed by its own operator, with qualified authorities of the test
// PKI. Written in the ETSI TS 119 612 format so that the published schema accepts them.
#pragma once

#include <string>
#include <vector>

#include "TestPki.h"

namespace velnor::testpki {

struct TTestStatus {
  std::string status;  // last segment: "granted", "withdrawn", "accredited", ...
  std::string since;   // xsd:dateTime
};

struct TTestService {
  std::string provider;
  std::string name;
  const TPkiIdentity* ca = nullptr;
  std::vector<TTestStatus> history;  // [0] current, then older
  std::vector<std::string> qualifiers = {"http://uri.etsi.org/TrstSvc/TrustedList/SvcInfoExt/ForeSignatures"};
  std::string type = "http://uri.etsi.org/TrstSvc/Svctype/CA/QC";
};

struct TTestPointer {
  std::string location;
  std::string territory;
  std::vector<const TPkiIdentity*> signers;
  bool lotl = false;  // the LOTL's pointer to itself
};

struct TTestList {
  std::string territory = "CZ";
  bool lotl = false;
  int sequence = 1;
  std::string issued = "2026-01-01T00:00:00Z";
  std::string nextUpdate = "2036-01-01T00:00:00Z";
  std::vector<std::string> schemeInformationUris;
  std::vector<TTestPointer> pointers;
  std::vector<TTestService> services;
  std::string padding;  // extra legal-notice text, to make a list as large as a real one
};

std::string TrustedListXml(const TTestList& list);
std::string SignedTrustedList(const TTestList& list, const TPkiIdentity& signer);
// The certificate in Base64 (DER), as lists carry it.
std::string CertBase64(const TPkiIdentity& id);

// The ETSI schema in ../shared, or empty when it is not there.
std::string EtsiSchemaPath();
// Validates the text against the schema; "" when valid, else the messages.
std::string SchemaErrors(const std::string& xml, const std::string& schemaPath);

}  // namespace velnor::testpki
