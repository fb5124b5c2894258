/*
 * Builds a window that shows a certificate path and the details of the selected certificate.
 * OpenSSL fields become localized texts in DescribeCertificate. CarriedCertificates orders the
 * certificates from a signature's XML into a path. The form extends that path with issuers from
 * the trusted store and, failing that, checks it against the trusted lists. Opening a certificate
 * file first asks the desktop for a program and shows this window only when none takes the file.
 * The chain and signature time offered beforehand are used only when the file's certificate equals
 * the first offered one. Every open takes and empties the offered chain.
 */
#include "signature/qt/fCertificateView.h"

#include <openssl/evp.h>
#include <openssl/x509v3.h>

#include <QApplication>
#include <QDateTime>
#include <QDesktopServices>
#include <QFontDatabase>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QMimeDatabase>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QScrollArea>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>
#include <cstdint>
#include <ctime>
#include <fstream>
#include <iterator>

#include "core/uXMLUtils.h"
#include "settings/uFunc.h"
#include "settings/uTranslate.h"
#include "signature/uSignature.h"
#include "views/uQtText.h"

namespace velnor {

namespace {

// Writes two zero-padded hex digits per byte, separated by spaces; bytes 0x0a and 0xff give "0a
// ff", or "0A FF" when upper is set.
QString HexPairs(const unsigned char* bytes, size_t size, bool upper) {
  QStringList pairs;
  for (size_t i = 0; i < size; ++i)
    pairs << QStringLiteral("%1").arg(static_cast<uint>(bytes[i]), 2, 16, QLatin1Char('0'));
  QString text = pairs.join(QLatin1Char(' '));
  return upper ? text.toUpper() : text;
}

QString Asn1Text(const ASN1_STRING* value) {
  unsigned char* utf8 = nullptr;
  // ASN1_STRING_to_UTF8 allocates the buffer. A negative size means the conversion failed and
  // there is nothing to free.
  int size = ASN1_STRING_to_UTF8(&utf8, value);
  if (size < 0) return QString();
  QString text = QString::fromUtf8(reinterpret_cast<const char*>(utf8), size);
  OPENSSL_free(utf8);
  return text;
}

// "CN = ...", one attribute a line, the most specific (last written) first.
QString NameLines(const X509_NAME* name, QString* commonName) {
  QStringList lines;
  for (int i = X509_NAME_entry_count(name) - 1; i >= 0; --i) {
    const X509_NAME_ENTRY* entry = X509_NAME_get_entry(name, i);
    const int nid = OBJ_obj2nid(X509_NAME_ENTRY_get_object(entry));
    const QString value = Asn1Text(X509_NAME_ENTRY_get_data(entry));
    // Attributes without a known short name are shown by their dotted OID; the final argument 1
    // forces the numeric form.
    const char* shortName = nid != NID_undef ? OBJ_nid2sn(nid) : nullptr;
    char oid[80] = {0};
    if (shortName == nullptr) OBJ_obj2txt(oid, sizeof oid, X509_NAME_ENTRY_get_object(entry), 1);
    lines << QStringLiteral("%1 = %2").arg(QString::fromLatin1(shortName ? shortName : oid), value);
    // Only the first common name met is kept, which is the last one in the encoded name.
    if (commonName && nid == NID_commonName && commonName->isEmpty()) *commonName = value;
  }
  return lines.join(QLatin1Char('\n'));
}

// Any language other than "en" and "sk" is formatted as Czech.
QLocale UiLocale() {
  const std::string language = CurrentLanguage();
  if (language == "en") return QLocale(QLocale::English, QLocale::UnitedKingdom);
  if (language == "sk") return QLocale(QLocale::Slovak, QLocale::Slovakia);
  return QLocale(QLocale::Czech, QLocale::CzechRepublic);
}

QString DateFormat() {
  return CurrentLanguage() == "en" ? QStringLiteral("d MMM yyyy") : QStringLiteral("d.M.yyyy");
}

QString LocalDateTime(const ASN1_TIME* value) {
  std::time_t seconds = 0;
  // A time that cannot be converted gives an empty text rather than a date at the epoch.
  if (!Asn1TimeToUnix(value, seconds)) return QString();
  const QDateTime local = QDateTime::fromSecsSinceEpoch(seconds).toLocalTime();
  return UiLocale().toString(local, DateFormat() + QStringLiteral(" HH:mm:ss"));
}

QString PublicKeyText(X509* certificate) {
  EVP_PKEY* key = X509_get0_pubkey(certificate);
  if (key == nullptr) return QString();
  QString type;
  switch (EVP_PKEY_get_base_id(key)) {
    case EVP_PKEY_RSA: type = QStringLiteral("RSA"); break;
    case EVP_PKEY_DSA: type = QStringLiteral("DSA"); break;
    case EVP_PKEY_ED25519: type = QStringLiteral("Ed25519"); break;
    case EVP_PKEY_ED448: type = QStringLiteral("Ed448"); break;
    case EVP_PKEY_EC: {
      char group[80] = {0};
      size_t length = 0;
      type = QStringLiteral("EC");
      // The curve name comes from the key's "group" parameter. If that cannot be read, the type
      // stays plain "EC".
      if (EVP_PKEY_get_utf8_string_param(key, "group", group, sizeof group, &length) == 1)
        type += QStringLiteral(" (%1)").arg(QString::fromLatin1(group));
      break;
    }
    // Key types not listed are named by OpenSSL's short name for the type.
    default: type = QString::fromLatin1(OBJ_nid2sn(EVP_PKEY_get_base_id(key)));
  }
  // Gives the type, the key size and the translated word for bits; for example a 2048-bit RSA key
  // gives "RSA, 2048 " followed by that word.
  return QStringLiteral("%1, %2 %3").arg(type).arg(EVP_PKEY_get_bits(key)).arg(Tr("bitů"));
}

QString KeyUsageText(X509* certificate) {
  const std::uint32_t usage = X509_get_key_usage(certificate);
  // X509_get_key_usage returns all bits set when there is no key usage extension. That case and an
  // extension with none of the listed bits both read as not stated.
  if (usage == UINT32_MAX) return Tr("neuvedeno");
  // Ids are marked with N_ and translated on each call with Tr, so this static table does not
  // depend on the current language.
  static const std::pair<std::uint32_t, const char*> kNames[] = {
      {KU_DIGITAL_SIGNATURE, N_("Digitální podpis")},
      {KU_NON_REPUDIATION, N_("Nepopiratelnost")},
      {KU_KEY_ENCIPHERMENT, N_("Šifrování klíčů")},
      {KU_DATA_ENCIPHERMENT, N_("Šifrování dat")},
      {KU_KEY_AGREEMENT, N_("Dohoda o klíči")},
      {KU_KEY_CERT_SIGN, N_("Podepisování certifikátů")},
      {KU_CRL_SIGN, N_("Podepisování seznamů odvolaných certifikátů")},
      {KU_ENCIPHER_ONLY, N_("Pouze šifrování")},
      {KU_DECIPHER_ONLY, N_("Pouze dešifrování")},
  };
  QStringList names;
  for (const auto& [bit, id] : kNames) {
    if (usage & bit) names << Tr(id);
  }
  return names.isEmpty() ? Tr("neuvedeno") : names.join(QStringLiteral(", "));
}

QString CrlUrlText(X509* certificate) {
  QStringList urls;
  auto* points = static_cast<CRL_DIST_POINTS*>(
      X509_get_ext_d2i(certificate, NID_crl_distribution_points, nullptr, nullptr));
  // points is null when the extension is absent, and the loop condition then skips everything.
  for (int i = 0; points && i < sk_DIST_POINT_num(points); ++i) {
    DIST_POINT* point = sk_DIST_POINT_value(points, i);
    // Type 0 is a full name, that is, a list of general names. Relative names and points with no
    // name are skipped, and so are non-URI names below.
    if (!point->distpoint || point->distpoint->type != 0) continue;
    GENERAL_NAMES* names = point->distpoint->name.fullname;
    for (int j = 0; j < sk_GENERAL_NAME_num(names); ++j) {
      GENERAL_NAME* name = sk_GENERAL_NAME_value(names, j);
      if (name->type == GEN_URI) urls << Asn1Text(name->d.uniformResourceIdentifier);
    }
  }
  CRL_DIST_POINTS_free(points);
  if (urls.isEmpty())
    return Tr("Certifikát neobsahuje žádný seznam distribučních míst odvolaných certifikátů.");
  return urls.join(QLatin1Char('\n'));
}

// Two even lines, so a long digest never breaks at the window's edge.
QString Fingerprint(X509* certificate, const EVP_MD* digest) {
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  if (X509_digest(certificate, digest, md, &size) != 1) return QString();
  // The first half takes the odd byte: SHA-256's 32 bytes split 16 and 16, and a 33-byte digest
  // would split 17 and 16.
  const unsigned int half = (size + 1) / 2;
  return HexPairs(md, half, true) + QLatin1Char('\n') + HexPairs(md + half, size - half, true);
}

X509Ptr Copy(X509* certificate) {
  // The new reference goes to the returned owner, and the caller's own reference stays with the
  // caller.
  X509_up_ref(certificate);
  return X509Ptr(certificate);
}

// ------------------------------------------------------------------ hand-over to the desktop

std::function<bool(const std::string&)>& DesktopOpener() {
  static std::function<bool(const std::string&)> opener;
  return opener;
}

std::vector<X509Ptr>& OfferedChain() {
  // Filled by OfferCertificateChain, then taken and emptied by the next OpenCertificateFile.
  static std::vector<X509Ptr> chain;
  return chain;
}

std::pair<std::time_t, QString>& OfferedTime() {
  // Not reset after use. It matters only when the offered chain matches the opened file.
  static std::pair<std::time_t, QString> time;
  return time;
}

// Asks the desktop whether a program is registered for the file's type before handing it
// over: the opener itself reports success even when nothing is there to show the file.
bool OpenWithDesktop(const std::string& path) {
  const QString file = Q(path);
  const QString mime = QMimeDatabase().mimeTypeForFile(file).name();
  QProcess query;
  // xdg-mime prints the default application for the MIME type, and empty output means none is
  // registered.
  query.start(QStringLiteral("xdg-mime"), {QStringLiteral("query"), QStringLiteral("default"), mime});
  // A query that does not start within 3 s or finish within 5 s is killed and counts as no
  // program.
  if (!query.waitForStarted(3000) || !query.waitForFinished(5000)) {
    query.kill();
    query.waitForFinished(1000);
    return false;
  }
  if (query.exitStatus() != QProcess::NormalExit || query.exitCode() != 0) return false;
  if (QString::fromUtf8(query.readAllStandardOutput()).trimmed().isEmpty()) return false;
  return QDesktopServices::openUrl(QUrl::fromLocalFile(file));
}

X509Ptr ReadCertificateFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // A file that cannot be opened yields no bytes, and the result then depends on
  // CertificateFromBytes for empty input.
  std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return CertificateFromBytes(bytes);
}

void OpenCertificateFile(const std::string& path, QWidget* owner, const FormStoragePtr& storage) {
  // The offered chain is taken before any return, so it never carries over to a later open.
  std::vector<X509Ptr> offered = std::move(OfferedChain());
  // A moved-from vector is only valid, not surely empty, and clear makes it empty.
  OfferedChain().clear();
  const auto [judgedAt, timeText] = OfferedTime();
  const auto& opener = DesktopOpener();
  // An opener set through SetDesktopCertificateOpener replaces the desktop query. If either one
  // accepts the file, no window is shown here.
  if (opener ? opener(path) : OpenWithDesktop(path)) return;
  X509Ptr certificate = ReadCertificateFile(path);
  if (!certificate) return;
  std::vector<X509Ptr> chain;
  // The offered chain and its signature time are used only when the offered signer equals the
  // file's certificate. Otherwise the file's certificate is shown alone, with no time.
  const bool ours = !offered.empty() && X509_cmp(offered.front().get(), certificate.get()) == 0;
  if (ours) {
    chain = std::move(offered);
  } else {
    chain.push_back(std::move(certificate));
  }
  ShowCertificateWindow(owner, std::move(chain), storage, ours ? judgedAt : 0,
                        ours ? timeText : QString());
}

}  // namespace

// ====================================================================== certificate data

int AddDetailRows(QGridLayout* grid, int row, const std::vector<std::pair<const char*, const char*>>& fields,
                  TCaptionList& captions) {
  // Each field adds a bold caption in column 0 and a selectable value label in column 1. The
  // caption is remembered with its message id for TranslateTexts, and the value is named so that
  // ShowDetails can find it. Returns the next free row.
  QWidget* parent = grid->parentWidget();
  for (const auto& [name, id] : fields) {
    auto* caption = new QLabel(parent);
    QFont bold = caption->font();
    bold.setBold(true);
    caption->setFont(bold);
    caption->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    captions.emplace_back(caption, id);
    auto* value = new QLabel(parent);
    value->setObjectName(name);
    value->setWordWrap(true);
    value->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    value->setTextInteractionFlags(Qt::TextSelectableByMouse);
    grid->addWidget(caption, row, 0, Qt::AlignTop);
    grid->addWidget(value, row, 1);
    ++row;
  }
  return row;
}

QString ShortDateText(int year, int month, int day) {
  const QDate date(year, month, day);
  // An invalid date, such as month 13, gives an empty text.
  return date.isValid() ? UiLocale().toString(date, DateFormat()) : QString();
}

TCertificateDetails DescribeCertificate(X509* certificate) {
  TCertificateDetails d;
  if (certificate == nullptr) return d;
  d.Subject = NameLines(X509_get_subject_name(certificate), &d.Name);
  d.Issuer = NameLines(X509_get_issuer_name(certificate), nullptr);
  // With no common name, the first subject line, which is the most specific attribute, stands in
  // for the name.
  if (d.Name.isEmpty()) d.Name = d.Subject.section(QLatin1Char('\n'), 0, 0);
  d.ValidFrom = LocalDateTime(X509_get0_notBefore(certificate));
  d.ValidTo = LocalDateTime(X509_get0_notAfter(certificate));
  // X509_cmp_current_time is negative for a time in the past. Expiry is tested first, so only one
  // note is ever set.
  if (X509_cmp_current_time(X509_get0_notAfter(certificate)) < 0) {
    d.ValidityNote = Tr("Platnost certifikátu již skončila.");
  } else if (X509_cmp_current_time(X509_get0_notBefore(certificate)) > 0) {
    d.ValidityNote = Tr("Platnost certifikátu ještě nezačala.");
  }
  const ASN1_INTEGER* serial = X509_get0_serialNumber(certificate);
  // The serial number is shown from its raw content bytes, in lowercase hex.
  d.SerialNumber = HexPairs(ASN1_STRING_get0_data(serial), static_cast<size_t>(ASN1_STRING_length(serial)), false);
  d.PublicKey = PublicKeyText(certificate);
  d.KeyUsage = KeyUsageText(certificate);
  d.Sha256 = Fingerprint(certificate, EVP_sha256());
  d.Sha1 = Fingerprint(certificate, EVP_sha1());
  d.CrlUrls = CrlUrlText(certificate);
  d.Qualified = Q(QcStatementsText(ReadQcStatements(certificate)));
  // Self-signed here means the certificate passes OpenSSL's issued-by check against itself.
  d.SelfSigned = X509_check_issued(certificate, certificate) == X509_V_OK;
  return d;
}

std::vector<X509Ptr> CarriedCertificates(const TISDocSignature& signature) {
  std::vector<X509Ptr> carried;
  if (!signature.XmlCopy()) return carried;
  DOMNodeList signatures = signature.XmlCopy()->selectNodes("/*/dsig:Signature");
  // Index selects this signature among the document's top-level Signature elements. No list, or no
  // node at that index, gives an empty result.
  DOMNode node = signatures ? signatures->item(signature.Index()) : DOMNode();
  if (!node) return carried;
  DOMNodeList texts = NodeSelectAll(node, "dsig:KeyInfo/dsig:X509Data/dsig:X509Certificate");
  for (int i = 0; texts && i < texts->length(); ++i) {
    std::vector<unsigned char> bytes;
    // Entries that do not decode or parse are skipped without notice.
    if (!DecodeBase64(texts->item(i).text(), bytes)) continue;
    if (X509Ptr certificate = CertificateFromBytes(bytes)) carried.push_back(std::move(certificate));
  }
  if (carried.empty()) return carried;

  std::vector<X509Ptr> chain;
  // The path starts at the signer picked by SignerOf. Matching by pointer marks that certificate
  // as used, so it is not added twice.
  chain.push_back(Copy(SignerOf(carried)));
  std::vector<bool> used(carried.size(), false);
  for (size_t i = 0; i < carried.size(); ++i) used[i] = carried[i].get() == chain.front().get();
  // Each pass appends the first unused carried certificate that issued the current last one. The
  // walk stops at a self-issued root or when no issuer is found. Each pass uses up one
  // certificate, so it ends after at most carried.size() passes.
  for (bool found = true; found;) {
    found = false;
    X509* last = chain.back().get();
    if (X509_check_issued(last, last) == X509_V_OK) break;  // reached a root
    for (size_t i = 0; i < carried.size(); ++i) {
      if (!used[i] && X509_check_issued(carried[i].get(), last) == X509_V_OK) {
        used[i] = found = true;
        chain.push_back(Copy(carried[i].get()));
        break;
      }
    }
  }
  // Carried certificates outside the path are appended after it, so every certificate shipped in
  // the signature appears in the view.
  for (size_t i = 0; i < carried.size(); ++i) {
    if (!used[i]) chain.push_back(Copy(carried[i].get()));
  }
  return chain;
}

// ====================================================================== the window

TCertificateForm::TCertificateForm(QWidget* parent) : TISDOCCustomForm(parent) {
  setObjectName("CertificateForm");
  setSizeGripEnabled(true);
  auto* layout = new QVBoxLayout(this);

  lblChain_ = new QLabel(this);
  lblChain_->setObjectName("lblChain");
  QFont bold = lblChain_->font();
  bold.setBold(true);
  lblChain_->setFont(bold);
  layout->addWidget(lblChain_);
  tvChain_ = new QTreeWidget(this);
  tvChain_->setObjectName("tvChain");
  tvChain_->setHeaderHidden(true);
  tvChain_->setColumnCount(1);
  tvChain_->setSelectionMode(QAbstractItemView::SingleSelection);
  // The tree height is fixed, and the details area below takes the spare height.
  tvChain_->setFixedHeight(110);
  layout->addWidget(tvChain_);
  lblTrust_ = new QLabel(this);
  lblTrust_->setObjectName("lblTrust");
  lblTrust_->setWordWrap(true);
  layout->addWidget(lblTrust_);
  lblSignatureTime_ = new QLabel(this);
  lblSignatureTime_->setObjectName("lblSignatureTime");
  lblSignatureTime_->setWordWrap(true);
  lblSignatureTime_->setVisible(false);
  layout->addWidget(lblSignatureTime_);

  lblDetails_ = new QLabel(this);
  lblDetails_->setObjectName("lblDetails");
  lblDetails_->setFont(bold);
  layout->addWidget(lblDetails_);

  auto* scroll = new QScrollArea(this);
  scroll->setObjectName("sbDetails");
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::StyledPanel);
  auto* details = new QWidget(scroll);
  auto* grid = new QGridLayout(details);
  grid->setHorizontalSpacing(12);
  grid->setVerticalSpacing(6);
  grid->setColumnStretch(1, 1);
  lblName_ = new QLabel(details);
  lblName_->setObjectName("lblName");
  QFont large = bold;
  large.setPointSizeF(large.pointSizeF() * 1.2);
  lblName_->setFont(large);
  lblName_->setWordWrap(true);
  lblName_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  grid->addWidget(lblName_, 0, 0, 1, 2);
  lblNote_ = new QLabel(details);
  lblNote_->setObjectName("lblNote");
  lblNote_->setWordWrap(true);
  // The same red as a failed signature, dark enough to read on the dialog's background.
  lblNote_->setStyleSheet(QStringLiteral("color: #b00000; font-weight: bold;"));
  grid->addWidget(lblNote_, 1, 0, 1, 2);

  // Fields start at row 2, below the name and the note. The row after them gets the stretch, so
  // the fields stay at the top.
  const int row = AddDetailRows(grid, 2,
                                {{"lblSubject", N_("Vystaveno pro:")},
                                 {"lblIssuer", N_("Vystavitel:")},
                                 {"lblValidFrom", N_("Platný od:")},
                                 {"lblValidTo", N_("Platný do:")},
                                 {"lblSerialNumber", N_("Sériové číslo:")},
                                 {"lblPublicKey", N_("Veřejný klíč:")},
                                 {"lblKeyUsage", N_("Použití klíče:")},
                                 {"lblSha256", N_("Otisk SHA-256:")},
                                 {"lblSha1", N_("Otisk SHA-1:")},
                                 {"lblCrlUrls", N_("Seznamy odvolaných certifikátů:")},
                                 {"lblQualified", N_("Kvalifikace certifikátu:")}},
                                captions_);
  const QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  // findChild depends on the object names given in AddDetailRows. The fixed font keeps the hex
  // pairs in columns.
  for (const char* name : {"lblSha256", "lblSha1", "lblSerialNumber"}) details->findChild<QLabel*>(name)->setFont(fixed);
  grid->setRowStretch(row, 1);
  scroll->setWidget(details);
  layout->addWidget(scroll, 1);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  btnClose_ = new QPushButton(this);
  btnClose_->setObjectName("btnClose");
  btnClose_->setDefault(true);
  buttons->addWidget(btnClose_);
  layout->addLayout(buttons);
  connect(btnClose_, &QPushButton::clicked, this, &QDialog::accept);
  // filling_ suppresses this reaction while the tree is built or the selection is set from code.
  // Otherwise SelectCertificate would be re-entered.
  connect(tvChain_, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
    if (filling_ || !item) return;
    // An item's position in items_ is its index in the chain.
    for (size_t i = 0; i < items_.size(); ++i) {
      if (items_[i] == item) SelectCertificate(static_cast<int>(i));
    }
  });

  resize(640, 640);
  // With the chain still empty, the trust line reads as untrusted and ShowDetails does nothing
  // until SetChain.
  TranslateTexts();
}

TCertificateForm::~TCertificateForm() = default;

// The order matters. CompleteChain extends chain_ and sets trusted_. FillChain needs the final
// length, and TranslateTexts uses trusted_ for the trust line.
void TCertificateForm::SetChain(std::vector<X509Ptr> chain) {
  chain_ = std::move(chain);
  // Reset so that an index from an earlier chain is not shown.
  current_ = -1;
  CompleteChain();
  FillChain();
  SelectCertificate(0);
  TranslateTexts();
}

void TCertificateForm::SetSignatureTime(std::time_t judgedAt, const QString& text) {
  judgedAt_ = judgedAt;
  lblSignatureTime_->setText(text);
  lblSignatureTime_->setVisible(!text.isEmpty());
}

void TCertificateForm::CompleteChain() {
  // carried_ counts the certificates that came with the chain. FillChain labels any added below as
  // coming from the trusted store.
  carried_ = ChainCount();
  trusted_ = false;
  // Bounded, so that a store with a loop of cross-signed authorities cannot hold us here.
  for (int step = 0; step < 8 && !chain_.empty(); ++step) {
    X509* top = chain_.back().get();
    X509Ptr issuer = FindTrustedIssuer(top);
    if (!issuer) break;
    if (X509_cmp(issuer.get(), top) == 0) {
      trusted_ = true;  // the top itself is a trusted certificate
      break;
    }
    bool known = false;
    // An issuer already in the chain ends the walk, so cross-signed pairs cannot repeat.
    for (const auto& certificate : chain_) known = known || X509_cmp(certificate.get(), issuer.get()) == 0;
    if (known) break;
    chain_.push_back(std::move(issuer));
  }
  // Else an authority of the EU trusted lists, as the verdict decides it.
  listOrigin_ = {};
  // The trusted lists are consulted only when the store gave no trust, the chain is non-empty and
  // the lists are enabled.
  if (trusted_ || chain_.empty() || !TrustedListsEnabled()) return;
  TTrustIndexPtr index = CurrentTrustIndex();
  if (!index) return;
  // The stack only borrows the chain's certificates, and sk_X509_free releases the stack alone.
  STACK_OF(X509)* others = sk_X509_new_null();
  for (size_t i = 1; i < chain_.size() && others; ++i) sk_X509_push(others, chain_[i].get());
  // The match is judged at the time the signature was judged, or at the present time when that is
  // 0.
  TTrustMatch match = index->Find(chain_[0].get(), others, judgedAt_ != 0 ? judgedAt_ : std::time(nullptr));
  sk_X509_free(others);
  if (match.service == nullptr) return;
  // A matched service that does not grant trust still fills listOrigin_, so the trust line can
  // name it.
  listOrigin_.kind = match.granted ? TTrustOrigin::toTrustedList : TTrustOrigin::toNone;
  listOrigin_.country = match.service->country;
  listOrigin_.provider = match.service->provider;
  listOrigin_.service = match.service->name;
  listOrigin_.status = match.status ? StatusName(match.status->status) : "";
  listOrigin_.since = match.status ? match.status->since : 0;
  trusted_ = match.granted;
}

// The root at the top and each certificate under its issuer, as certificate paths are drawn.
void TCertificateForm::FillChain() {
  filling_ = true;
  tvChain_->clear();
  items_.assign(chain_.size(), nullptr);
  QTreeWidgetItem* parent = nullptr;
  // Walks from the top certificate down to index 0, making each item a child of the one before. A
  // chain of signer, CA and root is drawn as root, then CA, then signer deepest.
  for (size_t i = chain_.size(); i-- > 0;) {
    const TCertificateDetails d = DescribeCertificate(chain_[i].get());
    auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(tvChain_);
    // Positions at or after carried_ came from the trusted store and say so.
    item->setText(0, static_cast<int>(i) < carried_
                         ? d.Name
                         : d.Name + QStringLiteral(" (") + Tr("z úložiště důvěryhodných certifikátů") + ')');
    item->setToolTip(0, d.Subject);
    // The certificate at index 0, the one the window was opened for, is bold.
    if (i == 0) {
      QFont font = item->font(0);
      font.setBold(true);
      item->setFont(0, font);
    }
    items_[i] = item;
    parent = item;
  }
  tvChain_->expandAll();
  filling_ = false;
}

void TCertificateForm::SelectCertificate(int index) {
  // An index outside the chain is ignored, and the current selection stays.
  if (index < 0 || index >= ChainCount()) return;
  current_ = index;
  // Setting the current item would fire currentItemChanged. filling_ stops that from calling back
  // here.
  if (tvChain_->currentItem() != items_[index]) {
    filling_ = true;
    tvChain_->setCurrentItem(items_[index]);
    filling_ = false;
  }
  ShowDetails();
}

void TCertificateForm::ShowDetails() {
  if (current_ < 0 || current_ >= ChainCount()) return;
  const TCertificateDetails d = DescribeCertificate(chain_[current_].get());
  auto set = [this](const char* name, const QString& text) {
    // A label that cannot be found is skipped.
    if (auto* label = findChild<QLabel*>(name)) label->setText(text);
  };
  lblName_->setText(d.Name);
  lblNote_->setText(d.ValidityNote);
  lblNote_->setVisible(!d.ValidityNote.isEmpty());
  set("lblSubject", d.Subject);
  set("lblIssuer", d.Issuer);
  set("lblValidFrom", d.ValidFrom);
  set("lblValidTo", d.ValidTo);
  set("lblSerialNumber", d.SerialNumber);
  set("lblPublicKey", d.PublicKey);
  set("lblKeyUsage", d.KeyUsage);
  set("lblSha256", d.Sha256);
  set("lblSha1", d.Sha1);
  set("lblCrlUrls", d.CrlUrls);
  set("lblQualified", d.Qualified.isEmpty() ? Tr("certifikát kvalifikaci neuvádí") : d.Qualified);
}

QString TCertificateForm::FieldText(const char* objectName) const {
  auto* label = findChild<QLabel*>(objectName);
  return label ? label->text() : QString();
}

void TCertificateForm::TranslateTexts() {
  setWindowTitle(Tr("Certifikát"));
  lblChain_->setText(Tr("Certifikační cesta"));
  lblDetails_->setText(Tr("Podrobnosti vybraného certifikátu"));
  for (auto& [label, id] : captions_) label->setText(Tr(id));
  btnClose_->setText(Tr("Zavřít"));
  // trusted_ and listOrigin_ come from CompleteChain, so the trust line is only right after
  // SetChain.
  QString trust = trusted_ ? Tr("Certifikační cesta končí u důvěryhodného kořenového certifikátu.")
                           : Tr("Certifikační cesta nekončí u důvěryhodného certifikátu. Autora podpisu nelze touto cestou ověřit.");
  // When a trusted list matched, its origin replaces the sentence if trust is granted. Otherwise
  // it is appended as the reason trust is withheld.
  if (listOrigin_.listed()) {
    const std::string origin = TrustOriginText(listOrigin_);
    trust = trusted_ ? Q(FormatText(Translate("Certifikační cesta končí u kvalifikované certifikační autority: %s."), {origin}))
                     : trust + ' ' + Q(FormatText(Translate("Vydavatel certifikátu je uveden v důvěryhodném seznamu, ale nyní mu nelze důvěřovat: %s."), {origin}));
  }
  lblTrust_->setText(trust);
  // Dark shades of the status colours: they read on the dialog's background.
  lblTrust_->setStyleSheet(trusted_ ? QStringLiteral("color: #1d6b00; font-weight: bold;")
                                    : QStringLiteral("color: #b00000; font-weight: bold;"));
  // ShowDetails runs again so that the field texts built with Tr follow the current language.
  ShowDetails();
}

// ====================================================================== opening

TCertificateForm* ShowCertificateWindow(QWidget* owner, std::vector<X509Ptr> chain,
                                        const FormStoragePtr& storage, std::time_t judgedAt,
                                        const QString& timeText) {
  // Above a modal dialog (the signature dialog), or it could not be used.
  QWidget* parent = QApplication::activeModalWidget();
  // Falls back to the given owner when no modal dialog is active.
  if (parent == nullptr) parent = owner;
  auto* form = new TCertificateForm(parent);
  // The window deletes itself on close, so the returned pointer is valid only until then.
  form->setAttribute(Qt::WA_DeleteOnClose);
  if (storage) form->SetFormStorage(storage);
  // Must come before SetChain, because CompleteChain judges the trusted-list match at judgedAt_.
  form->SetSignatureTime(judgedAt, timeText);
  form->SetChain(std::move(chain));
  // open() shows the dialog window-modal and returns at once.
  form->open();
  return form;
}

void InstallCertificateOpenHandler(QWidget* owner, const FormStoragePtr& storage) {
  // QPointer becomes null if the owner is destroyed, and a later open then gets a null owner.
  QPointer<QWidget> guarded(owner);
  // Weak: the handler outlives the window, and a store held here would never be written out.
  std::weak_ptr<FormStorage> weak = storage;
  SetOpenFileHandler(
      [guarded, weak](const std::string& path) { OpenCertificateFile(path, guarded.data(), weak.lock()); });
}

// Must be called before the file is opened. The next OpenCertificateFile takes the chain whether
// it matches or not.
void OfferCertificateChain(std::vector<X509Ptr> chain) { OfferedChain() = std::move(chain); }

void OfferSignatureTime(std::time_t judgedAt, const QString& text) { OfferedTime() = {judgedAt, text}; }

QString SignatureTimeLine(const TISDocSignature& signature) {
  // No signature gives an empty line, which SetSignatureTime then hides.
  if (!signature.HasSignature()) return {};
  // Each part is a sentence ending in a period. The proven and claimed times are added only when
  // known.
  QString text = Q(FormatText(Translate("Certifikát posouzen %s"), {signature.JudgedAtText()})) + '.';
  const std::string proven = signature.ProvenTimeText(), claimed = signature.ClaimedTimeText();
  if (!proven.empty()) text += ' ' + Q(FormatText(Translate("Čas podpisu prokázaný: %s"), {proven})) + '.';
  if (!claimed.empty())
    text += ' ' + Q(FormatText(Translate("Čas podpisu uvedený podepisujícím: %s"), {claimed})) + '.';
  return text;
}

// An empty function brings back the desktop query in OpenCertificateFile.
void SetDesktopCertificateOpener(std::function<bool(const std::string& path)> opener) {
  DesktopOpener() = std::move(opener);
}

}  // namespace velnor
