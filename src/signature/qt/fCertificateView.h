// Our own certificate window: the chain a signature carries and, for each certificate, what a
// user needs to judge it. Shown when the desktop has no viewer for ".der" files (most Linux
// desktops have none).
#pragma once

#include <QString>
#include <ctime>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "settings/qt/fISDOCCustomForm.h"
#include "signature/uXmlSig.h"

class QGridLayout;
class QLabel;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace velnor {

class TISDocSignature;

// What the window shows of one certificate; texts already translated.
struct TCertificateDetails {
  QString Name;     // the common name, else the whole subject
  QString Subject;  // one "attribute = value" per line, most specific first
  QString Issuer;
  QString ValidFrom, ValidTo;  // local date and time
  QString ValidityNote;        // expired or not yet valid; empty otherwise
  QString SerialNumber;        // lower-case hexadecimal pairs
  QString PublicKey;           // type and size
  QString KeyUsage;
  QString Sha256, Sha1;        // upper-case hexadecimal pairs
  QString CrlUrls;             // one address per line
  QString Qualified;           // the QC statements; empty without them
  bool SelfSigned = false;
};

TCertificateDetails DescribeCertificate(X509* certificate);

// The certificates the signature carries, the signer first, then each issuer in turn;
// certificates outside that chain follow in document order.
std::vector<X509Ptr> CarriedCertificates(const TISDocSignature& signature);

// The moment the signature's verdict judged its certificate at and the times behind it, as
// one translated paragraph for the certificate window.
QString SignatureTimeLine(const TISDocSignature& signature);

// Caption labels with their message ids, translated again at every language switch.
using TCaptionList = std::vector<std::pair<QLabel*, const char*>>;
// One field of a details grid from row on: a bold caption and a wrapping, selectable value
// label named name. Returns the next free row.
int AddDetailRows(QGridLayout* grid, int row, const std::vector<std::pair<const char*, const char*>>& fields,
                  TCaptionList& captions);

// A local date as the program shows short dates in the current language ("" when invalid).
QString ShortDateText(int year, int month, int day);

class TCertificateForm : public TISDOCCustomForm {
  Q_OBJECT

 public:
  explicit TCertificateForm(QWidget* parent = nullptr);
  ~TCertificateForm() override;

  // The chain from the signer up; the signer is selected. Completed from the trusted
  // certificates (the system's and the user's folder) where the carried chain stops short.
  void SetChain(std::vector<X509Ptr> chain);
  // The signature's verdict judged the chain at judgedAt (0: today); the text says so. Set
  // before SetChain: a trusted-list authority is looked up at that moment.
  void SetSignatureTime(std::time_t judgedAt, const QString& text);
  // Whether the path ends at a certificate the trusted stores hold.
  bool Trusted() const { return trusted_; }
  // Certificates from this index on come from the trusted stores, not from the signature.
  int CarriedCount() const { return carried_; }
  void SelectCertificate(int index);
  int ChainCount() const { return static_cast<int>(chain_.size()); }
  int CurrentIndex() const { return current_; }
  QTreeWidget* ChainView() const { return tvChain_; }
  // The value label of a field, by its object name (for tests).
  QString FieldText(const char* objectName) const;

  void TranslateTexts() override;

 private:
  void CompleteChain();
  void FillChain();
  void ShowDetails();

  std::vector<X509Ptr> chain_;
  std::vector<QTreeWidgetItem*> items_;  // by chain index
  int current_ = -1;
  int carried_ = 0;
  bool trusted_ = false;
  TTrustOrigin listOrigin_;  // the EU trusted-list authority at the end of the chain
  std::time_t judgedAt_ = 0;
  bool filling_ = false;

  QLabel* lblChain_ = nullptr;
  QTreeWidget* tvChain_ = nullptr;
  QLabel* lblDetails_ = nullptr;
  QLabel* lblName_ = nullptr;
  QLabel* lblNote_ = nullptr;
  QLabel* lblTrust_ = nullptr;
  QLabel* lblSignatureTime_ = nullptr;
  TCaptionList captions_;
  QPushButton* btnClose_ = nullptr;
};

// Opens the window on the chain, non-blocking, above the active modal window if there is one;
// with a storage the window keeps its size there.
TCertificateForm* ShowCertificateWindow(QWidget* owner, std::vector<X509Ptr> chain,
                                        const FormStoragePtr& storage = {},
                                        std::time_t judgedAt = 0, const QString& timeText = {});

// Installs the core's open-file handler: a ".der" file goes to the desktop's certificate viewer,
// and to our window when the desktop has none or it does not start.
void InstallCertificateOpenHandler(QWidget* owner, const FormStoragePtr& storage = {});
// The chain of the certificate about to be opened, so our window can show it whole; used
// only when the file holds its first certificate.
void OfferCertificateChain(std::vector<X509Ptr> chain);
// The same for the signature's time (SetSignatureTime).
void OfferSignatureTime(std::time_t judgedAt, const QString& text);
// Replaces the desktop hand-over (tests); it returns false when no viewer took the file.
// None restores the desktop's.
void SetDesktopCertificateOpener(std::function<bool(const std::string& path)> opener);

}  // namespace velnor
