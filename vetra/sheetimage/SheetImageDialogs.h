// The "Display Sheet Image" and "Print Sheet Image" dialogs as thin views over the rules below.
// The scanner and the printing are handed in; message boxes, file and print dialogs go through
// the operator-interaction service.
#pragma once

#include <QDialog>
#include <QString>

#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "vetra/sheetimage/SheetViewState.h"
#include "winkit/core/AtomicFile.h"

class ImageView;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPrinter;
class QPushButton;
class QRadioButton;

// Range lists keep low ≤ high: a new low pulls high up, a new high pulls low down.
struct SheetRange {
    int low, high;
    bool operator==(const SheetRange&) const = default;
};
SheetRange ChooseRangeLow(SheetRange range, int low);
SheetRange ChooseRangeHigh(SheetRange range, int high);

// "Title - Suffix", or the title alone.
QString SheetDialogTitle(const QString& title, const QString& suffix);

enum class PrintSides { Front, Back, Both };
PrintSides InitialPrintSides(const SheetViewState& state);
bool PrintSidesSelectable(const SheetViewState& state);
void ApplyPrintSides(SheetViewState& state, PrintSides sides);

// Where the print dialog sends its output; kept for the program's run (on the procedure context).
struct SheetPrintDestination {
    bool toFile = false;
    QString path;
};

enum class SheetTextFileResult { Written, CantCreate, CantWrite };
// Creates (or replaces) the file with the text through `file`: beside the old file and renamed
// over it, so a full disk or a failed write leaves an existing file as it was.
SheetTextFileResult WriteSheetImageTextFile(const std::string& path, const std::string& text, AtomicFileWriter& file);

class SheetImageDialog : public QDialog {
    Q_OBJECT
public:
    using ScanAction = std::function<void(QWidget* owner, SheetRecord& record)>;
    using PrintAction = std::function<void(QWidget* owner, const QString& titleSuffix, const SheetViewState& state)>;

    // scan empty: no scanner, "&Scan" disabled. state.record must be set.
    SheetImageDialog(QWidget* owner, const QString& titleSuffix, SheetViewState& state, ScanAction scan,
                     PrintAction print);
    ~SheetImageDialog() override;

    ImageView* View() const { return view; }
    QComboBox* LowList() const { return low; }
    QComboBox* HighList() const { return high; }
    QPushButton* ScanButton() const { return scanButton; }
    QPushButton* SideButton() const { return sideButton; }
    QCheckBox* TMValueBox() const { return tmValue; }
    QCheckBox* GrayscaleBox() const { return grayscale; }
    QLineEdit* ThicknessField() const { return thickness; }
    QSize InitialSize() const { return initialSize; }

    void Scan();
    void SwitchSide();
    void Print();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void LowChosen(int index);
    void HighChosen(int index);
    void ShowThickness();

    SheetViewState& state;
    QString suffix;
    ScanAction scan;
    PrintAction print;
    ImageView* view;
    QLineEdit* thickness;
    QPushButton* scanButton;
    QPushButton* sideButton;
    QComboBox* low;
    QComboBox* high;
    QCheckBox* tmValue;
    QCheckBox* grayscale;
    QPushButton* printButton;
    QPushButton* closeButton;
    QSize initialSize;
    bool placed = false;
};

class PrintSheetImageDialog : public QDialog {
    Q_OBJECT
public:
    // Starts on the remembered destination and remembers the one OK takes. Its questions, messages,
    // file and print dialogs go through the operator-interaction service.
    PrintSheetImageDialog(QWidget* owner, const QString& titleSuffix, const SheetViewState& state,
                          SheetPrintDestination& remembered);

    QRadioButton* PrinterButton() const { return printerButton; }
    QRadioButton* FileButton() const { return fileButton; }
    QLineEdit* PathField() const { return path; }
    QPushButton* BrowseButton() const { return browse; }
    QRadioButton* SideButton(PrintSides sides) const;
    QComboBox* FromList() const { return from; }
    QComboBox* ToList() const { return to; }
    QCheckBox* TMValueBox() const { return tmValue; }
    // The state as OK last prepared it (sides, TM value and range applied).
    const SheetViewState& Output() const { return copy; }

    void accept() override;

private:
    void DestinationChanged();
    void Browse();

    SheetViewState copy;
    SheetPrintDestination& remembered;
    QRadioButton* printerButton;
    QRadioButton* fileButton;
    QLineEdit* path;
    QPushButton* browse;
    QRadioButton* front;
    QRadioButton* back;
    QRadioButton* both;
    QComboBox* from;
    QComboBox* to;
    QCheckBox* tmValue;
};
