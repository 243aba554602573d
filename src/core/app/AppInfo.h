#pragma once

#include <QString>

// The application title: it names the settings key and heads every caption.
inline const QString kApplicationTitle = QStringLiteral("Velunor Lite 1.3");
