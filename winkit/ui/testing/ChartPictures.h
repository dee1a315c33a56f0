#pragma once
// Chart tests keep their pictures for a reviewer: with CORVAN_PICTURE_DIR naming a folder, each
// rendered chart is saved there as NAME.png (nothing is written otherwise).
#include <QDir>
#include <QImage>
#include <QString>

#include <cstdlib>

inline void KeepChartPicture(const QImage& image, const QString& name) {
    const char* folder = std::getenv("CORVAN_PICTURE_DIR");
    if (!folder || !*folder) return;
    QDir().mkpath(QString::fromLocal8Bit(folder));
    image.save(QDir(QString::fromLocal8Bit(folder)).filePath(name + QStringLiteral(".png")));
}
