// An inert browser view for our own pages: the page is loaded from a file of its own in a
// private folder (from memory through the "velnor" URL scheme when no file can be written),
// scripts are off, every other request is refused, links do not navigate and the browser's own
// reload is ignored.
#pragma once

#include <QByteArray>
#include <QPageLayout>
#include <QUrl>
#include <QWebEngineView>
#include <functional>

class QMenu;

namespace velnor {

// Must run before the QApplication is created.
void RegisterVelnorScheme();

class TWebView : public QWebEngineView {
  Q_OBJECT

 public:
  explicit TWebView(QWidget* parent = nullptr);
  ~TWebView() override;

  // Starts the browser engine and its page process ahead of the first page: a hidden view
  // owned by owner loads an empty page while the document is still being read and checked.
  static void PrepareSpare(QWidget* owner);
  // The prepared view placed into parent (shown with it), else a new one.
  static TWebView* TakeSpare(QWidget* parent);

  // Shows the HTML (UTF-8); loadFinished follows.
  void SetHtml(const QByteArray& html);
  const QByteArray& Html() const { return html_; }
  // Whether the last SetHtml has finished loading.
  bool IsLoaded() const { return loaded_; }
  // Requests the view has refused since it was made (for tests and diagnostics).
  int BlockedRequests() const;
  // The folder the page files are in; empty before the first is written.
  static QString PageFolderPath();
  // Adds the owner's commands to the page's context menu.
  void SetMenuExtension(std::function<void(QMenu&)> extend) { menuExtension_ = std::move(extend); }
  // The commands of the page's context menu.
  void FillContextMenu(QMenu& menu);

 signals:
  // The last page asked for has started loading.
  void pageStarted();
  // The last page asked for has finished loading.
  void pageReady();

 protected:
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  QByteArray html_;
  void ForgetPage();

  QUrl url_;
  bool loaded_ = false;
  std::function<void(QMenu&)> menuExtension_;
};

}  // namespace velnor
