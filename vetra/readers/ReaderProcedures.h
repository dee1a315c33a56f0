// The optional reader procedures' menu entry points.
#pragma once

struct VetraContext;

void RunBarCodeReaderTest(VetraContext& context);           // "&Bar Code Reader Test..."
void RunBarCodeReaderQA(VetraContext& context);             // "&Bar Code Reader QA..."
void RunOpticalCharacterReaderTest(VetraContext& context);  // "&Optical Character Reader Test..."
