// The printed rendering of a sheet record: which rows go on which page, and the drawing.
#pragma once

#include <QFont>
#include <QString>

#include <ctime>
#include <functional>
#include <vector>

#include "vetra/sheetimage/SheetViewState.h"

class QPaintDevice;
class QPainter;
class QSize;
class QPagedPaintDevice;

struct SheetPrintPage {
    int number;  // from 1 across the document
    int side;
    int firstRow;     // 0-based TM row
    int rows;         // 0: the side has no TMs
    bool tornTop;     // continues a side from the page before
    bool tornBottom;  // the side continues on the next page
};

// Rows per page = (VR − 5 × label line height) / level line height − 3, at least 1.
int SheetPrintRowsPerPage(int printableHeight, int labelLineHeight, int levelLineHeight);

// The pages of a document: each printed side starts on a new page.
std::vector<SheetPrintPage> PlanSheetImagePages(const SheetViewState& state, int rowsPerPage);

// "Courier New" where installed, else a metric-compatible free face, so the columns line up.
QString SheetPrintFontFamily();
// A font of that family whose line is height units and whose average character is width units
// on the device.
QFont SheetPrintFont(int height, int width, QPaintDevice* device);

// The whole document on the device; title is the program title, when the time in the header.
void RenderSheetImagePages(QPagedPaintDevice& device, const SheetViewState& state, const QString& title,
                           const std::tm& when);

// The same onto any painter: printable is the page's printable size in device units and
// newPage is called between pages. Fonts are measured on the painter's device.
void PaintSheetImagePages(QPainter& painter, QSize printable, const std::function<void()>& newPage,
                          const SheetViewState& state, const QString& title, const std::tm& when);
