/*
 * Builds the left-hand tree of a document and its supplements and routes activation to the
 * context's preview commands. Each document change rebuilds the tree: first a document node, then
 * the preview supplements, then the other supplements. Each supplement is checked as it is added,
 * and its outcome is stored both on the node (as an icon and a data role) and in TSupplementList.
 * A click, or Enter or Space, on the current node asks the context for that node's preview, once
 * per node until another node is chosen.
 */
#include "views/rListStructureView.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <stdexcept>

#include "core/uPdfReader.h"
#include "invoice/iISDocInvoice.h"
#include "invoice/uISDocSupplement.h"
#include "views/rSupplementPreview.h"
#include "views/uImage.h"
#include "views/uQtText.h"

namespace velnor {

namespace {
// The column-0 item data role that holds a node's state index, which StateImage reads back.
constexpr int kStateRole = Qt::UserRole + 1;
}

// ------------------------------------------------------------------ TSupplementList

int TSupplementList::Add(QTreeWidgetItem* node, IISDocSupplementPtr supplement) {
  // State stays -1 until SetState records the check outcome; the returned index is that of the new
  // item, for example 0 for the first.
  items_.push_back({node, std::move(supplement), -1});
  return Count() - 1;
}

const TSupplementListItem* TSupplementList::Find(const QTreeWidgetItem* node) const {
  // A linear search by node pointer; a node never added, such as the document node, gives null.
  for (const auto& item : items_) {
    if (item.Node == node) return &item;
  }
  return nullptr;
}

int TSupplementList::State(const QTreeWidgetItem* node) const {
  const TSupplementListItem* item = Find(node);
  return item ? item->State : -1;
}

void TSupplementList::SetState(const QTreeWidgetItem* node, int state) {
  // Nodes without an item are ignored.
  if (auto* item = const_cast<TSupplementListItem*>(Find(node))) item->State = state;
}

IISDocSupplementPtr TSupplementList::Supplement(const QTreeWidgetItem* node) const {
  const TSupplementListItem* item = Find(node);
  if (!item) throw std::logic_error("no supplement for this tree node");
  return item->Supplement;
}

// ------------------------------------------------------------------ the view

TISDocListStructureView::TISDocListStructureView(QWidget* parent) : TISDocCustomStructureView(parent) {
  setObjectName("StructureView");
  EnsureIconResources();
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  hdrStructure_ = new QWidget(this);
  hdrStructure_->setObjectName("hdrStructure");
  hdrStructure_->setFixedHeight(30);
  auto* header = new QHBoxLayout(hdrStructure_);
  header->setContentsMargins(8, 0, 8, 0);
  lblContent_ = new QLabel(hdrStructure_);
  lblContent_->setObjectName("lblContent");
  QFont bold = lblContent_->font();
  bold.setBold(true);
  lblContent_->setFont(bold);
  header->addWidget(lblContent_);
  header->addStretch();
  layout->addWidget(hdrStructure_);

  tvSupplements_ = new QTreeWidget(this);
  tvSupplements_->setObjectName("tvSupplements");
  tvSupplements_->setHeaderHidden(true);
  tvSupplements_->setColumnCount(1);
  tvSupplements_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  tvSupplements_->setSelectionMode(QAbstractItemView::SingleSelection);
  tvSupplements_->setIndentation(22);
  tvSupplements_->setIconSize(QSize(19, 16));
  tvSupplements_->setMouseTracking(true);  // hot tracking
  tvSupplements_->setUniformRowHeights(true);
  // Long names scroll sideways instead of being cut short.
  tvSupplements_->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
  tvSupplements_->header()->setStretchLastSection(false);
  tvSupplements_->setTextElideMode(Qt::ElideNone);
  // The selection stays visible, in its active colour, when the tree loses the focus.
  QPalette palette = tvSupplements_->palette();
  palette.setColor(QPalette::Inactive, QPalette::Highlight, palette.color(QPalette::Active, QPalette::Highlight));
  palette.setColor(QPalette::Inactive, QPalette::HighlightedText,
                   palette.color(QPalette::Active, QPalette::HighlightedText));
  tvSupplements_->setPalette(palette);
  // The filter lets Return, Enter and Space act as a click; see eventFilter.
  tvSupplements_->installEventFilter(this);
  // The handler reads currentItem rather than the clicked item, which a click has already made
  // current.
  connect(tvSupplements_, &QTreeWidget::itemClicked, this, [this] { tvSupplementsClick(); });
  layout->addWidget(tvSupplements_, 1);
  // Constructed runs TranslateCaptions now that the label and the tree exist.
  Constructed();
}

QIcon TISDocListStructureView::StateIcon(int state) {
  static const char* const kFiles[] = {"state-empty", "state-ok", "state-digest",
                                       "state-invalid", "state-missing", "state-arrows"};
  // Out-of-range states, including -1, get a null icon, so the node shows none.
  if (state < 0 || state > ssArrows) return {};
  // One icon per state, shared by every node (and its rendered pixmap with it).
  static QIcon icons[ssArrows + 1];
  // Each icon is loaded on first request; for example, state 3 loads ":/icons/state-invalid.svg".
  if (icons[state].isNull()) icons[state] = QIcon(QStringLiteral(":/icons/%1.svg").arg(QLatin1String(kFiles[state])));
  return icons[state];
}

int TISDocListStructureView::StateImage(const QTreeWidgetItem* node) {
  if (!node) return -1;
  const QVariant state = node->data(0, kStateRole);
  // -1 when no state was ever set on the node.
  return state.isValid() ? state.toInt() : -1;
}

void TISDocListStructureView::SetStateImage(QTreeWidgetItem* node, int state) {
  node->setData(0, kStateRole, state);
  node->setIcon(0, StateIcon(state));
}

QTreeWidgetItem* TISDocListStructureView::DocumentNode() const {
  return tvSupplements_->topLevelItemCount() > 0 ? tvSupplements_->topLevelItem(0) : nullptr;
}

int TISDocListStructureView::AbsoluteIndex(const QTreeWidgetItem* node) const {
  if (!node) return -1;
  // Top-level nodes use their own row; a child counts its row plus one plus its parent's index.
  // The document node is 0, its first child 0 + 1 + 0 = 1, and its third child 2 + 1 + 0 = 3.
  if (!node->parent()) return tvSupplements_->indexOfTopLevelItem(const_cast<QTreeWidgetItem*>(node));
  return node->parent()->indexOfChild(const_cast<QTreeWidgetItem*>(node)) + 1 +
         AbsoluteIndex(node->parent());
}

QString TISDocListStructureView::DocumentNodeText() const {
  return Tr("Dokument") + QStringLiteral(": ") + (Document() ? Q(Document()->DocumentFileName()) : QString());
}

QString TISDocListStructureView::SupplementNodeText(const IISDocSupplementPtr& supplement) {
  return (supplement->IsPreview() ? Tr("Náhled") : Tr("Příloha")) + QStringLiteral(":  ") +
         Q(SupplementNamePart(supplement->FileName()));
}

void TISDocListStructureView::DocumentChanged() {
  // Clearing the tree deletes its items, so the list is cleared too, dropping node pointers that
  // no longer exist.
  tvSupplements_->clear();
  supplements_.Clear();
  // The reset keeps the tvSupplementsClick below from ignoring the document node as a repeat.
  lastClicked_ = -1;
  // The document node is created even without a document; it then shows only the caption.
  auto* documentNode = new QTreeWidgetItem(tvSupplements_, QStringList(DocumentNodeText()));
  SetStateImage(documentNode, ssDocument);
  if (Document()) AddSupplementNodes();
  tvSupplements_->setCurrentItem(documentNode);
  // Shows the document preview at once, as if the node had been clicked.
  tvSupplementsClick();
}

void TISDocListStructureView::AddSupplementNodes() {
  // Repaints are held back while nodes are added and are re-enabled at the end.
  tvSupplements_->setUpdatesEnabled(false);
  QTreeWidgetItem* selected = tvSupplements_->currentItem();
  bool anyAttachment = false;
  // An ISDOC.PDF is itself the first preview of its invoice.
  if (HasPdfExtension(Document()->FileName()))
    AddSupplementNode(std::make_shared<TISDocFileSupplement>(Document()->FileName()));
  // The first pass adds previews only and notes whether any other supplement exists. The second
  // pass, on a newly fetched enumerator, adds the rest, so previews always list before
  // attachments.
  if (auto supplements = Document()->Supplements()) {
    while (supplements->Next()) {
      IISDocSupplementPtr supplement = supplements->Current();
      if (supplement->IsPreview()) {
        AddSupplementNode(supplement);
      } else {
        anyAttachment = true;
      }
    }
  }
  if (anyAttachment) {
    auto supplements = Document()->Supplements();
    while (supplements->Next()) {
      IISDocSupplementPtr supplement = supplements->Current();
      if (!supplement->IsPreview()) AddSupplementNode(supplement);
    }
  }
  QTreeWidgetItem* documentNode = DocumentNode();
  // Only the document node stays expanded; the current node chosen before is restored, or the
  // document node if there was none.
  tvSupplements_->collapseAll();
  documentNode->setExpanded(true);
  tvSupplements_->setCurrentItem(selected ? selected : documentNode);
  tvSupplements_->setUpdatesEnabled(true);
}

void TISDocListStructureView::AddSupplementNode(const IISDocSupplementPtr& supplement) {
  // Every supplement becomes a child of the document node.
  auto* node = new QTreeWidgetItem(DocumentNode(), QStringList(SupplementNodeText(supplement)));
  node->setToolTip(0, Q(supplement->FileName()));
  // ssChecked is the starting image; a failed check replaces it below.
  SetStateImage(node, ssChecked);
  bool passed = false;
  try {
    passed = supplement->Check();
  } catch (const std::exception&) {
    // The archive could not give the supplement out: not intact, whatever it was.
    SetStateImage(node, ssDigestMismatch);
  }
  // This is also reached after an exception, where message kinds can replace the digest-mismatch
  // image.
  if (!passed) {
    IISDocValidMessagesPtr messages = supplement->Messages();
    const int count = messages ? messages->Count() : 0;
    // Message kind k maps to state k + 1, and the last message decides; for example, a last kind
    // of 2 shows state 3, ssInvalidDocument.
    for (int i = 0; i < count; ++i) SetStateImage(node, messages->GetKind(i) + 1);
    // A failed check with no messages still shows a digest mismatch.
    if (count == 0) SetStateImage(node, ssDigestMismatch);
  }
  supplements_.Add(node, supplement);
  // The list keeps the final image so it can be re-applied after the node's preview is requested.
  supplements_.SetState(node, StateImage(node));
}

void TISDocListStructureView::tvSupplementsClick() {
  QTreeWidgetItem* node = tvSupplements_->currentItem();
  if (!node) return;
  const int index = AbsoluteIndex(node);
  // Activating the same node again does nothing, so its preview is not requested twice.
  if (index == lastClicked_) return;
  lastClicked_ = index;
  if (node == DocumentNode()) {
    if (Context()) Context()->ShowDocumentPreview();
    return;
  }
  // A node never given a state is skipped.
  if (StateImage(node) < 0) return;
  try {
    // Supplement throws for a node absent from the list; the catch below takes that along with any
    // preview failure.
    if (Context()) Context()->ShowSupplementPreview(supplements_.Supplement(node));
  } catch (const std::exception&) {
    // A supplement that cannot be shown leaves the tree as it was.
  }
  // Re-applies the state stored when the node was added.
  SetStateImage(node, supplements_.State(node));
}

bool TISDocListStructureView::eventFilter(QObject* watched, QEvent* event) {
  if (watched == tvSupplements_ && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    // Return, Enter and Space act like a click and are consumed; other keys pass on to the base
    // filter.
    if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) {
      tvSupplementsClick();
      return true;
    }
  }
  return TISDocCustomStructureView::eventFilter(watched, event);
}

void TISDocListStructureView::SelectDocumentNode() {
  // The selection moves without a click: the next click on any node asks for its preview.
  lastClicked_ = -1;
  if (QTreeWidgetItem* node = DocumentNode()) tvSupplements_->setCurrentItem(node);
  tvSupplements_->setFocus();
}

void TISDocListStructureView::TranslateCaptions() {
  TISDocCustomStructureView::TranslateCaptions();
  // Guards calls made before the controls exist.
  if (!lblContent_) return;
  lblContent_->setText(Tr("Obsah"));
  QTreeWidgetItem* documentNode = DocumentNode();
  if (!documentNode) return;
  documentNode->setText(0, DocumentNodeText());
  for (int i = 0; i < documentNode->childCount(); ++i) {
    QTreeWidgetItem* node = documentNode->child(i);
    // Every child was added by AddSupplementNode and so has a list entry; a child without one
    // would make Supplement throw.
    node->setText(0, SupplementNodeText(supplements_.Supplement(node)));
  }
}

}  // namespace velnor
