#pragma once

// Helpers shared by the benchmark programs: timing, medians, the generated households and
// the Markdown table of the results.
#include <QElapsedTimer>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>
#include <map>
#include <memory>
#include <vector>

class TVariables;

namespace Bench {

double Ms(const QElapsedTimer& t);

// The median time of several runs of work; before runs untimed ahead of each.
double Median(int runs, const std::function<void()>& work, const std::function<void()>& before = {});

// "12.3 ms" below 100 ms, "123 ms" above.
QString Format(double ms);

// The value after --name on the command line, or fallback.
QString Option(const QStringList& args, const QString& name, const QString& fallback);

// The households a benchmark works on: --operations (default 100000,1000000), --dir (kept
// generated files, default <temp>/velunor-bench, made if missing) and --seed (default 1).
struct Households {
    std::vector<qint64> sizes;
    QString dir;
    quint64 seed = 1;
    static Households FromArguments(const QStringList& args);
};

// Settings of the program in a temporary folder, read and never written.
class ScratchSettings {
public:
    ScratchSettings();
    ~ScratchSettings();
    TVariables& Variables() { return *m_variables; }

private:
    QTemporaryDir m_dir;
    std::unique_ptr<TVariables> m_variables;
};

// A household of n operations made by the demo generator (as `velunor-cli generate` does),
// kept in dir and reused by later runs. Returns the file; generatedMs is set when it had to
// be made now, otherwise left as it is.
QString Household(TVariables& vars, const QString& dir, qint64 n, quint64 seed,
                  double* generatedMs = nullptr);

// A fresh working copy of the kept household (its journal files removed first).
QString WorkingCopy(const QString& kept, const QString& work);
void RemoveDatabase(const QString& file);

// Measures by row, one column per household size.
struct Results {
    std::vector<QString> order;
    std::map<QString, std::map<qint64, QString>> cells;
    void add(const QString& what, qint64 size, const QString& value);
    // Prints the table in Markdown to standard output.
    void print(const std::vector<qint64>& sizes) const;
};

}  // namespace Bench
