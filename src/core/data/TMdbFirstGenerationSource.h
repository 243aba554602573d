#pragma once

#include "core/data/TFirstGenerationSource.h"

// A first-generation file in Access (Jet) format, read through mdbtools' libmdb. Text comes
// out as Unicode: a Jet 4 file keeps it so, an older file in its code page, which the header
// names.
class TMdbFirstGenerationSource : public TFirstGenerationSource {
public:
    // Throws TImportError when the file cannot be read.
    explicit TMdbFirstGenerationSource(const QString& path);
    ~TMdbFirstGenerationSource() override;
    TMdbFirstGenerationSource(const TMdbFirstGenerationSource&) = delete;
    TMdbFirstGenerationSource& operator=(const TMdbFirstGenerationSource&) = delete;

    QStringList Tables() override;
    QStringList Columns(const QString& table) override;
    QList<TOldRow> ReadTable(const QString& table) override;

    // Whether the file starts as a Jet or ACE database does.
    static bool IsAccessFile(const QString& path);

private:
    QString Spelled(const QString& table);

    void Open();
    void Close();

    void* m_mdb = nullptr;  // the library's MdbHandle
    QString m_path;
};
