#pragma once

#include <QString>

// The program's version from the build, as the four numbers major.minor.release.build
// ("1.3.0.0"); missing numbers are 0, and a version that cannot be read gives "0.0.0.0".
QString ProgramVersion();
QString FourPartVersion(const QString& version);

// An address with the marker ${VERSION} replaced by the version (the update page tells the
// server which version asks).
QString ExpandVersionMarker(const QString& address, const QString& version);
