#include "views/uWebView.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QContextMenuEvent>
#include <QHash>
#include <QMenu>
#include <QPointer>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <QWebEngineUrlSchemeHandler>
#include <atomic>

#include "views/uQtText.h"

namespace velnor {

namespace {

const QByteArray kScheme = "velnor";

// Pages by key; a view replaces its own entry on every SetHtml and removes it when it goes.
QHash<QString, QByteArray>& Pages() {
  static QHash<QString, QByteArray> pages;
  return pages;
}

std::atomic<int> gBlocked{0};

class TPageSchemeHandler : public QWebEngineUrlSchemeHandler {
 public:
  using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;
  void requestStarted(QWebEngineUrlRequestJob* job) override {
    auto it = Pages().constFind(job->requestUrl().path());
    if (it == Pages().constEnd()) {
      job->fail(QWebEngineUrlRequestJob::UrlNotFound);
      return;
    }
    auto* buffer = new QBuffer(job);
    buffer->setData(*it);
    buffer->open(QIODevice::ReadOnly);
    job->reply("text/html;charset=utf-8", buffer);
  }
};

// Our pages have no business with anything but themselves: no network, no files, no data.
class TRequestGuard : public QWebEngineUrlRequestInterceptor {
 public:
  using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;
  void interceptRequest(QWebEngineUrlRequestInfo& info) override {
    if (info.requestUrl().scheme().toLatin1() != kScheme) {
      info.block(true);
      ++gBlocked;
    }
  }
};

class TInertPage : public QWebEnginePage {
 public:
  using QWebEnginePage::QWebEnginePage;

 protected:
  bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override {
    // Only the view itself loads pages; links, reloads and history do nothing.
    if (!isMainFrame) return false;
    if (url.scheme().toLatin1() != kScheme) return false;
    return type == NavigationTypeTyped || type == NavigationTypeOther;
  }
  QWebEnginePage* createWindow(WebWindowType) override { return nullptr; }
};

QWebEngineProfile* Profile() {
  static QWebEngineProfile* profile = [] {
    auto* p = new QWebEngineProfile(qApp);  // off the record: nothing written to disk
    p->installUrlSchemeHandler(kScheme, new TPageSchemeHandler(p));
    p->setUrlRequestInterceptor(new TRequestGuard(p));
    p->setHttpCacheType(QWebEngineProfile::NoCache);
    p->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
    QWebEngineSettings* s = p->settings();
    s->setAttribute(QWebEngineSettings::JavascriptEnabled, false);
    s->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    s->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    s->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
    s->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    s->setAttribute(QWebEngineSettings::ErrorPageEnabled, false);
    s->setAttribute(QWebEngineSettings::FocusOnNavigationEnabled, false);
    s->setAttribute(QWebEngineSettings::PdfViewerEnabled, false);
    s->setAttribute(QWebEngineSettings::NavigateOnDropEnabled, false);
    return p;
  }();
  return profile;
}

int gNextPage = 0;

QPointer<TWebView>& Spare() {
  static QPointer<TWebView> spare;
  return spare;
}

}  // namespace

void RegisterVelnorScheme() {
  static bool done = false;
  if (done) return;
  done = true;
  QWebEngineUrlScheme scheme(kScheme);
  scheme.setSyntax(QWebEngineUrlScheme::Syntax::Path);
  scheme.setFlags(QWebEngineUrlScheme::SecureScheme);
  QWebEngineUrlScheme::registerScheme(scheme);
}

TWebView::TWebView(QWidget* parent) : QWebEngineView(parent) {
  setPage(new TInertPage(Profile(), this));
  setAcceptDrops(false);  // a dropped document goes to the window, not into the page
  connect(page(), &QWebEnginePage::loadingChanged, this, [this](const QWebEngineLoadingInfo& info) {
    // A page asked for earlier whose load ends after the next one was asked for is not shown.
    if (info.url().path() != key_) return;
    if (info.status() == QWebEngineLoadingInfo::LoadStartedStatus) {
      loaded_ = false;
      return;
    }
    loaded_ = true;
    emit pageReady();
  });
}

void TWebView::PrepareSpare(QWidget* owner) {
  if (Spare()) return;
  auto* view = new TWebView(owner);
  view->hide();
  view->SetHtml(QByteArray());
  Spare() = view;
}

TWebView* TWebView::TakeSpare(QWidget* parent) {
  TWebView* view = Spare();
  Spare() = nullptr;
  if (!view) return new TWebView(parent);
  view->setParent(parent);
  view->setVisible(true);
  return view;
}

TWebView::~TWebView() {
  if (!key_.isEmpty()) Pages().remove(key_);
}

void TWebView::SetHtml(const QByteArray& html) {
  html_ = html;
  if (!key_.isEmpty()) Pages().remove(key_);
  key_ = QStringLiteral("/page-%1.html").arg(++gNextPage);
  Pages().insert(key_, html);
  loaded_ = false;
  page()->setUrl(QUrl(QString::fromLatin1(kScheme) + ":" + key_));
}

int TWebView::BlockedRequests() const { return gBlocked.load(); }

void TWebView::contextMenuEvent(QContextMenuEvent* event) {
  QMenu menu(this);
  menu.addAction(Tr("Kopírovat"), this, [this] { triggerPageAction(QWebEnginePage::Copy); })
      ->setEnabled(hasSelection());
  menu.addAction(Tr("Vybrat vše"), this, [this] { triggerPageAction(QWebEnginePage::SelectAll); });
  menu.exec(event->globalPos());
}

}  // namespace velnor
