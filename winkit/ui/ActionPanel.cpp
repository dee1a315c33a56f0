#include "winkit/ui/ActionPanel.h"

#include <QAction>
#include <QEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>

ActionPanel::ActionPanel(QMenu* menu, QWidget* owner, const QString& title, const QAction* opener)
    : QWidget(owner, Qt::Tool) {
    setWindowTitle(title);
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(2);
    bool first = true;
    QList<QAction*> actions = menu->actions();
    actions.removeAll(const_cast<QAction*>(opener));
    // A separator that only set the opener apart would end the window with a bare line.
    while (!actions.isEmpty() && actions.back()->isSeparator()) actions.removeLast();
    for (QAction* action : actions) {
        if (action->isSeparator()) {
            auto* line = new QFrame(this);
            line->setFrameShape(QFrame::HLine);
            line->setFrameShadow(QFrame::Sunken);
            layout->addWidget(line);
        } else if (first && !action->isEnabled() && !action->menu()) {
            // The menu's caption (what is simulated), kept up to date with the action.
            auto* caption = new QLabel(action->text(), this);
            connect(action, &QAction::changed, caption, [caption, action] { caption->setText(action->text()); });
            layout->addWidget(caption);
        } else {
            auto* button = new QToolButton(this);
            button->setToolButtonStyle(Qt::ToolButtonTextOnly);
            button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
            if (QMenu* sub = action->menu()) {
                // The style draws the menu arrow; one in the text too would show two.
                button->setText(action->text());
                button->setMenu(sub);
                button->setPopupMode(QToolButton::InstantPopup);
            } else {
                button->setDefaultAction(action);
            }
            layout->addWidget(button);
        }
        first = false;
    }
    layout->addStretch();
    // A ticked item's button stands out as a ticked menu item does (a pressed-in look alone is
    // hard to tell from the others).
    setStyleSheet(
        QStringLiteral("QToolButton:checked { background-color: palette(highlight); "
                       "color: palette(highlighted-text); border: 1px solid palette(dark); }"));
    // Its caption reads the same as the menu's when that is opened.
    QMetaObject::invokeMethod(menu, "aboutToShow");
}

QAbstractButton* ActionPanel::ButtonFor(const QString& text) const {
    for (QToolButton* button : findChildren<QToolButton*>()) {
        const QAction* action = button->defaultAction();
        if ((action ? action->text() : button->text()) == text) return button;
    }
    return nullptr;
}

bool ActionPanel::event(QEvent* event) {
    if (event->type() == QEvent::WindowBlocked) FollowModalWindow();
    return QWidget::event(event);
}

void ActionPanel::FollowModalWindow() {
    QWindow* own = windowHandle();
    if (!own) return;
    if (followed) disconnect(followed, nullptr, this, nullptr);
    QWindow* modal = QGuiApplication::modalWindow();
    followed = modal && modal != own ? modal : nullptr;
    if (followed) {
        connect(followed, &QWindow::visibleChanged, this, [this](bool visible) {
            if (!visible) FollowModalWindow();
        });
        own->setTransientParent(followed);
    } else if (parentWidget() && parentWidget()->window()->windowHandle()) {
        own->setTransientParent(parentWidget()->window()->windowHandle());
    }
}
