#pragma once
// Sizes that keep a window's caption and its fields' texts whole.

#include <QSize>

class QAbstractItemView;
class QFont;
class QLineEdit;
class QPlainTextEdit;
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
// The least width at which the field shows its text and its widest allowed value whole: a number
// up to its validator's top, or as many digits as its length allows (up to 64; longer texts
// scroll in their field).
int FieldWidth(const QLineEdit& field);

// The least size at which a plain text view that does not wrap shows every line of `text`
// whole without scrolling: its widest line and all its lines, the document's margins and the
// view's frame included.
QSize PlainTextViewSize(const QPlainTextEdit& view, const QString& text);

// The fixed-pitch font of the programs' views (dumps, digits, sheet levels): the system's fixed
// font, grown or shrunk as the program's font is against the system's, so a larger font makes
// the views' characters larger too.
QFont ViewFixedFont();
// Any font of a view, scaled the same way.
QFont FollowingProgramFont(QFont font);

// The least lines a list shows: fewer cannot be read as a list.
constexpr int LeastListLines = 4;
// The height of a line of the list: its first line, or a line of its font while it is empty.
int ListLineHeight(const QAbstractItemView& list);
// The height at which the list shows `lines` lines whole, its frame and column headings included.
int ListHeightFor(const QAbstractItemView& list, int lines);

// Fits a window to its texts as it is shown: each edit field at least FieldWidth wide, the
// window at least CaptionWidth wide, its centre kept where it was placed; each list at least
// LeastListLines tall, and each wrapped text as tall as it is at the window's least width (the
// window's least height counts it at one line), so the window's least size holds its parts.
void FitWindow(QWidget& window);
// After a part of the window was hidden: back to the height its content needs (the width the
// operator gave it stays).
void FitHeightToContent(QWidget& window);
// Calls FitWindow for every window of the application each time it is shown (both programs
// install it before their first window; so does the tests' application).
void InstallWindowFit();
