#pragma once

#include <QByteArray>
#include <QString>

// The Windows-1251 code page (Cyrillic) used by the files and passwords of the Windows
// generation of the program. A character the code page does not hold becomes '?'.
QByteArray ToCp1251(const QString& text);
QString FromCp1251(const QByteArray& bytes);
