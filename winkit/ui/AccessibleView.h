#pragma once
// What a painted view shows, for accessibility tools (screen readers, test tools): a view that
// draws its own content (a chart, a timeline, a ruler, a text rendering) names itself and hands
// out a text of what it shows, computed when it is asked for.

#include <QAccessible>
#include <QString>

#include <functional>

class QWidget;

// `shows` gives the view's text (its lines, or what its picture says); it is read as the
// accessible value and description. Call from the view's constructor, before it is first shown.
void ExposeView(QWidget* view, const QString& name, std::function<QString()> shows,
                QAccessible::Role role = QAccessible::Graphic);
