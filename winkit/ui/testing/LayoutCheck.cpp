/*
 * Opens the windows of a catalogue in one or two font sizes and reports texts that are cut, parts
 * that overlap, clashing accelerators and views without accessible names. RunLayoutCheck sets the
 * font and runs each entry with a fresh WindowCheck; the entry passes its windows on, and
 * CheckWindowLayout hands each to a Checker at its present size and, where that differs, at its
 * least size. The Checker's tests append LayoutFailure records to one list. Texts that a view
 * paints itself are found by rendering it into TextDevice, whose engine records them. Sizes mean
 * something only on a laid-out window, so pending layout requests are delivered first.
 */
#include "winkit/ui/testing/LayoutCheck.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <QFontMetricsF>
#include <QFileDialog>
#include <QFocusFrame>
#include <QFontInfo>
#include <QGuiApplication>
#include <QGroupBox>
#include <QHeaderView>
#include <QIntValidator>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QListView>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QRubberBand>
#include <QScrollBar>
#include <QScreen>
#include <QSizeGrip>
#include <QSpinBox>
#include <QStyle>
#include <QStyleOption>
#include <QTabBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QToolButton>
#include <QTest>
#include <QTreeView>

#include <cxxabi.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <typeinfo>
#include <cmath>
#include <map>
#include <memory>
#include <ostream>

#include "winkit/ui/ColumnHeads.h"
#include "winkit/ui/NumberField.h"
#include "winkit/ui/OperatorInteraction.h"
#include "winkit/ui/TabStopList.h"
#include "winkit/ui/WindowFit.h"

namespace {

// Fields longer than this scroll their text; only their initial value must show whole.
constexpr int LongestWholeField = 64;
// Texts closer than this read as one.
constexpr int LeastTextGap = 2;
// A list that shows fewer lines than this cannot be read as a list.
constexpr int LeastListLines = 4;

// Line breaks are replaced before the length is taken, so a report stays on one line and a cut
// text is exactly 40 characters: 37 and three dots.
QString Shown(QString text) {
    text.replace(QStringLiteral("\n"), QStringLiteral("\\n"));
    if (text.size() > 40) text = text.left(37) + QStringLiteral("...");
    return text;
}

// Gives nothing for other kinds of widget; CheckTouching takes an empty result to mean there is no
// text to touch. The text comes with its '&' signs still in it.
QString TextOf(const QWidget* w) {
    if (auto* l = qobject_cast<const QLabel*>(w)) return l->text();
    if (auto* b = qobject_cast<const QAbstractButton*>(w)) return b->text();
    if (auto* g = qobject_cast<const QGroupBox*>(w)) return g->title();
    if (auto* e = qobject_cast<const QLineEdit*>(w)) return e->text();
    return {};
}

QByteArray ClassName(const QWidget* w);

QString Describe(const QWidget* w) {
    QString d = QString::fromLatin1(ClassName(w));
    // Names starting with "qt_" are Qt's own for its inner parts and would not help to find the
    // widget in the program.
    if (!w->objectName().isEmpty() && !w->objectName().startsWith(QLatin1String("qt_")))
        d += QLatin1Char('#') + w->objectName();
    const QString text = TextOf(w);
    if (!text.isEmpty()) d += QStringLiteral(" \"") + Shown(text) + QLatin1Char('"');
    return d;
}

// The accelerator letter of a control's text ('&' followed by a letter; "&&" is a plain '&').
QChar Accelerator(const QString& text) {
    // Stops one short of the end, so a last '&' with nothing after it counts for nothing. In "Cut
    // && &Paste" the pair is stepped over as one and the result is 'p'. Lower case makes "&Save"
    // and "&start" clash, as they do for the keyboard.
    for (int i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != QLatin1Char('&')) continue;
        if (text[i + 1] == QLatin1Char('&')) {
            ++i;
            continue;
        }
        return text[i + 1].toLower();
    }
    return {};
}

QString WithoutAccelerator(const QString& text) {
    QString out;
    for (int i = 0; i < text.size(); ++i) {
        // Steps over the '&' and keeps what follows: "&Open" becomes "Open" and "&&" becomes "&".
        // An '&' at the very end has nothing to mark and stays.
        if (text[i] == QLatin1Char('&') && i + 1 < text.size()) ++i;
        out += text[i];
    }
    return out;
}

// Each line is measured by itself, because the advance of the whole string would add all its lines
// up into one.
int LongestLine(const QFontMetrics& fm, const QString& text) {
    int widest = 0;
    for (const QString& line : text.split(QLatin1Char('\n'))) widest = std::max(widest, fm.horizontalAdvance(line));
    return widest;
}

// Qt's own classes are named Q, a capital and a small letter ("QWidget", "QAbstractButton").
bool IsQtName(const QByteArray& name) {
    // The length test comes first, so that name[1] and name[2] exist. A name such as "QRView" does
    // not pass, as its third letter is a capital.
    return name.size() > 2 && name[0] == 'Q' && std::isupper(static_cast<unsigned char>(name[1])) &&
           std::islower(static_cast<unsigned char>(name[2]));
}

// The widget's own class, also when it declares no meta-object of its own.
QByteArray ClassName(const QWidget* w) {
    // className() gives the nearest class with a meta-object, which may be a Qt base; typeid sees
    // the real type of the object. The demangled name is allocated with malloc and must go back
    // through free, which also accepts the null of a failed call.
    int status = 0;
    char* demangled = abi::__cxa_demangle(typeid(*w).name(), nullptr, nullptr, &status);
    QByteArray name = demangled ? QByteArray(demangled) : QByteArray(w->metaObject()->className());
    std::free(demangled);
    return name;
}

bool IsCustomWidget(const QWidget* w) {
    // A class of the programs or the toolkit that paints its own content: built straight on a
    // plain widget, frame or scroll area (a list or a button of its own is still a list or button).
    const QByteArray name = ClassName(w);
    // Strips the namespace first: for "a::Foo" mid starts at the second colon and replace removes
    // it, leaving "Foo". Without a namespace lastIndexOf gives -1, so the whole name is kept.
    if (IsQtName(name.mid(name.lastIndexOf("::") + 1).replace(":", ""))) return false;
    // Climbs past the program's own classes to the nearest Qt one. A class built on another custom
    // view is still found, while one built on a list ends at a list class and is left out.
    const QMetaObject* meta = w->metaObject();
    while (meta && !IsQtName(meta->className())) meta = meta->superClass();
    if (!meta) return false;
    const QByteArray base = meta->className();
    return base == "QWidget" || base == "QFrame" || base == "QAbstractScrollArea";
}

// A paint engine that draws nothing and keeps each piece of text with its place and clip. It
// announces all features, so the painter passes its state on to it instead of emulating parts of
// it. The empty overrides swallow the other drawing.
class TextRecorder : public QPaintEngine {
public:
    struct Text {
        QString text;
        QRectF rect;  // in the widget's coordinates
        QRectF clip;  // empty: not clipped
    };

    TextRecorder() : QPaintEngine(QPaintEngine::AllFeatures) {}
    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    Type type() const override { return QPaintEngine::User; }
    void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
    void drawImage(const QRectF&, const QImage&, const QRectF&, Qt::ImageConversionFlags) override {}
    void drawPath(const QPainterPath&) override {}
    void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
    void drawLines(const QLineF*, int) override {}
    void drawRects(const QRectF*, int) override {}
    void drawEllipse(const QRectF&) override {}
    void drawPoints(const QPointF*, int) override {}

    void updateState(const QPaintEngineState& state) override {
        const QPaintEngine::DirtyFlags dirty = state.state();
        // Taken over before the clip, because the clip arrives in the painter's own coordinates
        // and is mapped with this transform. The other order would map a new clip with the old
        // transform.
        if (dirty & QPaintEngine::DirtyTransform) transform = state.transform();
        if (dirty & (QPaintEngine::DirtyClipRegion | QPaintEngine::DirtyClipPath)) {
            const QRectF area =
                transform.mapRect(dirty & QPaintEngine::DirtyClipPath ? state.clipPath().boundingRect()
                                                                      : QRectF(state.clipRegion().boundingRect()));
            // A null clip stands for "not clipped", so the first intersection takes the area as it
            // is. A clip that is not a rectangle counts with its bounding box.
            switch (state.clipOperation()) {
            case Qt::NoClip: clip = QRectF(); break;
            case Qt::ReplaceClip: clip = area; break;
            case Qt::IntersectClip: clip = clip.isNull() ? area : clip.intersected(area); break;
            }
        }
        // Clipping can be turned off without a new region being set; the old clip would then seem
        // to cut texts that are drawn whole.
        if ((dirty & QPaintEngine::DirtyClipEnabled) && !state.isClipEnabled()) clip = QRectF();
    }

    void drawTextItem(const QPointF& p, const QTextItem& item) override {
        // Pieces made only of blanks are dropped, as they can be neither cut nor overlapped in a
        // way a reader would see.
        const QString text = item.text().trimmed();
        if (text.isEmpty()) return;
        // The point lies on the baseline, so the box starts an ascent above it: baseline 20,
        // ascent 10 and descent 3 give 10 to 23.
        const QRectF r(p.x(), p.y() - item.ascent(), item.width(), item.ascent() + item.descent());
        texts.push_back({text, transform.mapRect(r), clip});
    }

    std::vector<Text> texts;

private:
    QTransform transform;
    QRectF clip;
};

// Passes for a surface of the widget's size and resolution, so that fonts measure as they do on
// the widget and the recorded places can be compared with its rectangle.
class TextDevice : public QPaintDevice {
public:
    explicit TextDevice(const QWidget& w) : size(w.size()), widget(w) {}
    QPaintEngine* paintEngine() const override { return &engine; }
    // Mutable because paintEngine() is const but has to hand out an engine that can be written to.
    mutable TextRecorder engine;

protected:
    int metric(PaintDeviceMetric m) const override {
        switch (m) {
        case PdmWidth: return size.width();
        case PdmHeight: return size.height();
        case PdmDepth: return 32;
        case PdmDpiX:
        case PdmPhysicalDpiX: return widget.logicalDpiX();
        case PdmDpiY:
        case PdmPhysicalDpiY: return widget.logicalDpiY();
        // A ratio of 1 keeps the recorded places in the widget's logical pixels, also on a scaled
        // screen.
        case PdmDevicePixelRatio: return 1;
        // The same ratio of 1, in the fixed-point form Qt uses for fractional ratios.
        case PdmDevicePixelRatioScaled: return static_cast<int>(QPaintDevice::devicePixelRatioFScale());
        case PdmNumColors: return 0;
        default: return QPaintDevice::metric(m);
        }
    }

private:
    QSize size;
    // Only a reference, so the device must not outlive the widget.
    const QWidget& widget;
};

// Made for one run: Run and RunAtLeastSize both add to `widgets` and move `failures` out at the
// end, so a second run on the same object would go through its widgets twice.
class Checker {
public:
    Checker(QWidget& window, const QString& name) : window(window), name(name) {}

    std::vector<LayoutFailure> Run() {
        CheckCaption();
        CheckOnScreen();
        const QList<QWidget*> all = window.findChildren<QWidget*>();
        for (QWidget* w : all)
            if (Counts(w)) widgets.push_back(w);
        // The list is complete before the first check starts, because CheckHeadingsOverValues
        // compares a label with all the other widgets.
        for (QWidget* w : widgets) {
            CheckText(w);
            CheckField(w);
            CheckList(w);
            CheckListLines(w);
            CheckAccessible(w);
            CheckPaintedTexts(w);
            if (auto* heads = qobject_cast<ColumnHeads*>(w)) CheckColumnHeads(heads);
        }
        for (QWidget* w : widgets) CheckHeadingsOverValues(w);
        // The window is not among its own children, so it gets a call of its own; without it the
        // parts placed directly in the window would go unchecked.
        CheckPlacement(&window);
        for (QWidget* w : widgets) CheckPlacement(w);
        CheckAccelerators();
        CheckMenus();
        return std::move(failures);
    }

    // At the window's least size: its parts apart and inside their parents, the texts its views
    // paint whole and apart, its lists tall enough to read.
    std::vector<LayoutFailure> RunAtLeastSize() {
        // Only the checks whose result depends on the room left are run again; names, accelerators
        // and menus do not change with the size.
        for (QWidget* w : window.findChildren<QWidget*>())
            if (Counts(w)) widgets.push_back(w);
        for (QWidget* w : widgets) {
            CheckListLines(w);
            CheckPaintedTexts(w);
        }
        CheckPlacement(&window);
        for (QWidget* w : widgets) CheckPlacement(w);
        return std::move(failures);
    }

private:
    bool Counts(const QWidget* w) const {
        // findChildren also returns the parts of dialogs and pop-ups owned by the window, and the
        // window() test leaves those out. Rubber bands, focus frames and size grips lie over other
        // widgets by design and would count as overlaps.
        return w->isVisible() && w->window() == &window && !qobject_cast<const QRubberBand*>(w) &&
               !qobject_cast<const QFocusFrame*>(w) && !qobject_cast<const QSizeGrip*>(w);
    }

    // A null widget stands for the window itself. With need and have both 0 the problem is not one
    // of pixels, and LayoutFailure::Describe leaves them out.
    void Fail(const QWidget* w, const QString& problem, int need = 0, int have = 0) {
        failures.push_back({name, w ? Describe(w) : QStringLiteral("window"), problem, need, have});
    }

    // One pixel of tolerance. CheckList and CheckHeader excuse contents that run past the edge in
    // such a window, since it cannot be made any wider.
    bool SpansItsScreen() const {
        const QScreen* screen = window.screen();
        return screen && window.frameGeometry().width() >= screen->availableGeometry().width() - 1;
    }

    // A window that runs off its screen's work area is cut by the screen's edge.
    void CheckOnScreen() {
        const QScreen* screen = window.screen();
        if (!screen) return;
        const QRect area = screen->availableGeometry();
        // The frame is measured with its title bar, so a caption pushed off the screen fails even
        // when the contents fit.
        const QRect frame = window.frameGeometry();
        if (!area.contains(frame))
            Fail(nullptr,
                 QStringLiteral("window beyond the screen's work area (%1,%2 %3x%4)")
                     .arg(frame.x())
                     .arg(frame.y())
                     .arg(frame.width())
                     .arg(frame.height()),
                 std::max(frame.right(), frame.bottom()) + 1, std::max(area.right(), area.bottom()) + 1);
    }

    void CheckCaption() {
        // The same measure FitWindow widens a window to, so the fitting and its check agree on
        // what a caption needs.
        const int need = CaptionWidth(window);
        if (window.width() < need)
            Fail(nullptr, QStringLiteral("window narrower than its caption \"%1\"").arg(window.windowTitle()), need,
                 window.width());
    }

    // ---- texts of labels, buttons, group titles, tabs and headings ----

    void CheckText(QWidget* w) {
        // The kinds are tried in turn and the first match ends the method, so a widget is measured
        // by one rule only.
        if (auto* label = qobject_cast<QLabel*>(w)) return CheckLabel(label);
        if (auto* button = qobject_cast<QPushButton*>(w)) {
            if (button->text().isEmpty()) return;
            const QFontMetrics fm(button->font());
            QStyleOptionButton option;
            option.initFrom(button);
            const QStyle* style = button->style();
            // Built up from the text instead of the size hint, which a style may make wider than
            // the text needs. A text of 40 with a margin of 6 and a frame of 2 needs 40 + 6 + 2 *
            // 2 = 50. TextShowMnemonic keeps the '&' out of the width.
            int need = fm.size(Qt::TextShowMnemonic, button->text()).width() +
                       style->pixelMetric(QStyle::PM_ButtonMargin, &option, button) +
                       2 * style->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, button);
            if (!button->icon().isNull()) need += button->iconSize().width() + 4;
            if (button->width() < need) Fail(w, QStringLiteral("button text cut"), need, button->width());
            return;
        }
        if (qobject_cast<QCheckBox*>(w) || qobject_cast<QRadioButton*>(w) || qobject_cast<QToolButton*>(w)) {
            // The three kinds tested above all derive from QAbstractButton, which makes this cast
            // valid.
            auto* button = static_cast<QAbstractButton*>(w);
            if (button->text().isEmpty() && button->icon().isNull()) return;
            const QSize need = button->sizeHint();
            if (button->width() < need.width()) Fail(w, QStringLiteral("text cut"), need.width(), button->width());
            // Two pixels less than the hint are let through: with a hint of 20 a height of 18
            // passes and 17 fails.
            if (button->height() < need.height() - 2)
                Fail(w, QStringLiteral("text cut in height"), need.height(), button->height());
            return;
        }
        if (auto* group = qobject_cast<QGroupBox*>(w)) {
            if (group->title().isEmpty()) return;
            // The hint covers the title and the layout inside, so the message cannot say which of
            // the two is cut.
            const int need = group->minimumSizeHint().width();
            if (group->width() < need) Fail(w, QStringLiteral("group title or contents cut"), need, group->width());
            return;
        }
        if (auto* tabs = qobject_cast<QTabBar*>(w)) {
            const QFontMetrics fm(tabs->font());
            const int space = tabs->style()->pixelMetric(QStyle::PM_TabBarTabHSpace, nullptr, tabs);
            for (int i = 0; i < tabs->count(); ++i) {
                if (!tabs->isTabVisible(i)) continue;
                const QRect r = tabs->tabRect(i);
                const int need = fm.size(Qt::TextShowMnemonic, tabs->tabText(i)).width() + space;
                if (r.width() < need) Fail(w, QStringLiteral("tab \"%1\" cut").arg(tabs->tabText(i)), need, r.width());
                // right() is the last column inside the rectangle, so a tab may reach width() - 1
                // at most. Tabs scrolled out of the bar fail here even when they are wide enough.
                if (r.right() >= tabs->width())
                    Fail(w, QStringLiteral("tab \"%1\" beyond the tab bar").arg(tabs->tabText(i)), r.right() + 1,
                         tabs->width());
            }
            return;
        }
        if (auto* header = qobject_cast<QHeaderView*>(w)) return CheckHeader(header);
    }

    void CheckLabel(QLabel* label) {
        // A label that shows a picture has no text to measure.
        if (label->text().isEmpty() || !label->pixmap().isNull()) return;
        if (label->wordWrap()) {
            const int need = label->heightForWidth(label->width());
            if (label->height() < need)
                Fail(label, QStringLiteral("wrapped text cut in height"), need, label->height());
            // A word longer than the line cannot wrap.
            const QFontMetrics fm(label->font());
            int longest = 0;
            for (const QString& word : label->text().split(QRegularExpression(QStringLiteral("\\s+"))))
                longest = std::max(longest, fm.horizontalAdvance(word));
            // The margin counts on both sides, the indent once. A negative indent means that Qt
            // picks one, and it is taken as 0: contents of 100 with a margin of 2 and an indent of
            // -1 leave 96.
            const int room = label->contentsRect().width() - 2 * label->margin() - std::max(label->indent(), 0);
            if (room < longest) Fail(label, QStringLiteral("word wider than its wrapped label"), longest, room);
            return;
        }
        // Without wrapping the label's least size hint is the size of its whole text. The height
        // has the same two pixels of tolerance as the buttons above.
        const QSize need = label->minimumSizeHint();
        if (label->width() < need.width()) Fail(label, QStringLiteral("label text cut"), need.width(), label->width());
        if (label->height() < need.height() - 2)
            Fail(label, QStringLiteral("label text cut in height"), need.height(), label->height());
    }

    void CheckHeader(QHeaderView* header) {
        if (header->orientation() != Qt::Horizontal) return;
        const bool stretchLast = header->stretchLastSection();
        // Found in visual order, since columns can be moved: the last one on the screen need not
        // have the highest logical index. If all are hidden this ends at -1 and the loop below
        // does not run.
        int lastVisual = header->count() - 1;
        while (lastVisual >= 0 && header->isSectionHidden(header->logicalIndex(lastVisual))) --lastVisual;
        for (int visual = 0; visual <= lastVisual; ++visual) {
            const int logical = header->logicalIndex(visual);
            if (header->isSectionHidden(logical)) continue;
            const QString text = header->model()->headerData(logical, Qt::Horizontal).toString();
            if (text.isEmpty()) continue;
            const int need = header->sectionSizeHint(logical);
            const int have = header->sectionSize(logical);
            // The stretched last section takes whatever width is left, so it is judged only by the
            // list's edge below.
            if (have < need && !(stretchLast && visual == lastVisual))
                Fail(header, QStringLiteral("column heading \"%1\" cut").arg(text), need, have);
            // Only the part that the heading's text takes has to lie inside: a section at 180 that
            // is 100 wide with a text needing 60 ends at 240 and passes in a header of 250.
            const int right = header->sectionViewportPosition(logical) + std::min(have, need);
            if (right > header->width() && !SpansItsScreen())
                Fail(header, QStringLiteral("column heading \"%1\" beyond the list").arg(text), right, header->width());
        }
    }

    // ---- number and text fields ----

    // The width in which a line edit shows its text, as its own painting computes it.
    static int TextRoom(const QLineEdit* edit) {
        // Filled by hand, because the edit's own initStyleOption is protected. The frame width and
        // the sunken state are set as the edit sets them, so the style returns the same contents
        // rectangle.
        QStyleOptionFrame panel;
        panel.initFrom(edit);
        panel.lineWidth = edit->hasFrame() ? edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &panel, edit) : 0;
        panel.midLineWidth = 0;
        panel.state |= QStyle::State_Sunken;
        // A contents rectangle of 100 without text margins leaves 95 for the text after the
        // deductions below.
        QRect r = edit->style()->subElementRect(QStyle::SE_LineEditContents, &panel, edit);
        r = r.marginsRemoved(edit->textMargins());
        return r.width() - 2 * 2 - 1;  // the edit's horizontal margin either side, and the cursor
    }

    void CheckField(QWidget* w) {
        if (auto* combo = qobject_cast<QComboBox*>(w)) return CheckCombo(combo);
        auto* edit = qobject_cast<QLineEdit*>(w);
        // The edit inside a drop-down list is covered by CheckCombo, which measures the choices
        // against the list's own edit field.
        if (!edit || qobject_cast<QComboBox*>(edit->parentWidget())) return;
        QStringList values{edit->text()};
        // The widget a failure names: the number field or spin box around the edit where there is
        // one, because the inner edit would mean little to a reader.
        QWidget* field = edit;
        if (auto* number = qobject_cast<NumberField*>(edit->parentWidget())) {
            field = number;
            // Both ends are tried, as the lower one can be the longer text: with a range of -100
            // to 9 it is "-100" that needs the room.
            values << QString::number(number->Highest()) << QString::number(number->Lowest());
        } else if (auto* spin = qobject_cast<QSpinBox*>(edit->parentWidget())) {
            field = spin;
            values << spin->prefix() + QString::number(spin->maximum()) + spin->suffix()
                   << spin->prefix() + QString::number(spin->minimum()) + spin->suffix();
        } else if (auto* spin = qobject_cast<QDoubleSpinBox*>(edit->parentWidget())) {
            field = spin;
            // Written with the box's own number of decimals, as the box shows it; a maximum of 10
            // with two decimals is measured as "10.00".
            values << spin->prefix() + QString::number(spin->maximum(), 'f', spin->decimals()) + spin->suffix();
        } else if (qobject_cast<QAbstractSpinBox*>(edit->parentWidget())) {
            // For other spin boxes, such as those for dates, no range is known here, so only the
            // present text is measured.
            field = edit->parentWidget();
        } else if (auto* validator = qobject_cast<const QIntValidator*>(edit->validator())) {
            values << QString::number(validator->top()) << QString::number(validator->bottom());
        } else if (!edit->isReadOnly() && edit->maxLength() <= LongestWholeField) {
            // Zeros stand in for the longest entry. An edit without a limit of its own has Qt's
            // default of 32767, far above LongestWholeField, so free text is measured only by its
            // present value.
            values << QString(edit->maxLength(), QLatin1Char('0'));
        }
        const QFontMetrics fm(edit->font());
        const int room = TextRoom(edit);
        // Stops at the first value that does not fit, so a field gives one failure however many of
        // its values are too long.
        for (const QString& value : values) {
            const int need = fm.horizontalAdvance(value);
            if (need > room) {
                Fail(field, QStringLiteral("field cannot show \"%1\"").arg(Shown(value)), need, room);
                return;
            }
        }
    }

    void CheckCombo(QComboBox* combo) {
        QStyleOptionComboBox option;
        option.initFrom(combo);
        option.editable = combo->isEditable();
        option.frame = combo->hasFrame();
        // The part of the box beside its arrow, as the style lays it out; the full width would let
        // a text run under the arrow.
        const QRect field =
            combo->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, combo);
        const QFontMetrics fm(combo->font());
        for (int i = 0; i < combo->count(); ++i) {
            int need = fm.horizontalAdvance(combo->itemText(i));
            // An icon takes its own width and a gap of 4 before the text starts.
            if (!combo->itemIcon(i).isNull()) need += combo->iconSize().width() + 4;
            if (need > field.width()) {
                Fail(combo, QStringLiteral("choice \"%1\" cut").arg(Shown(combo->itemText(i))), need, field.width());
                return;
            }
        }
    }

    // ---- lists: their lines at the window's initial size ----

    void CheckList(QWidget* w) {
        // A window as wide as its screen can give a list no more: there its lines scroll.
        if (auto* list = qobject_cast<QAbstractItemView*>(w);
            list && list->horizontalScrollBar()->maximum() > list->horizontalScrollBar()->minimum() &&
            list->horizontalScrollBarPolicy() != Qt::ScrollBarAlwaysOn && !SpansItsScreen())
            Fail(w, QStringLiteral("list scrolls sideways at its initial size"),
                 list->viewport()->width() + list->horizontalScrollBar()->maximum(), list->viewport()->width());
        // Has to come before the QListView test, which these lists pass too: that one would
        // measure a line as one text and ignore the tab stops.
        if (auto* tabbed = qobject_cast<TabStopList*>(w)) return CheckTabStopList(tabbed);
        if (auto* list = qobject_cast<QListView*>(w)) {
            const QAbstractItemModel* model = list->model();
            if (!model) return;
            // The room an item keeps free beside its text: the style's focus margin and one more
            // pixel, on both sides.
            const int margin = 2 * (list->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, list) + 1);
            const int room = list->viewport()->width();
            for (int row = 0; row < model->rowCount(list->rootIndex()); ++row) {
                const QModelIndex index = model->index(row, list->modelColumn(), list->rootIndex());
                const QVariant font = model->data(index, Qt::FontRole);
                // An item may carry a font of its own, for example a bold one, and is then wider
                // than the list's font would suggest.
                const QFontMetrics fm(font.isValid() ? font.value<QFont>() : list->font());
                const QString text = model->data(index, Qt::DisplayRole).toString();
                const int need = fm.horizontalAdvance(text) + margin;
                if (need > room) {
                    Fail(w, QStringLiteral("line \"%1\" wider than the list").arg(Shown(text)), need, room);
                    return;
                }
            }
            return;
        }
        if (auto* tree = qobject_cast<QTreeView*>(w)) return CheckTree(tree);
        if (auto* plain = qobject_cast<QPlainTextEdit*>(w)) {
            // Wrapped text breaks to fit its view, so a line cannot be too wide for it.
            if (plain->lineWrapMode() != QPlainTextEdit::NoWrap) return;
            CheckDocumentLines(w, *plain->document(), plain->font(), plain->viewport()->width());
            // A display of fixed lines (read-only) shows them all: nothing to scroll to.
            if (plain->isReadOnly() && plain->verticalScrollBar()->maximum() > plain->verticalScrollBar()->minimum())
                Fail(w, QStringLiteral("%1 of its %2 lines scrolled out of the text view")
                            .arg(plain->verticalScrollBar()->maximum() - plain->verticalScrollBar()->minimum())
                            .arg(plain->document()->blockCount()));
            return;
        }
        if (auto* rich = qobject_cast<QTextEdit*>(w)) {
            if (rich->lineWrapMode() != QTextEdit::NoWrap) return;
            CheckDocumentLines(w, *rich->document(), rich->font(), rich->viewport()->width());
        }
    }

    // A list of lines shows at least LeastListLines of them, also before its lines come.
    void CheckListLines(QWidget* w) {
        auto* view = qobject_cast<QAbstractItemView*>(w);
        // A disabled list is let through at any height.
        if (!view || !view->isEnabled()) return;
        // Icon views are not read line by line, so a count of lines says nothing about them.
        if (auto* list = qobject_cast<QListView*>(view); list && list->viewMode() != QListView::ListMode) return;
        if (!qobject_cast<QListView*>(view) && !qobject_cast<QTreeView*>(view)) return;
        const QAbstractItemModel* model = view->model();
        int line = view->fontMetrics().height();
        // The first row speaks for the others. An empty list keeps the height of its font, and the
        // larger of the two is used when there are rows.
        if (model && model->rowCount(view->rootIndex()) > 0) line = std::max(line, view->sizeHintForRow(0));
        const int height = view->viewport()->height();
        // With lines of 16 the list needs 4 * 16 = 64; a viewport of 50 is reported as showing 50
        // / 16 = 3 lines.
        if (line <= 0 || height >= LeastListLines * line) return;
        Fail(w, QStringLiteral("list shows %1 of the %2 lines it needs").arg(height / line).arg(LeastListLines),
             LeastListLines * line, height);
    }

    void CheckDocumentLines(QWidget* w, const QTextDocument& document, const QFont& font, int viewport) {
        const QFontMetrics fm(font);
        // The document keeps its margin on both sides within the viewport.
        const int room = viewport - 2 * static_cast<int>(document.documentMargin());
        for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
            // Without wrapping a block is exactly one line on the screen, so its advance is the
            // line's width.
            const int need = fm.horizontalAdvance(block.text());
            if (need > room) {
                Fail(w, QStringLiteral("line \"%1\" wider than the text view").arg(Shown(block.text())), need, room);
                return;
            }
        }
    }

    void CheckTree(QTreeView* tree) {
        const QAbstractItemModel* model = tree->model();
        if (!model) return;
        const QFontMetrics fm(tree->font());
        const int margin = 2 * (tree->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, tree) + 1);
        // Limits the time spent on long lists. Only rows directly under the root are visited, not
        // the children of expanded ones.
        const int rows = std::min(model->rowCount(tree->rootIndex()), 400);
        for (int column = 0; column < model->columnCount(tree->rootIndex()); ++column) {
            if (tree->isColumnHidden(column)) continue;
            // The first column gives up one step of indentation when the root's rows carry
            // expanders.
            const int indent = column == 0 && tree->rootIsDecorated() ? tree->indentation() : 0;
            const bool last = column == model->columnCount(tree->rootIndex()) - 1;
            // A stretched last column is measured from where it starts to the viewport's edge, so
            // a column that begins near or past that edge counts as too narrow.
            const int room = last && tree->header()->stretchLastSection()
                                 ? tree->viewport()->width() - tree->columnViewportPosition(column)
                                 : tree->columnWidth(column);
            for (int row = 0; row < rows; ++row) {
                const QString text = model->data(model->index(row, column, tree->rootIndex())).toString();
                const int need = fm.horizontalAdvance(text) + margin + indent;
                if (need > room) {
                    Fail(tree, QStringLiteral("cell \"%1\" wider than its column").arg(Shown(text)), need, room);
                    // Leaves this column only, so a tree can give one failure for each of its
                    // columns.
                    break;
                }
            }
        }
    }

    // Each column of a line must end before the next tab stop, and the line within the list.
    void CheckTabStopList(TabStopList* list) {
        const QFontMetrics fm(list->font());
        const QList<qreal>& stops = list->TabStops();
        // Texts start TextMargin inside the viewport and tab stops count from there, so the margin
        // comes off once and a line starts at 0.
        const int room = list->viewport()->width() - TabStopList::TextMargin;
        for (int row = 0; row < list->count(); ++row) {
            const QString text = list->item(row)->text();
            const QStringList columns = text.split(QLatin1Char('\t'));
            qreal start = 0;
            for (int c = 0; c < columns.size(); ++c) {
                const qreal end = start + fm.horizontalAdvance(columns[c]);
                // The last column has no stop after it and is measured against the list's edge
                // instead. With a stop at 60, a first column 59 wide fails, as 59 + 2 > 60, and
                // one of 58 passes.
                if (c < columns.size() - 1 && c < stops.size() && end + LeastTextGap > stops[c]) {
                    Fail(list,
                         QStringLiteral("column \"%1\" of line \"%2\" runs into the next").arg(columns[c], Shown(text)),
                         static_cast<int>(end - start) + LeastTextGap, static_cast<int>(stops[c] - start));
                    return;
                }
                if (c == columns.size() - 1 && end > room) {
                    Fail(list, QStringLiteral("line \"%1\" wider than the list").arg(Shown(text)),
                         static_cast<int>(end) + TabStopList::TextMargin, room + TabStopList::TextMargin);
                    return;
                }
                // The next column starts at its stop, however short the text before it was.
                if (c < stops.size()) start = stops[c];
            }
        }
    }

    // ---- a label of headings over a line of values: each heading over its value ----

    struct Word {
        int from, to;  // in the window's coordinates
    };

    // The words of a line and where each lies when drawn from `left` in `font`.
    static std::vector<Word> Words(const QString& line, const QFont& font, int left) {
        const QFontMetricsF fm(font);
        std::vector<Word> words;
        static const QRegularExpression word(QStringLiteral("\\S+"));
        for (auto it = word.globalMatch(line); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            // Everything before the word is measured with its blanks, so the word's place includes
            // their widths. At 8 pixels a character and a left edge of 10, "CD" in "AB CD" runs
            // from 10 + 3 * 8 = 34 to 50.
            const qreal from = left + fm.horizontalAdvance(line.left(m.capturedStart()));
            words.push_back({static_cast<int>(from), static_cast<int>(from + fm.horizontalAdvance(m.captured()))});
        }
        return words;
    }

    // The first line a label or a list shows, with where its text starts in the window.
    bool FirstLine(QWidget* w, QString& line, QFont& font, int& left) const {
        if (auto* label = qobject_cast<QLabel*>(w)) {
            // Wrapped and rich texts are not drawn as the plain string they hold, so places worked
            // out from that string would be wrong.
            if (label->wordWrap() || label->textFormat() == Qt::RichText) return false;
            line = label->text().section(QLatin1Char('\n'), 0, 0);
            font = label->font();
            left = label->mapTo(&window, label->contentsRect().topLeft()).x() + label->margin();
            return !line.isEmpty();
        }
        auto* list = qobject_cast<QListView*>(w);
        // An empty list has no values that a heading could stand over.
        if (!list || !list->model() || list->model()->rowCount(list->rootIndex()) == 0) return false;
        line = list->model()->data(list->model()->index(0, list->modelColumn(), list->rootIndex())).toString();
        font = list->font();
        // Measured from the viewport, so the list's frame is already counted; the item's own
        // margin is the one CheckList uses.
        left = list->viewport()->mapTo(&window, QPoint(0, 0)).x() +
               list->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, list) + 1;
        return !line.isEmpty();
    }

    // A label of three or more words right above a line of as many values in a fixed-pitch font
    // heads their columns: a heading that does not stand over its value names the wrong one.
    void CheckHeadingsOverValues(QWidget* w) {
        auto* heading = qobject_cast<QLabel*>(w);
        QString headLine, valueLine;
        QFont headFont, valueFont;
        int headLeft = 0, valueLeft = 0;
        // A label with a buddy names that one input and is not a row of headings.
        if (!heading || heading->buddy() || !FirstLine(heading, headLine, headFont, headLeft)) return;
        const std::vector<Word> heads = Words(headLine, headFont, headLeft);
        // Two words over two words are too often plain text; from three on the label is taken for
        // headings.
        if (heads.size() < 3) return;
        const QRect above(heading->mapTo(&window, QPoint(0, 0)), heading->size());
        for (QWidget* below : widgets) {
            if (below == w) continue;
            const QRect r(below->mapTo(&window, QPoint(0, 0)), below->size());
            // Accepts what starts just under the label, with at most about the label's own height
            // between them. A label from 10 to 29 looks at widgets whose top lies from 27 to 49.
            if (r.top() < above.bottom() - 2 || r.top() > above.bottom() + above.height()) continue;
            // The widget must also share some of the label's width, or it belongs to another
            // column of the window.
            if (r.right() < above.left() || r.left() > above.right()) continue;
            if (!FirstLine(below, valueLine, valueFont, valueLeft)) continue;
            if (!QFontInfo(valueFont).fixedPitch()) continue;  // text, not columns of values
            const std::vector<Word> values = Words(valueLine, valueFont, valueLeft);
            // Words are matched by position, so with different counts there is no telling which
            // heading goes with which value.
            if (values.size() != heads.size()) continue;
            const int slack = QFontMetrics(valueFont).averageCharWidth() / 2;
            for (std::size_t i = 0; i < heads.size(); ++i) {
                // The middle of the heading must lie over the value, give or take half a
                // character: with characters of 8 a value from 34 to 50 accepts a middle from 30
                // to 54.
                const int centre = (heads[i].from + heads[i].to) / 2;
                if (centre < values[i].from - slack || centre > values[i].to + slack) {
                    const QRegularExpression space(QStringLiteral("\\s+"));
                    Fail(w,
                         QStringLiteral("heading \"%1\" not over its value \"%2\" in %3")
                             .arg(headLine.split(space, Qt::SkipEmptyParts).value(int(i)),
                                  valueLine.split(space, Qt::SkipEmptyParts).value(int(i)), Describe(below)),
                         values[i].from, centre);
                    // One heading out of place usually moves those after it too, so only the first
                    // is reported.
                    return;
                }
            }
        }
    }

    // ---- accessibility ----

    void CheckAccessible(QWidget* w) {
        // Edits inside spin boxes and drop-down lists are left out because the box around them is
        // tested itself. Read-only text views take no input and are not asked for a name here.
        const bool input = (qobject_cast<QLineEdit*>(w) && !qobject_cast<QAbstractSpinBox*>(w->parentWidget()) &&
                            !qobject_cast<QComboBox*>(w->parentWidget())) ||
                           qobject_cast<QAbstractSpinBox*>(w) || qobject_cast<QComboBox*>(w) ||
                           (qobject_cast<QPlainTextEdit*>(w) && !static_cast<QPlainTextEdit*>(w)->isReadOnly()) ||
                           (qobject_cast<QTextEdit*>(w) && !static_cast<QTextEdit*>(w)->isReadOnly());
        if (input) {
            QAccessibleInterface* face = QAccessible::queryAccessibleInterface(w);
            if (face && !face->text(QAccessible::Name).isEmpty()) return;
            Fail(w, QStringLiteral("input without an accessible name (no label as buddy, no name)"));
            return;
        }
        if (!IsCustomWidget(w)) return;
        // A custom widget with children is taken for a mere container. Scroll areas are exempt
        // from this test, since they have a viewport as a child even when they paint everything
        // themselves.
        if (!qobject_cast<QAbstractScrollArea*>(w) && !w->findChildren<QWidget*>().isEmpty()) return;
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(w);
        // A separator or a grip shows no data, so a name is enough for it; a value or description
        // is not asked for.
        if (face && (face->role() == QAccessible::Separator || face->role() == QAccessible::Grip)) {
            if (face->text(QAccessible::Name).isEmpty())
                Fail(w, QStringLiteral("separator without an accessible name"));
            return;
        }
        // A widget without an accessible interface gives two empty strings and so fails below.
        // Either a description or a value is enough for what the view shows.
        const QString accessibleName = face ? face->text(QAccessible::Name) : QString();
        const QString shown = face ? face->text(QAccessible::Description) + face->text(QAccessible::Value) : QString();
        if (accessibleName.isEmpty() || shown.isEmpty())
            Fail(w, QStringLiteral("view does not expose its name and what it shows to accessibility"));
    }

    // ---- texts a view paints itself: inside the view, whole under their clip, apart ----

    void CheckPaintedTexts(QWidget* w) {
        if (!IsCustomWidget(w)) return;
        QWidget* canvas = w;
        // A scroll area paints on its viewport, so the area itself would give no texts.
        if (auto* area = qobject_cast<QAbstractScrollArea*>(w)) canvas = area->viewport();
        if (canvas->width() <= 0 || canvas->height() <= 0) return;
        TextDevice device(*canvas);
        // Empty flags leave out child widgets and the window background, so what is recorded is
        // the canvas's own painting. Children get a call of their own where they are custom views.
        canvas->render(&device, QPoint(), QRegion(), QWidget::RenderFlags());
        const std::vector<TextRecorder::Text>& texts = device.engine.texts;
        const QRectF bounds(canvas->rect());
        if (qEnvironmentVariableIsSet("CORVAN_LAYOUT_TRACE"))
            for (const auto& t : texts)
                qInfo("%s: \"%s\" at %g..%g clip %g..%g", qPrintable(Describe(w)), qPrintable(t.text), t.rect.left(),
                      t.rect.right(), t.clip.left(), t.clip.right());
        constexpr double slack = 1.5;  // rounding of glyph advances
        for (const auto& t : texts) {
            QRectF room = bounds;
            // The clip narrows the room further, so a text inside the view still counts as cut
            // when its own cell is too small.
            if (!t.clip.isNull()) room = room.intersected(t.clip);
            if (t.rect.left() < room.left() - slack || t.rect.right() > room.right() + slack) {
                // Clamped at 0, because a text wholly outside would give a negative width.
                const int shown = static_cast<int>(
                    std::max(0.0, std::min(t.rect.right(), room.right()) - std::max(t.rect.left(), room.left())));
                Fail(w, QStringLiteral("painted text \"%1\" cut").arg(Shown(t.text)),
                     static_cast<int>(std::ceil(t.rect.width())), shown);
                return;
            }
        }
        // A child of the view (its scroll bar) covers what the view paints under it.
        for (QObject* o : canvas->children()) {
            auto* child = qobject_cast<QWidget*>(o);
            if (!child || !child->isVisible()) continue;
            for (const auto& t : texts) {
                const QRectF under = t.rect.intersected(QRectF(child->geometry()));
                // Boxes of neighbouring lines may share a few pixels of empty ascent or descent,
                // so more than a third of the text's height must be covered: of 15, an overlap of
                // 5 passes and 6 fails.
                if (under.width() > slack && under.height() > t.rect.height() / 3) {
                    Fail(w, QStringLiteral("painted text \"%1\" under %2").arg(Shown(t.text), Describe(child)),
                         static_cast<int>(std::ceil(t.rect.right())), child->x());
                    return;
                }
            }
        }
        // Each pair is looked at once, with the limits for width and height used above.
        for (std::size_t i = 0; i < texts.size(); ++i)
            for (std::size_t j = i + 1; j < texts.size(); ++j) {
                if (texts[i].text == texts[j].text) continue;  // embossed: the same text twice, a pixel apart
                const QRectF both = texts[i].rect.intersected(texts[j].rect);
                if (both.width() > slack && both.height() > texts[i].rect.height() / 3) {
                    Fail(w,
                         QStringLiteral("painted texts \"%1\" and \"%2\" overlap")
                             .arg(Shown(texts[i].text), Shown(texts[j].text)),
                         static_cast<int>(std::ceil(both.width())), 0);
                    return;
                }
            }
    }

    // ---- column titles over fixed-pitch values: each over its column, where the values paint ----

    void CheckColumnHeads(ColumnHeads* heads) {
        QWidget* values = heads->Values();
        QWidget* canvas = values;
        // As in CheckPaintedTexts, the values are painted on the viewport when the view scrolls.
        if (auto* area = qobject_cast<QAbstractScrollArea*>(values)) canvas = area->viewport();
        if (!values->isVisible() || canvas->width() <= 0 || canvas->height() <= 0) return;
        TextDevice device(*canvas);
        canvas->render(&device, QPoint(), QRegion(), QWidget::RenderFlags());
        if (device.engine.texts.empty()) return;  // nothing shown yet to stand over
        // The leftmost painted text marks character 0 of the columns. Taking it from the painting
        // follows the view's own margin, which is not known here.
        qreal textLeft = device.engine.texts.front().rect.left();
        for (const auto& t : device.engine.texts) textLeft = std::min(textLeft, t.rect.left());
        const qreal left = canvas->mapTo(&window, QPoint(0, 0)).x() + textLeft;
        // Column places are given in characters, and in a fixed-pitch font one digit gives the
        // width of all of them.
        const qreal pitch = QFontMetricsF(values->font()).horizontalAdvance(QLatin1Char('0'));
        for (int i = 0; i < heads->Columns().size(); ++i) {
            const ColumnHeads::Column& c = heads->Columns()[i];
            const QLabel* title = heads->Title(i);
            // For a left edge of 20 and a pitch of 8, a column that starts at 3 and is 4 wide
            // spans 20 + 24 = 44 to 20 + 56 = 76, and the middle of its title must lie there.
            const qreal from = left + c.start * pitch, to = left + (c.start + c.width) * pitch;
            const QRect g(title->mapTo(&window, QPoint(0, 0)), title->size());
            const qreal centre = g.left() + g.width() / 2.0;
            if (centre < from || centre > to)
                Fail(title,
                     QStringLiteral("column title not over its values (%1..%2 px)")
                         .arg(static_cast<int>(from))
                         .arg(static_cast<int>(to)),
                     static_cast<int>(from), static_cast<int>(centre));
        }
    }

    // ---- placement: overlaps, touching texts, controls cut by their parent ----

    static bool LaysOutItsOwnParts(const QWidget* w) {
        // These place their inner parts themselves, often one over another, so overlaps inside
        // them are no mistake of the window's layout.
        return qobject_cast<const QAbstractSpinBox*>(w) || qobject_cast<const QComboBox*>(w) ||
               qobject_cast<const QTabBar*>(w) || qobject_cast<const QAbstractScrollArea*>(w);
    }

    // Where a label's text stands inside it, horizontally.
    static std::pair<int, int> TextSpan(const QWidget* w) {
        const QRect g = w->geometry();
        auto* label = qobject_cast<const QLabel*>(w);
        // Where the place of the text is not known, the whole widget counts as text. The result is
        // in the parent's coordinates, with both ends included.
        if (!label || label->wordWrap() || label->text().isEmpty()) return {g.left(), g.right()};
        const int width =
            std::min(LongestLine(QFontMetrics(label->font()), WithoutAccelerator(label->text())), g.width());
        // Turns leading and trailing into left and right, so that a label laid out right to left
        // is measured on the side it is drawn.
        const Qt::Alignment a = QStyle::visualAlignment(label->layoutDirection(), label->alignment());
        const int inset = label->contentsRect().left() + label->margin();
        // A right edge of 99 with an inset of 2 and a text of 30 gives 68 to 97, which is 30
        // pixels with both ends counted.
        if (a & Qt::AlignRight) return {g.right() - inset - width + 1, g.right() - inset};
        if (a & Qt::AlignHCenter) return {g.left() + (g.width() - width) / 2, g.left() + (g.width() + width) / 2 - 1};
        return {g.left() + inset, g.left() + inset + width - 1};
    }

    void CheckPlacement(QWidget* parent) {
        if (LaysOutItsOwnParts(parent)) return;
        // The parts of a scrolled viewport may lie outside it, as the user can bring them into
        // view. They are excused from the test for being cut but still compared for overlaps.
        const bool scrolled = parent->parentWidget() && qobject_cast<QAbstractScrollArea*>(parent->parentWidget()) &&
                              static_cast<QAbstractScrollArea*>(parent->parentWidget())->viewport() == parent;
        std::vector<QWidget*> children;
        for (QObject* o : parent->children())
            if (auto* w = qobject_cast<QWidget*>(o); w && Counts(w)) children.push_back(w);
        for (QWidget* child : children) {
            if (scrolled) break;
            const QRect g = child->geometry();
            if (!parent->rect().contains(g))
                Fail(child, QStringLiteral("cut by %1").arg(Describe(parent)), g.right() + 1, parent->width());
        }
        for (std::size_t i = 0; i < children.size(); ++i)
            for (std::size_t j = i + 1; j < children.size(); ++j) {
                const QRect a = children[i]->geometry();
                const QRect b = children[j]->geometry();
                if (a.intersects(b)) {
                    const QRect both = a.intersected(b);
                    Fail(children[i], QStringLiteral("overlaps %1").arg(Describe(children[j])), both.width(), 0);
                    // An overlapping pair is not tested for touching as well, which would report
                    // the same fault twice.
                    continue;
                }
                CheckTouching(children[i], children[j]);
            }
    }

    void CheckTouching(QWidget* a, QWidget* b) {
        const bool textA = qobject_cast<QLabel*>(a) || qobject_cast<QAbstractButton*>(a);
        const bool textB = qobject_cast<QLabel*>(b) || qobject_cast<QAbstractButton*>(b);
        // Only labels and buttons with a text can read as one; a label beside an edit field is set
        // off by the field's frame.
        if (!textA || !textB || TextOf(a).isEmpty() || TextOf(b).isEmpty()) return;
        const QRect ga = a->geometry();
        const QRect gb = b->geometry();
        // Two widgets on different rows share no line of sight, however close their sides are.
        if (ga.bottom() < gb.top() || gb.bottom() < ga.top()) return;  // not side by side
        QWidget* left = ga.left() <= gb.left() ? a : b;
        QWidget* right = left == a ? b : a;
        // Both ends are inclusive, hence the - 1: a text ending at 97 and one starting at 100 are
        // 100 - 97 - 1 = 2 apart, which just passes.
        const int gap = TextSpan(right).first - TextSpan(left).second - 1;
        if (gap < LeastTextGap) Fail(left, QStringLiteral("text touches %1").arg(Describe(right)), LeastTextGap, gap);
    }

    // ---- accelerators ----

    void CheckAccelerators() {
        std::map<QChar, QWidget*> seen;
        for (QWidget* w : widgets) {
            QStringList texts;
            if (auto* button = qobject_cast<QAbstractButton*>(w)) {
                // A tab bar's own buttons, such as its scroll arrows, are not choices of the
                // window.
                if (qobject_cast<QTabBar*>(w->parentWidget())) continue;
                texts << button->text();
            } else if (auto* label = qobject_cast<QLabel*>(w)) {
                // A label's letter does something only when a buddy takes the focus, so other
                // labels cannot clash.
                if (label->buddy()) texts << label->text();
            } else if (auto* group = qobject_cast<QGroupBox*>(w)) {
                texts << group->title();
            } else if (auto* tabs = qobject_cast<QTabBar*>(w)) {
                for (int i = 0; i < tabs->count(); ++i)
                    if (tabs->isTabVisible(i)) texts << tabs->tabText(i);
            }
            if (!w->isEnabled()) continue;  // a greyed control's letter does nothing
            for (const QString& text : texts) {
                const QChar key = Accelerator(text);
                if (key.isNull()) continue;
                // emplace leaves the first owner of a letter in place, so a third control with the
                // same letter is also reported against the first.
                const auto [at, fresh] = seen.emplace(key, w);
                if (!fresh)
                    Fail(w, QStringLiteral("accelerator &%1 also on %2").arg(key.toUpper()).arg(Describe(at->second)));
            }
        }
    }

    void CheckMenu(const QString& where, const QList<QAction*>& actions) {
        // A fresh map for every menu: letters have to differ only within one open menu, so a
        // submenu may use its parent's letters again.
        std::map<QChar, QString> seen;
        for (QAction* action : actions) {
            // Disabled actions still count, unlike disabled controls in CheckAccelerators; only
            // hidden ones and separators are left out.
            if (action->isSeparator() || !action->isVisible()) continue;
            const QChar key = Accelerator(action->text());
            if (!key.isNull()) {
                const auto [at, fresh] = seen.emplace(key, action->text());
                if (!fresh)
                    failures.push_back({name, where,
                                        QStringLiteral("accelerator &%1 of \"%2\" also on \"%3\"")
                                            .arg(key.toUpper())
                                            .arg(action->text(), at->second)});
            }
            // The path grows with each level, so a failure reads like "menu bar > &File" and leads
            // to the right submenu.
            if (QMenu* sub = action->menu()) CheckMenu(where + QStringLiteral(" > ") + action->text(), sub->actions());
        }
    }

    void CheckMenus() {
        // menuWidget() is asked first because menuBar() would create an empty bar in a window that
        // has none.
        if (auto* main = qobject_cast<QMainWindow*>(&window); main && main->menuWidget())
            if (auto* bar = qobject_cast<QMenuBar*>(main->menuWidget()))
                CheckMenu(QStringLiteral("menu bar"), bar->actions());
    }

    QWidget& window;
    QString name;
    // The widgets that passed Counts when the run began; the checks do not show or hide anything,
    // so the list stays valid throughout.
    std::vector<QWidget*> widgets;
    std::vector<LayoutFailure> failures;
};

}  // namespace

QString LayoutFailure::Describe() const {
    QString d = window + QStringLiteral(": ") + widget + QStringLiteral(": ") + problem;
    // Left out when both are 0, for problems that have no measure in pixels. A need of 0 with
    // another width had is still printed.
    if (need || have) d += QStringLiteral(" (needs %1 px, has %2 px)").arg(need).arg(have);
    return d;
}

std::vector<LayoutFailure> CheckWindowLayout(QWidget& window, const QString& name) {
    std::vector<LayoutFailure> failures = Checker(window, name).Run();
    // Qt opens a window no larger than two thirds of its screen, so on a small or high-DPI
    // screen (144 DPI gives 1280 pixels 853) a window opens at its least size; the operator
    // may drag it there too. Its layout's minimum must hold its parts.
    const QSize least = window.minimumSize().expandedTo(window.minimumSizeHint()).boundedTo(window.maximumSize());
    // `least` takes the larger of the set minimum and the layout's hint in each direction: 200 x 0
    // and 180 x 120 give 200 x 120. The present size is kept so that it can be put back below.
    const QSize was = window.size();
    // Without a layout nothing holds the parts at a smaller size, and a window already at its
    // least size has just been checked.
    if (!window.layout() || least.isEmpty() || least == was) return failures;
    window.resize(least);
    // Only layout requests are delivered, so the new size reaches nested layouts without other
    // queued work changing the window between the two runs.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    window.layout()->activate();
    for (LayoutFailure& f : Checker(window, name + QStringLiteral(", at its least size")).RunAtLeastSize())
        failures.push_back(std::move(f));
    // The caller may go on to check another state of the same window, which has to start from the
    // size it had.
    window.resize(was);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    window.layout()->activate();
    return failures;
}

void WindowCheck::Check(QWidget& window, const QString& state) {
    window.show();
    // Layout requests go first, so that the other posted events meet a window already laid out.
    // Showing the window comes before both, as a hidden one has no visible parts to count.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QCoreApplication::sendPostedEvents();
    CheckShowing(window, state);
    window.hide();
}

// For a window that is on the screen already; Check shows and hides it around this call. The font
// and the entry's name must have been set before, as they make up the name in the report, such as
// "Setup (empty) at the normal font".
void WindowCheck::CheckShowing(QWidget& window, const QString& state) {
    if (window.layout()) window.layout()->activate();
    QString name = entry_;
    if (!state.isEmpty()) name += QStringLiteral(" (") + state + QLatin1Char(')');
    name += QStringLiteral(" at ") + font_;
    // Counted whether or not anything fails: RunLayoutCheck takes an entry that leaves this at 0
    // for a failure.
    ++windows_;
    for (LayoutFailure& f : CheckWindowLayout(window, name)) failures_.push_back(std::move(f));
}

void CheckMessageBox(WindowCheck& check, const MessageRequest& request) {
    const std::unique_ptr<QMessageBox> box = MakeMessageBox(request);
    check.Check(*box, QStringLiteral("\"%1\"").arg(Shown(request.text)));
}

void CheckFileDialog(WindowCheck& check, const FileRequest& request, bool save) {
    const std::unique_ptr<QFileDialog> dialog = MakeFileDialog(request, save);
    dialog->show();
    auto* tree = dialog->findChild<QTreeView*>(QStringLiteral("treeView"));
    const auto listed = [&] {
        // Without the tree this stays false, so the wait below runs its full time and fails the
        // test instead of checking an empty dialog.
        const QAbstractItemModel* model = tree ? tree->model() : nullptr;
        if (!model || model->rowCount(tree->rootIndex()) == 0) return false;
        for (int row = 0; row < model->rowCount(tree->rootIndex()); ++row)
            for (int column = 1; column < model->columnCount(tree->rootIndex()); ++column)
                if (model->data(model->index(row, column, tree->rootIndex())).toString().isEmpty()) return false;
        return true;
    };
    // The entries and their details come from the file system's own thread.
    if (!QTest::qWaitFor(listed, 10000)) ADD_FAILURE() << "the file dialog did not list its folder's entries";
    // The dialog's fitting is queued behind the entries: let it settle (the same size for a
    // fifth of a second).
    for (int still = 0; still < 4;) {
        // Four equal readings 50 ms apart make up the fifth of a second. Any change sets the count
        // back to 0, so the readings have to follow one another.
        const QSize before = dialog->size();
        QTest::qWait(50);
        still = dialog->size() == before ? still + 1 : 0;
    }
    // The dialog is showing and settled, so Check, which would show it again, is passed over.
    check.CheckShowing(*dialog, save ? QStringLiteral("save") : QStringLiteral("open"));
    dialog->hide();
}

void CheckMessageBoxKinds(WindowCheck& check, const QString& caption, const QString& text) {
    static const unsigned kinds[] = {MessageKind::Ok | MessageKind::IconInformation,
                                     MessageKind::OkCancel | MessageKind::IconWarning,
                                     MessageKind::AbortRetryIgnore | MessageKind::IconQuestion,
                                     MessageKind::YesNo | MessageKind::IconQuestion,
                                     MessageKind::YesNoCancel | MessageKind::IconQuestion,
                                     MessageKind::RetryCancel | MessageKind::IconWarning,
                                     MessageKind::IconError,
                                     MessageKind::IconWarning,
                                     MessageKind::Ok};
    for (unsigned kind : kinds) {
        const std::unique_ptr<QMessageBox> box = MakeMessageBox({nullptr, caption, text, kind, {}});
        // The state names the buttons and the icon, as the caption and the text are the same for
        // each box and could not tell them apart in the report.
        check.Check(*box, QStringLiteral("%1, %2").arg(ToString(ButtonsOfStyle(kind)), ToString(IconOfStyle(kind))));
    }
}

// Returns the catalogue so that calls can be chained. Entries are run in the order they were
// added, and RunLayoutCheck looks their names up among those known to fail.
WindowCatalogue& WindowCatalogue::Add(const QString& name, Open open) {
    entries_.push_back({name, std::move(open)});
    return *this;
}

struct LayoutRunner {
    static void RunEntry(const WindowCatalogue::Entry& entry, const QString& font, WindowCheck& check) {
        // Both are set before the entry opens its windows, because CheckShowing builds the
        // reported names from them.
        check.entry_ = entry.name;
        check.font_ = font;
        entry.open(check);
    }
};

int ScreenDpi() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    // Takes 96 as the plain resolution: a ratio of 1.5 gives 144. Without a screen it is 96 as
    // well, and the report then names no resolution.
    return screen ? static_cast<int>(std::lround(96 * screen->devicePixelRatio())) : 96;
}

LayoutReport RunLayoutCheck(const WindowCatalogue& catalogue, const std::set<QString>& knownToFail, std::ostream& out,
                            LayoutPasses passes) {
    LayoutReport report;
    const QFont normal = QApplication::font();
    QFont large = normal;
    // A font set in pixels reports a point size of -1 and has to be enlarged by its pixel size: 9
    // points become 13.5, and 13 pixels become 19 in whole numbers.
    if (normal.pointSizeF() > 0)
        large.setPointSizeF(normal.pointSizeF() * 1.5);
    else
        large.setPixelSize(normal.pixelSize() * 3 / 2);
    // Names of entries rather than single failures, gathered over both passes, so an entry that
    // fails twice is listed once.
    std::set<QString> failed;
    std::vector<std::pair<bool, LayoutFailure>> all;  // known to fail, the failure
    const QString screen = ScreenDpi() == 96 ? QString() : QStringLiteral(" on a %1-DPI screen").arg(ScreenDpi());
    for (int pass = 0; pass < (passes == LayoutPasses::BothFonts ? 2 : 1); ++pass) {
        // Set before the entries run, since they build their windows with the application's font
        // of that moment.
        QApplication::setFont(pass == 0 ? normal : large);
        const QString fontName =
            (pass == 0 ? QStringLiteral("the normal font") : QStringLiteral("1.5 times the font")) + screen;
        for (const auto& entry : catalogue.Entries()) {
            const bool known = knownToFail.count(entry.name) > 0;
            // New for each entry and pass, so that its count and failures belong to this entry
            // alone.
            WindowCheck check;
            QElapsedTimer clock;
            clock.start();
            LayoutRunner::RunEntry(entry, fontName, check);
            if (qEnvironmentVariableIsSet("CORVAN_LAYOUT_TRACE"))
                out << entry.name.toStdString() << " at " << fontName.toStdString() << ": " << check.Windows()
                    << " windows, " << clock.elapsed() << " ms\n";
            // The second pass opens the same entries again, so only the first adds to the number
            // of windows.
            if (pass == 0) report.windows += check.Windows();
            std::vector<LayoutFailure> found = check.Failures();
            // An entry that opens nothing would otherwise pass without having tested anything.
            if (check.Windows() == 0)
                found.push_back({entry.name + QStringLiteral(" at ") + fontName, QStringLiteral("window"),
                                 QStringLiteral("the entry checked no window")});
            if (!found.empty()) failed.insert(entry.name);
            for (LayoutFailure& f : found) {
                // Known failures are printed at the end but kept out of report.failures. The copy
                // is made here, before the next line moves the record away.
                if (!known) report.failures.push_back(f);
                all.emplace_back(known, std::move(f));
            }
        }
    }
    // Put back for whatever runs next in the same application; the large font would otherwise stay
    // after the second pass.
    QApplication::setFont(normal);
    // A known name counts as mended when it failed in none of the passes that ran. That includes a
    // name which no entry of the catalogue has.
    for (const QString& known : knownToFail)
        if (!failed.count(known)) report.mended.push_back(known);
    // Holds known and new failures alike, in sorted order because it comes from a set.
    report.faulty.assign(failed.begin(), failed.end());
    out << report.windows << " windows\n";
    for (const auto& [known, f] : all) out << (known ? "known: " : "FAIL: ") << f.Describe().toStdString() << '\n';
    return report;
}
