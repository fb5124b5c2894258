// The tree at the left of the main window: the document and its supplements, each checked
// when its node is added and marked with the outcome; a click shows the node's preview.
#pragma once

#include <QIcon>
#include <vector>

#include "invoice/iISDocInvoice.h"
#include "views/rCustomStructureView.h"

class QLabel;
class QTreeWidget;
class QTreeWidgetItem;

namespace velnor {

// State images of the tree, by index.
enum TStructureState : int {
  ssDocument = 0,
  ssChecked = 1,
  ssDigestMismatch = 2,
  ssInvalidDocument = 3,
  ssMissing = 4,
  ssArrows = 5,
};

struct TSupplementListItem {
  QTreeWidgetItem* Node = nullptr;  // belongs to the tree
  IISDocSupplementPtr Supplement;
  int State = -1;
};

// One item per supplement node, in the order the nodes were added.
class TSupplementList {
 public:
  int Add(QTreeWidgetItem* node, IISDocSupplementPtr supplement);
  void Clear() { items_.clear(); }
  int Count() const { return static_cast<int>(items_.size()); }
  // -1 for a node without item.
  int State(const QTreeWidgetItem* node) const;
  void SetState(const QTreeWidgetItem* node, int state);
  // Throws std::logic_error for a node without item.
  IISDocSupplementPtr Supplement(const QTreeWidgetItem* node) const;

 private:
  const TSupplementListItem* Find(const QTreeWidgetItem* node) const;
  std::vector<TSupplementListItem> items_;
};

class TISDocListStructureView : public TISDocCustomStructureView {
  Q_OBJECT

 public:
  explicit TISDocListStructureView(QWidget* parent = nullptr);

  void DocumentChanged() override;
  void TranslateCaptions() override;
  // Selects the document node and gives the tree the keyboard focus.
  void SelectDocumentNode();

  QTreeWidget* Tree() const { return tvSupplements_; }
  QTreeWidgetItem* DocumentNode() const;
  // The state image of a node (-1 for none).
  static int StateImage(const QTreeWidgetItem* node);
  static QIcon StateIcon(int state);
  const TSupplementList& Supplements() const { return supplements_; }

  // The handlers, public for the keyboard and for tests.
  void tvSupplementsClick();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void AddSupplementNodes();
  void AddSupplementNode(const IISDocSupplementPtr& supplement);
  QString DocumentNodeText() const;
  static QString SupplementNodeText(const IISDocSupplementPtr& supplement);
  static void SetStateImage(QTreeWidgetItem* node, int state);
  int AbsoluteIndex(const QTreeWidgetItem* node) const;

  QWidget* hdrStructure_ = nullptr;
  QLabel* lblContent_ = nullptr;
  QTreeWidget* tvSupplements_ = nullptr;
  TSupplementList supplements_;
  int lastClicked_ = -1;
};

}  // namespace velnor
