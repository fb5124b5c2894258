#include "views/uWebView.h"

#include <QBuffer>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMenu>
#include <QMutex>
#include <QPointer>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <QWebEngineUrlSchemeHandler>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <memory>

#include "views/uQtText.h"

namespace velnor {

namespace {

const QByteArray kScheme = "velnor";

// Pages by key, for a page that could not be written to a file; a view replaces its own entry
// on every SetHtml and removes it when it goes.
QHash<QString, QByteArray>& Pages() {
  static QHash<QString, QByteArray> pages;
  return pages;
}

// Pages are written to files in a folder only the user can enter: the engine reads a file off
// the main thread, while a page served by a scheme handler is fed through the main thread piece
// by piece, between the window's own paints (a large invoice loaded seconds later that way).
class TPageFolder {
 public:
  // A file says nothing of its encoding as a served page did: the mark settles it.
  static inline const QByteArray kUtf8Mark = "\xEF\xBB\xBF";

  // The file's path, or empty when it cannot be written.
  QString Write(const QByteArray& html, int number) {
    QMutexLocker lock(&mutex_);
    if (!dir_ || !QFileInfo(dir_->path()).isDir()) {
      dir_.reset();
      // The session's own memory-backed folder where there is one.
      QString base = qEnvironmentVariable("XDG_RUNTIME_DIR");
      if (base.isEmpty() || !QFileInfo(base).isDir()) base = QDir::tempPath();
      if (base.isEmpty()) return {};  // no usable temporary folder: not the root either
      RemoveFoldersOfEndedRuns(base);
      auto dir = std::make_unique<QTemporaryDir>(
          base + QStringLiteral("/velnor-pages-%1-XXXXXX").arg(QCoreApplication::applicationPid()));
      if (!dir->isValid()) return {};
      dir_ = std::move(dir);
    }
    const QString path = dir_->filePath(QStringLiteral("page-%1.html").arg(number));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner) ||
        file.write(kUtf8Mark) != kUtf8Mark.size() || file.write(html) != html.size() || !file.flush()) {
      file.remove();
      return {};
    }
    live_.insert(path);
    return path;
  }
  void Remove(const QString& path) {
    QMutexLocker lock(&mutex_);
    live_.remove(path);
    QFile::remove(path);
  }
  bool IsLive(const QUrl& url) {
    if (!url.isLocalFile() || url.hasQuery() || url.hasFragment()) return false;
    QMutexLocker lock(&mutex_);
    return live_.contains(url.toLocalFile());
  }
  QString Path() {
    QMutexLocker lock(&mutex_);
    return dir_ ? dir_->path() : QString();
  }

 private:
  // A run that was killed leaves its folder behind: the folders of runs no longer alive go.
  static void RemoveFoldersOfEndedRuns(const QString& base) {
    static const QRegularExpression name(QStringLiteral("^velnor-pages-(\\d+)-\\w+$"));
    const QFileInfoList folders =
        QDir(base).entryInfoList({QStringLiteral("velnor-pages-*")}, QDir::Dirs | QDir::NoSymLinks | QDir::Hidden);
    for (const QFileInfo& folder : folders) {
      const QRegularExpressionMatch match = name.match(folder.fileName());
      if (!match.hasMatch() || folder.ownerId() != geteuid()) continue;
      bool ok = false;
      const pid_t pid = match.captured(1).toInt(&ok);
      if (ok && pid > 0 && kill(pid, 0) != 0 && errno == ESRCH) QDir(folder.filePath()).removeRecursively();
    }
  }

  QMutex mutex_;
  std::unique_ptr<QTemporaryDir> dir_;
  QSet<QString> live_;
};

TPageFolder& PageFolder() {
  static TPageFolder folder;
  return folder;
}

// One of ours: a page served from memory, or a page file that a view shows now.
bool IsOwnPage(const QUrl& url) {
  return url.scheme().toLatin1() == kScheme || PageFolder().IsLive(url);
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
    // A page file is loaded as a page, never as a part of one.
    const bool ownFile = info.resourceType() == QWebEngineUrlRequestInfo::ResourceTypeMainFrame &&
                         PageFolder().IsLive(info.requestUrl());
    if (info.requestUrl().scheme().toLatin1() != kScheme && !ownFile) {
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
    if (!IsOwnPage(url)) return false;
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
    if (info.url().scheme() != url_.scheme() || info.url().path() != url_.path()) return;
    if (info.status() == QWebEngineLoadingInfo::LoadStartedStatus) {
      loaded_ = false;
      emit pageStarted();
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

TWebView::~TWebView() { ForgetPage(); }

void TWebView::ForgetPage() {
  if (url_.isLocalFile()) {
    PageFolder().Remove(url_.toLocalFile());
  } else if (!url_.isEmpty()) {
    Pages().remove(url_.path());
  }
  url_.clear();
}

void TWebView::SetHtml(const QByteArray& html) {
  html_ = html;
  ForgetPage();
  const int number = ++gNextPage;
  if (const QString file = PageFolder().Write(html, number); !file.isEmpty()) {
    url_ = QUrl::fromLocalFile(file);
  } else {
    const QString key = QStringLiteral("/page-%1.html").arg(number);
    Pages().insert(key, html);
    url_ = QUrl(QString::fromLatin1(kScheme) + ":" + key);
  }
  loaded_ = false;
  page()->setUrl(url_);
}

QString TWebView::PageFolderPath() { return PageFolder().Path(); }

int TWebView::BlockedRequests() const { return gBlocked.load(); }

void TWebView::FillContextMenu(QMenu& menu) {
  menu.addAction(Tr("Kopírovat"), this, [this] { triggerPageAction(QWebEnginePage::Copy); })
      ->setEnabled(hasSelection());
  menu.addAction(Tr("Vybrat vše"), this, [this] { triggerPageAction(QWebEnginePage::SelectAll); });
  if (menuExtension_) menuExtension_(menu);
}

void TWebView::contextMenuEvent(QContextMenuEvent* event) {
  QMenu menu(this);
  FillContextMenu(menu);
  menu.exec(event->globalPos());
}

}  // namespace velnor
