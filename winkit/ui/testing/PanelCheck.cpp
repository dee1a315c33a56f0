#include "winkit/ui/testing/PanelCheck.h"

#include "winkit/ui/ActionPanel.h"

#include <QAction>
#include <QMenu>
#include <QToolButton>

QStringList ActionPanelFaults(const ActionPanel& panel, const QMenu& menu, const QString& opener) {
    QStringList faults;
    const QAction* shows = nullptr;
    for (const QAction* a : menu.actions())
        if (a->text() == opener) shows = a;
    if (!shows) faults << "the menu has no item " + opener;
    // Arrows a text might use to mark a sub-menu by hand.
    static const QString arrows = QStringLiteral("\u25B8\u25B6\u25BA\u25BE\u25BC\u2BC8\u203A\u00BB>");
    for (const QToolButton* button : panel.findChildren<QToolButton*>()) {
        const QAction* action = button->defaultAction();
        if (action && action == shows) faults << "a button opens the window itself: " + action->text();
        if (!action && button->text() == opener) faults << "a button reads " + opener;
        if (!button->menu()) continue;
        // A tool button with a menu that pops up at once is drawn with the style's menu arrow.
        if (button->popupMode() != QToolButton::InstantPopup)
            faults << "sub-menu button without the style's arrow: " + button->text();
        for (const QChar c : button->text())
            if (arrows.contains(c)) faults << "sub-menu button with a second arrow in its text: " + button->text();
    }
    return faults;
}
