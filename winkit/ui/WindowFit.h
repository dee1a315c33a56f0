#pragma once
// Sizes that keep a window's caption and its fields' texts whole.

class QLineEdit;
class QString;
class QWidget;

// The least width at which the window's title bar shows its caption whole: the caption in a
// bold title font plus room for the window icon and the title bar's buttons.
int CaptionWidth(const QWidget& window);
// Raises the window's minimum width to CaptionWidth (never lowers it).
void FitCaption(QWidget& window);
// The least width at which the edit field shows `text` whole, and at least `minChars` average
// characters of its font.
int FieldWidthFor(const QLineEdit& field, const QString& text, int minChars);
