/*
 * Builds trusted lists shaped like ETSI TS 119 612 from a TTestList, signs them with the test PKI
 * and checks a document against the ETSI schema found under VELNOR_SHARED_DIR. TrustedListXml
 * assembles the text by plain string concatenation, using small helpers for names, addresses,
 * certificate identities and service extensions. SignedTrustedList passes that text to
 * TTestPki::Sign. SchemaErrors loads the schema and parses the document with libxml2, and gathers
 * every parser and validator message into one string, which stays empty when the list validates.
 */
#include "TrustedListFixtures.h"

#include <libxml/parser.h>
#include <libxml/xmlschemas.h>
#include <openssl/evp.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace velnor::testpki {

namespace {

// Each service status URI is this base followed by the status name from the service's history
// entry.
const char* const kStatusBase = "http://uri.etsi.org/TrstSvc/TrustedList/Svcstatus/";

// Only &, < and > are replaced (for example "A&B" becomes "A&amp;B"), so the result fits element
// text but not attribute values.
std::string Escaped(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '&') out += "&amp;";
    else if (c == '<') out += "&lt;";
    else if (c == '>') out += "&gt;";
    else out += c;
  }
  return out;
}

// Wraps the escaped name in one English Name child of the given element.
std::string Names(const std::string& element, const std::string& name) {
  return "<" + element + "><Name xml:lang=\"en\">" + Escaped(name) + "</Name></" + element + ">";
}

// The street, town and mail address are fixed; only the country name varies.
std::string Address(const std::string& country) {
  return "<PostalAddresses><PostalAddress xml:lang=\"en\"><StreetAddress>Main 1</StreetAddress>"
         "<Locality>Town</Locality><CountryName>" + country + "</CountryName></PostalAddress>"
         "</PostalAddresses><ElectronicAddress><URI xml:lang=\"en\">mailto:tl@example.test</URI>"
         "</ElectronicAddress>";
}

std::string Identity(const TPkiIdentity& id) {
  return "<ServiceDigitalIdentity><DigitalId><X509Certificate>" + CertBase64(id) +
         "</X509Certificate></DigitalId></ServiceDigitalIdentity>";
}

// With no qualifiers this returns an empty string, so the extensions element is left out entirely;
// each qualifier becomes its own critical AdditionalServiceInformation URI.
std::string Extensions(const std::vector<std::string>& qualifiers) {
  if (qualifiers.empty()) return {};
  std::string out = "<ServiceInformationExtensions>";
  for (const auto& q : qualifiers)
    out += "<Extension Critical=\"true\"><AdditionalServiceInformation><URI xml:lang=\"en\">" + q +
           "</URI></AdditionalServiceInformation></Extension>";
  return out + "</ServiceInformationExtensions>";
}

}  // namespace

std::string CertBase64(const TPkiIdentity& id) {
  std::vector<unsigned char> der = id.CertDer();
  // Base64 takes 4 characters per started 3 bytes, and EVP_EncodeBlock also writes a terminating
  // NUL, so 1000 bytes need 4 * 334 + 1 = 1337 chars.
  std::string out(4 * ((der.size() + 2) / 3) + 1, '\0');
  int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), der.data(),
                          static_cast<int>(der.size()));
  // EVP_EncodeBlock returns the length without the NUL and adds no line breaks, so the resize
  // leaves one unbroken base64 line.
  out.resize(static_cast<size_t>(n));
  return out;
}

// The lotl flag picks the list type. The pointers and providers sections are written only when
// non-empty. Each service needs at least one history entry and a non-null ca, because history[0]
// and *s.ca are used unchecked.
std::string TrustedListXml(const TTestList& list) {
  const std::string type = list.lotl ? "http://uri.etsi.org/TrstSvc/TrustedList/TSLType/EUlistofthelists"
                                     : "http://uri.etsi.org/TrstSvc/TrustedList/TSLType/EUgeneric";
  std::string x = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                  "<TrustServiceStatusList xmlns=\"http://uri.etsi.org/02231/v2#\" "
                  "xmlns:ds=\"http://www.w3.org/2000/09/xmldsig#\" Id=\"TrustServiceStatusList\" "
                  "TSLTag=\"http://uri.etsi.org/19612/TSLTag\"><SchemeInformation>"
                  "<TSLVersionIdentifier>5</TSLVersionIdentifier><TSLSequenceNumber>" +
                  std::to_string(list.sequence) + "</TSLSequenceNumber><TSLType>" + type + "</TSLType>" +
                  Names("SchemeOperatorName", "Operator " + list.territory) +
                  "<SchemeOperatorAddress>" + Address(list.territory) + "</SchemeOperatorAddress>" +
                  Names("SchemeName", list.territory + ":Trusted list") + "<SchemeInformationURI>";
  std::vector<std::string> uris = list.schemeInformationUris;
  // A list given no scheme information URI still gets one placeholder URI.
  if (uris.empty()) uris.push_back("https://tl.example.test/info");
  for (const auto& uri : uris) x += "<URI xml:lang=\"en\">" + Escaped(uri) + "</URI>";
  x += "</SchemeInformationURI><StatusDeterminationApproach>"
       "http://uri.etsi.org/TrstSvc/TrustedList/StatusDetn/EUappropriate</StatusDeterminationApproach>"
       "<SchemeTypeCommunityRules><URI xml:lang=\"en\">http://uri.etsi.org/TrstSvc/TrustedList/"
       "schemerules/EUcommon</URI></SchemeTypeCommunityRules><SchemeTerritory>" +
       list.territory + "</SchemeTerritory><PolicyOrLegalNotice><TSLLegalNotice xml:lang=\"en\">"
       "Test list." + Escaped(list.padding) + "</TSLLegalNotice></PolicyOrLegalNotice>"
       "<HistoricalInformationPeriod>65535</HistoricalInformationPeriod>";
  // Each pointer names its signers' certificates, location, type, operator, territory and MIME
  // type.
  if (!list.pointers.empty()) {
    x += "<PointersToOtherTSL>";
    for (const auto& p : list.pointers) {
      x += "<OtherTSLPointer><ServiceDigitalIdentities>";
      for (const TPkiIdentity* s : p.signers) x += Identity(*s);
      x += "</ServiceDigitalIdentities><TSLLocation>" + Escaped(p.location) +
           "</TSLLocation><AdditionalInformation><OtherInformation><TSLType>" +
           std::string(p.lotl ? "http://uri.etsi.org/TrstSvc/TrustedList/TSLType/EUlistofthelists"
                              : "http://uri.etsi.org/TrstSvc/TrustedList/TSLType/EUgeneric") +
           "</TSLType></OtherInformation><OtherInformation>" +
           Names("SchemeOperatorName", "Operator " + p.territory) +
           "</OtherInformation><OtherInformation><SchemeTerritory>" + p.territory +
           "</SchemeTerritory></OtherInformation><OtherInformation><ns3:MimeType "
           "xmlns:ns3=\"http://uri.etsi.org/02231/v2/additionaltypes#\">application/vnd.etsi.tsl+xml"
           "</ns3:MimeType></OtherInformation></AdditionalInformation></OtherTSLPointer>";
    }
    x += "</PointersToOtherTSL>";
  }
  // The issue and next-update times are inserted as given, unchecked and unescaped, so callers
  // must pass valid dateTime text.
  x += "<ListIssueDateTime>" + list.issued + "</ListIssueDateTime><NextUpdate><dateTime>" +
       list.nextUpdate + "</dateTime></NextUpdate></SchemeInformation>";
  if (!list.services.empty()) {
    x += "<TrustServiceProviderList>";
    for (const auto& s : list.services) {
      x += "<TrustServiceProvider><TSPInformation>" + Names("TSPName", s.provider) + "<TSPAddress>" +
           Address(list.territory) + "</TSPAddress><TSPInformationURI><URI xml:lang=\"en\">"
           "https://tsp.example.test/</URI></TSPInformationURI></TSPInformation><TSPServices>"
           "<TSPService><ServiceInformation><ServiceTypeIdentifier>" + s.type +
           "</ServiceTypeIdentifier>" + Names("ServiceName", s.name) + Identity(*s.ca) +
           "<ServiceStatus>" + kStatusBase + s.history[0].status + "</ServiceStatus>"
           "<StatusStartingTime>" + s.history[0].since + "</StatusStartingTime>" +
           Extensions(s.qualifiers) + "</ServiceInformation>";
      // history[0] is the current status in ServiceInformation; only the later entries go, in
      // order, into ServiceHistory.
      if (s.history.size() > 1) {
        x += "<ServiceHistory>";
        for (size_t i = 1; i < s.history.size(); ++i) {
          x += "<ServiceHistoryInstance><ServiceTypeIdentifier>" + s.type + "</ServiceTypeIdentifier>" +
               Names("ServiceName", s.name) + Identity(*s.ca) + "<ServiceStatus>" + kStatusBase +
               s.history[i].status + "</ServiceStatus><StatusStartingTime>" + s.history[i].since +
               "</StatusStartingTime></ServiceHistoryInstance>";
        }
        x += "</ServiceHistory>";
      }
      x += "</TSPService></TSPServices></TrustServiceProvider>";
    }
    x += "</TrustServiceProviderList>";
  }
  return x + "</TrustServiceStatusList>\n";
}

std::string SignedTrustedList(const TTestList& list, const TPkiIdentity& signer) {
  TSignOptions options;
  // An empty reference URI makes the signature cover the whole list document.
  options.uri = "";
  return TTestPki::Get().Sign(TrustedListXml(list), signer, options);
}

std::string EtsiSchemaPath() {
  const char* shared = std::getenv("VELNOR_SHARED_DIR");
  // An unset or empty variable, or a path that is not a regular file, yields an empty string; the
  // error_code overload keeps is_regular_file from throwing.
  if (shared == nullptr || *shared == '\0') return {};
  std::string path = std::string(shared) + "/trust/etsi-xsd/ts_119612v020201_201601xsd.xsd";
  std::error_code ec;
  return std::filesystem::is_regular_file(path, ec) ? path : std::string();
}

namespace {
// Serves libxml2 as both the error and the warning callback; each message is appended to the
// string behind ctx, and vsnprintf truncates a message longer than 1023 characters.
void Collect(void* ctx, const char* format, ...) {
  auto* out = static_cast<std::string*>(ctx);
  char buf[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buf, sizeof buf, format, args);
  va_end(args);
  *out += buf;
}
}  // namespace

std::string SchemaErrors(const std::string& xml, const std::string& schemaPath) {
  std::string errors;
  xmlSchemaParserCtxtPtr parser = xmlSchemaNewParserCtxt(schemaPath.c_str());
  xmlSchemaSetParserErrors(parser, Collect, Collect, &errors);
  xmlSchemaPtr schema = xmlSchemaParse(parser);
  xmlSchemaFreeParserCtxt(parser);
  // Parsing the schema failed, so no document is read; the collected messages say why.
  if (schema == nullptr) return "schema does not load: " + errors;
  // XML_PARSE_NONET keeps libxml2 from fetching anything over the network while it reads the list.
  xmlDocPtr doc = xmlReadMemory(xml.data(), static_cast<int>(xml.size()), "list.xml", nullptr, XML_PARSE_NONET);
  if (doc == nullptr) {
    xmlSchemaFree(schema);
    return "not well formed";
  }
  xmlSchemaValidCtxtPtr valid = xmlSchemaNewValidCtxt(schema);
  xmlSchemaSetValidErrors(valid, Collect, Collect, &errors);
  int rc = xmlSchemaValidateDoc(valid, doc);
  xmlSchemaFreeValidCtxt(valid);
  xmlFreeDoc(doc);
  xmlSchemaFree(schema);
  // Any nonzero result from xmlSchemaValidateDoc fails the check; when no messages were collected,
  // the fixed word "invalid" keeps the result non-empty.
  return rc == 0 ? std::string() : (errors.empty() ? "invalid" : errors);
}

}  // namespace velnor::testpki
