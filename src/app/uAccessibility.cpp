#include "app/uAccessibility.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAccessible>
#include <QApplication>
#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusReply>
#include <QFormLayout>
#include <QGridLayout>
#include <QLabel>
#include <QLayout>
#include <QRegularExpression>
#include <QToolBar>
#include <QVariant>

#include "views/uQtText.h"

namespace velnor {

namespace {

// Names by object name: controls that show an icon, an image or items but no text of their own.
struct TKnownName {
  const char* objectName;
  const char* nameId;
  const char* descriptionId;
};
const TKnownName kKnownNames[] = {
    {"tlbMainMenu", N_("Panel nástrojů"), nullptr},
    {"qt_toolbar_ext_button", N_("Další příkazy"), N_("Příkazy, které se na panel nástrojů nevešly")},
    {"tvSupplements", N_("Struktura dokladu"), N_("Doklad a jeho přílohy; Enter zobrazí vybranou položku")},
    {"pnStatusBottom", N_("Výsledek ověření podpisu"), nullptr},
    {"lvSignatures", N_("Podpisy dokladu"), nullptr},
    {"tvPages", N_("Stránky nastavení"), nullptr},
    {"EmbeddedWB", N_("Náhled dokladu"), nullptr},
    {"pgcPreview", N_("Zobrazení dokladu"), N_("Náhled, zdrojový text XML a nalezené chyby")},
    {"imgMainPanel", N_("Logo programu"), nullptr},
};

// Marks names this unit gave, so a change of language gives them anew and names set elsewhere stay.
constexpr const char* kOwnName = "velnorAccessibleName";
// The verdict the status area carries in its name.
constexpr const char* kVerdict = "velnorVerdict";

QString Plain(QString text) {
  text.remove(QRegularExpression(QStringLiteral("&(?!&)")));
  return text.simplified().remove(QRegularExpression(QStringLiteral(":$")));
}

// The label standing before the widget in its layout: the row's label of a form, the cell to
// the left in a grid, the item before it in a row.
QLabel* LabelBeside(QWidget* widget) {
  QWidget* parent = widget->parentWidget();
  if (!parent) return nullptr;
  for (QLayout* layout : parent->findChildren<QLayout*>()) {
    const int index = layout->indexOf(widget);
    if (index < 0) continue;
    if (auto* form = qobject_cast<QFormLayout*>(layout)) return qobject_cast<QLabel*>(form->labelForField(widget));
    if (auto* grid = qobject_cast<QGridLayout*>(layout)) {
      int row = 0, column = 0, rowSpan = 0, columnSpan = 0;
      grid->getItemPosition(index, &row, &column, &rowSpan, &columnSpan);
      QLayoutItem* left = column > 0 ? grid->itemAtPosition(row, column - 1) : nullptr;
      return left ? qobject_cast<QLabel*>(left->widget()) : nullptr;
    }
    for (int i = index - 1; i >= 0; --i) {
      QLayoutItem* item = layout->itemAt(i);
      if (item->spacerItem()) continue;
      return item->widget() ? qobject_cast<QLabel*>(item->widget()) : nullptr;
    }
    return nullptr;
  }
  return nullptr;
}

void SetOwnName(QWidget* widget, const QString& name, const QString& description = {}) {
  widget->setAccessibleName(name);
  if (!description.isEmpty()) widget->setAccessibleDescription(description);
  widget->setProperty(kOwnName, true);
}

void NameOne(QWidget* widget) {
  // Tab leaves a table or tree for the next control instead of walking its cells: the arrows
  // move inside.
  if (auto* view = qobject_cast<QAbstractItemView*>(widget)) view->setTabKeyNavigation(false);
  const bool own = widget->property(kOwnName).toBool();
  if (!widget->accessibleName().isEmpty() && !own) return;
  for (const TKnownName& known : kKnownNames) {
    if (widget->objectName() != QLatin1String(known.objectName)) continue;
    QString name = Tr(known.nameId);
    if (const QString verdict = widget->property(kVerdict).toString(); !verdict.isEmpty())
      name += QStringLiteral(": ") + verdict;
    SetOwnName(widget, name, known.descriptionId ? Tr(known.descriptionId) : QString());
    if (auto* bar = qobject_cast<QToolBar*>(widget)) bar->setWindowTitle(widget->accessibleName());
    return;
  }
  if (widget->focusPolicy() == Qt::NoFocus) return;
  // A button says what its text or action says.
  if (auto* button = qobject_cast<QAbstractButton*>(widget); button && !Plain(button->text()).isEmpty()) return;
  if (QLabel* label = LabelBeside(widget); label && !Plain(label->text()).isEmpty()) {
    if (!label->buddy()) label->setBuddy(widget);
    if (label->buddy() == widget) {
      SetOwnName(widget, Plain(label->text()));
      return;
    }
  }
  if (!widget->toolTip().isEmpty()) SetOwnName(widget, Plain(widget->toolTip()));
}

class TAccessibleNamer : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // Each widget that appears gets a show event of its own; a window is named whole.
    if (event->type() != QEvent::Show || !watched->isWidgetType()) return false;
    auto* widget = static_cast<QWidget*>(watched);
    if (widget->isWindow()) {
      NameControls(widget);
    } else {
      NameOne(widget);
    }
    return false;
  }
};

}  // namespace

bool AssistiveTechnologyRunning() {
  if (qEnvironmentVariableIntValue("QT_LINUX_ACCESSIBILITY_ALWAYS_ON") != 0) return true;
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return false;
  QDBusInterface status(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                        QStringLiteral("org.freedesktop.DBus.Properties"), bus);
  if (!status.isValid()) return false;
  status.setTimeout(500);  // a bus that does not answer must not hold up the start
  for (const char* property : {"IsEnabled", "ScreenReaderEnabled"}) {
    QDBusReply<QDBusVariant> reply =
        status.call(QStringLiteral("Get"), QStringLiteral("org.a11y.Status"), QLatin1String(property));
    if (reply.isValid() && reply.value().variant().toBool()) return true;
  }
  return false;
}

void PreparePageAccessibility() {
  if (!AssistiveTechnologyRunning()) return;
  QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
  if (flags.contains("--force-renderer-accessibility")) return;
  if (!flags.isEmpty()) flags += ' ';
  qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags + "--force-renderer-accessibility");
}

void InstallAccessibleNames(QWidget* window) {
  qApp->installEventFilter(new TAccessibleNamer(window));
  NameControls(window);
}

void NameControls(QWidget* root) {
  if (!root) return;
  NameOne(root);
  for (QWidget* child : root->findChildren<QWidget*>()) NameOne(child);
}

void AnnounceVerdict(QWidget* statusArea, const QString& verdict) {
  if (!statusArea) return;
  statusArea->setProperty(kVerdict, verdict);
  NameOne(statusArea);
  if (verdict.isEmpty() || !QAccessible::isActive()) return;
  QAccessibleEvent changed(statusArea, QAccessible::NameChanged);
  QAccessible::updateAccessibility(&changed);
  QAccessibleEvent alert(statusArea, QAccessible::Alert);
  QAccessible::updateAccessibility(&alert);
}

}  // namespace velnor
