/*
 * Times pieces of work, makes and keeps the generated databases they run on, and gathers the
 * figures into a table. A caller reads its arguments into Households, takes the TVariables of a
 * ScratchSettings, asks Household for a kept file and measures on a WorkingCopy of it, so the kept
 * file stays as generated. Runs share the kept files through their names, which carry size and
 * seed. Figures go into Results by row and size, and print comes last.
 */
#include "BenchSupport.h"

#include "core/app/ConnectionString.h"
#include "core/app/TVariables.h"
#include "core/data/TDemoDataGenerator.h"
#include "core/data/TdmDataManager.h"
#include "core/db/DbConnection.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QStringList>

#include <algorithm>
#include <cstdio>

namespace Bench {

double Ms(const QElapsedTimer& t) {
    return double(t.nsecsElapsed()) / 1e6;
}

double Median(int runs, const std::function<void()>& work, const std::function<void()>& before) {
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        if (before)
            before();
        QElapsedTimer t;
        t.start();
        work();
        times.push_back(Ms(t));
    }
    // Five runs give index 2, the third smallest; an even count takes the upper of the two middle
    // times without averaging. runs must be at least 1.
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

QString Format(double ms) {
    return ms >= 100 ? QString::number(ms, 'f', 0) + QStringLiteral(" ms")
                     : QString::number(ms, 'f', 1) + QStringLiteral(" ms");
}

// The first --name counts; when it is the last argument there is no value after it and the
// fallback is returned.
QString Option(const QStringList& args, const QString& name, const QString& fallback) {
    const int i = int(args.indexOf(QStringLiteral("--") + name));
    return i >= 0 && i + 1 < args.size() ? args.at(i + 1) : fallback;
}

Households Households::FromArguments(const QStringList& args) {
    Households h;
    for (const QString& s : Option(args, QStringLiteral("operations"), QStringLiteral("100000,1000000"))
                                .split(QLatin1Char(','), Qt::SkipEmptyParts))
        h.sizes.push_back(s.toLongLong());
    h.dir = Option(args, QStringLiteral("dir"), QDir::tempPath() + QStringLiteral("/velunor-bench"));
    h.seed = Option(args, QStringLiteral("seed"), QStringLiteral("1")).toULongLong();
    QDir().mkpath(h.dir);
    return h;
}

ScratchSettings::ScratchSettings() {
    TVariablesPaths paths;
    // m_dir is declared before m_variables, so the folder exists before the settings are made and
    // outlives them.
    paths.userFile = m_dir.filePath(QStringLiteral("user.ini"));
    paths.appPath = TVariablesPaths::AppPathFor(QCoreApplication::applicationDirPath());
    paths.readOnly = true;
    m_variables = std::make_unique<TVariables>(paths);
    m_variables->DiscardRecentList();
}

// Defined here because unique_ptr needs the complete TVariables to delete it, and the header only
// declares the class.
ScratchSettings::~ScratchSettings() = default;

QString Household(TVariables& vars, const QString& dir, qint64 n, quint64 seed, double* generatedMs) {
    const QString kept = QStringLiteral("%1/household-%2-seed%3.vdb").arg(dir).arg(n).arg(seed);
    if (QFile::exists(kept))
        return kept;
    QElapsedTimer t;
    t.start();
    const QString password = vars.DBPassword();
    const QString partial = kept + QStringLiteral(".part");
    // Clears what an interrupted run left under the partial name, journals included.
    RemoveDatabase(partial);
    TdmDataManager maker(vars);
    if (!maker.CreateDatabase(MakeCreateConnectionString(partial, password)))
        return QString();
    DbConnection c;
    TdmDataManager::OpenOwnDatabase(c, partial, password);
    TDemoDataGenerator::Options options;
    options.operations = n;
    options.seed = seed;
    TDemoDataGenerator::Fill(c, options);
    // The rename below moves the main file alone, so the connection is closed first; SQLite folds
    // a write-ahead log into the main file when the last connection closes.
    c.close();
    // Kept only once complete, so an interrupted run does not leave a half-filled file.
    if (!QFile::rename(partial, kept))
        return QString();
    if (generatedMs)
        *generatedMs = Ms(t);
    return kept;
}

void RemoveDatabase(const QString& file) {
    for (const QString& suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")})
        QFile::remove(file + suffix);
}

QString WorkingCopy(const QString& kept, const QString& work) {
    RemoveDatabase(work);
    if (!QFile::copy(kept, work))
        return QString();
    // QFile::copy carries the permissions over, so a write-protected kept file would otherwise
    // give a copy that cannot be written.
    QFile::setPermissions(work, QFile::ReadOwner | QFile::WriteOwner);
    return work;
}

void Results::add(const QString& what, qint64 size, const QString& value) {
    // Tested before cells[what] creates the row; the other way round the name would never reach
    // order. Adding the same row and size again replaces the value.
    if (!cells.count(what))
        order.push_back(what);
    cells[what][size] = value;
}

void Results::print(const std::vector<qint64>& sizes) const {
    QString header = QStringLiteral("| measure |");
    QString rule = QStringLiteral("|---|");
    for (qint64 n : sizes) {
        header += QStringLiteral(" %1 operations |").arg(QLocale(QLocale::English).toString(n));
        rule += QStringLiteral("---|");
    }
    std::printf("%s\n%s\n", header.toUtf8().constData(), rule.toUtf8().constData());
    for (const QString& what : order) {
        QString line = QStringLiteral("| ") + what + QStringLiteral(" |");
        for (qint64 n : sizes) {
            // add writes order and cells together, so the row is found without a check; only the
            // size can be missing, and that prints a dash.
            auto row = cells.find(what);
            auto cell = row->second.find(n);
            line += QLatin1Char(' ') + (cell == row->second.end() ? QStringLiteral("–") : cell->second) +
                    QStringLiteral(" |");
        }
        std::printf("%s\n", line.toUtf8().constData());
    }
}

}  // namespace Bench
