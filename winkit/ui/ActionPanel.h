// A small window of buttons for a menu's actions that no modal dialog blocks: while a dialog runs
// its own message loop, the panel's buttons still reach the actions (the demo's simulated scanner
// is worked this way during a procedure). The buttons are the menu's own actions, so texts,
// ticks and enabling follow the menu; a ticked item's button is shown highlighted.
#pragma once

#include <QPointer>
#include <QWidget>

class QAbstractButton;
class QAction;
class QMenu;
class QWindow;

class ActionPanel : public QWidget {
    Q_OBJECT

public:
    // A tool window of the owner, titled `title`, with a button per action of the menu (a
    // sub-menu: a button that pops it up, marked by the style's own menu arrow; the disabled first
    // item: a caption). `opener`, the menu's item that shows this window, gets no button: in the
    // window it would only open the window itself.
    ActionPanel(QMenu* menu, QWidget* owner, const QString& title, const QAction* opener);

    // The button of the action with that text (mnemonic '&' included), or null.
    QAbstractButton* ButtonFor(const QString& text) const;

protected:
    bool event(QEvent* event) override;

private:
    // Made a transient child of the modal window that blocks it, which unblocks it; when that
    // window closes, of the next modal window or of the owner again.
    void FollowModalWindow();

    QPointer<QWindow> followed;
};
