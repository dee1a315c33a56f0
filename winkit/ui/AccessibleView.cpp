/*
 * Keeps a map from widgets to the name, text function and role they were registered with, and
 * answers Qt's accessibility queries from it. ExposeView adds an entry; Factory then builds a
 * ViewInterface for widgets found in the map, and text() looks the entry up again at each call, so
 * the shown text is computed afresh.
 */
#include "winkit/ui/AccessibleView.h"

#include <QAccessibleWidget>
#include <QWidget>

#include <map>
#include <utility>

namespace {

struct Exposed {
    QString name;
    std::function<QString()> shows;
    QAccessible::Role role;
};

std::map<const QObject*, Exposed>& Views() {
    static std::map<const QObject*, Exposed> views;
    return views;
}

class ViewInterface : public QAccessibleWidget {
public:
    ViewInterface(QWidget* view, QAccessible::Role role) : QAccessibleWidget(view, role) {}

    QString text(QAccessible::Text t) const override {
        const auto it = Views().find(widget());
        if (it == Views().end()) return QAccessibleWidget::text(t);
        switch (t) {
        case QAccessible::Name:
            return widget()->accessibleName().isEmpty() ? it->second.name : widget()->accessibleName();
        case QAccessible::Value:
        case QAccessible::Description: return it->second.shows ? it->second.shows() : QString();
        default: return QAccessibleWidget::text(t);
        }
    }
};

QAccessibleInterface* Factory(const QString&, QObject* object) {
    const auto it = Views().find(object);
    // Null leaves objects that were not registered to Qt's other factories.
    if (it == Views().end() || !object->isWidgetType()) return nullptr;
    return new ViewInterface(static_cast<QWidget*>(object), it->second.role);
}

}  // namespace

void ExposeView(QWidget* view, const QString& name, std::function<QString()> shows, QAccessible::Role role) {
    static const bool installed = [] {
        QAccessible::installFactory(Factory);
        return true;
    }();
    (void)installed;
    Views()[view] = {name, std::move(shows), role};
    // Drops the entry with the widget, so a later object at the same address can't inherit it.
    QObject::connect(view, &QObject::destroyed, [view] { Views().erase(view); });
}
