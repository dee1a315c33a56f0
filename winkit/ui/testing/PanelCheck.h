#pragma once
// The check over a program's "Simulator" window (an ActionPanel built from its menu): the menu's
// item that shows the window has no button there (it would only open the window itself), and a
// sub-menu's button, which the style marks with its own menu arrow, carries no arrow in its text
// as well (two would show).

#include <QStringList>

class ActionPanel;
class QMenu;

// One line per fault; empty when the window is sound. `opener` is the menu's item, by its text.
QStringList ActionPanelFaults(const ActionPanel& panel, const QMenu& menu, const QString& opener);
