// "Edit Controller Registers/Memory": the 256 registers or the 64 KiB memory of one controller as
// a hexadecimal dump; every byte the operator types is written to the controller at once.
#pragma once

#include <QDialog>

#include <memory>

#include "utilities/editor/ControllerByteCache.h"
#include "winkit/ui/DataEdit.h"

class QAbstractButton;
class QPushButton;
class QTimer;
struct UtilityContext;

inline constexpr const char* EditControllerTitle = "Edit Controller Registers/Memory";
inline constexpr int EditorErrorCheckMs = 1000;

// Where the editor was left: kept for the whole run of the program, so it reopens there.
struct EditorKeep {
    int controller = 0;  // bed
    int space = ControllerByteCache::Registers;
    DataEditView views[2] = {{0, 0, 0xFF}, {0, 0, 0xFFFF}};  // registers, memory
};
EditorKeep& KeptEditorState();

class EditControllerDialog : public QDialog, public DataEditOwner {
    Q_OBJECT
public:
    EditControllerDialog(QWidget* owner, ControllerByteCache::LinkFor links, EditorKeep& keep, bool printerInstalled);
    ~EditControllerDialog() override;

    DataEdit& Editor() { return *editor; }
    ControllerByteCache& Cache() { return *cache; }

    // ---- DataEditOwner ----
    std::uint8_t FetchByte(unsigned address) override;
    void ByteTyped(unsigned address, std::uint8_t value) override;

protected:
    void done(int result) override;

private:
    void ControllerChosen(int controller);
    void SpaceChosen(int space);
    void Refresh();
    void Redraw();
    void CheckError();

    EditorKeep& keep;
    std::unique_ptr<ControllerByteCache> cache;
    DataEdit* editor = nullptr;
    QAbstractButton* controllerButtons[4] = {};
    QAbstractButton* spaceButtons[2] = {};
    QTimer* errorTimer = nullptr;
};

// The operation of the "H&elper" menu; true when the dialog ran.
bool EditController(UtilityContext& context, int argument, bool fromCommandLine);
