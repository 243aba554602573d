#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// The Windows-1251 code page (Cyrillic) of the files and passwords of the Windows generation
// of the program, through Qt's converter (ICU on this platform; IsAvailable says whether the
// Qt build has it).
namespace Windows1251 {

bool IsAvailable();

// Every byte has a character (0x98 reads as U+0098).
QString Decode(const QByteArray& bytes);

// Nothing when the text holds a character the code page does not have, a lone surrogate
// included: the caller says so or picks its own replacement, never a silent '?'.
std::optional<QByteArray> Encode(const QString& text);

}  // namespace Windows1251
