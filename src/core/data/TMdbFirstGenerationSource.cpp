/*
 * Opens an Access file through libmdb and hands out its user tables as rows of text keyed by
 * lower-case column name. The constructor opens the file, and opens it again when the code page
 * found in a Jet 3 header has to be passed to the library. Columns() and ReadTable() first settle
 * the table's name through Spelled(), then look up the catalog entry and hold its definition in a
 * TableDef while they read. The methods share one library handle, and Open() sets the date format
 * and the bind size on it before a column is bound. Failures reach the caller as TImportError.
 */
#include "core/data/TMdbFirstGenerationSource.h"

#include <QDir>
#include <QFile>

#include <mdbtools.h>

#include <cstdlib>
#include <vector>

namespace {

// The room given to one bound column: 1 << 20 = 1048576 bytes. ReadTable() takes this much for
// each column it binds, so a table with 20 of them needs about 20 MB while it is read.
constexpr size_t kBindSize = size_t(1) << 20;

MdbHandle* Handle(void* p) {
    return static_cast<MdbHandle*>(p);
}

QString Shown(const QString& path) {
    return QDir::toNativeSeparators(path);
}

// The catalog entries of the user tables.
std::vector<MdbCatalogEntry*> UserTables(MdbHandle* mdb) {
    std::vector<MdbCatalogEntry*> tables;
    for (unsigned i = 0; i < mdb->num_catalog; ++i) {
        auto* entry = static_cast<MdbCatalogEntry*>(g_ptr_array_index(mdb->catalog, i));
        if (entry->object_type == MDB_TABLE && !mdb_is_system_table(entry))
            tables.push_back(entry);
    }
    return tables;
}

// A table definition with its columns read, released when it goes.
class TableDef {
public:
    // A definition that cannot be read leaves a null pointer here; get() then gives null, and
    // callers must test it before they use the arrow.
    explicit TableDef(MdbCatalogEntry* entry) : m_table(mdb_read_table(entry)) {
        if (m_table)
            mdb_read_columns(m_table);
    }
    ~TableDef() {
        if (m_table)
            mdb_free_tabledef(m_table);
    }
    // A copy would free the same definition a second time.
    TableDef(const TableDef&) = delete;
    TableDef& operator=(const TableDef&) = delete;
    MdbTableDef* operator->() const { return m_table; }
    MdbTableDef* get() const { return m_table; }

private:
    MdbTableDef* m_table;
};

MdbColumn* ColumnAt(MdbTableDef* table, unsigned i) {
    return static_cast<MdbColumn*>(g_ptr_array_index(table->columns, i));
}

}  // namespace

bool TMdbFirstGenerationSource::IsAccessFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // The signature stands in bytes 4 to 18, after four other bytes. A file too short for it gives
    // a shorter slice, which equals neither name, so the answer is false.
    const QByteArray head = file.read(32);
    return head.mid(4, 15) == "Standard Jet DB" || head.mid(4, 15) == "Standard ACE DB";
}

TMdbFirstGenerationSource::TMdbFirstGenerationSource(const QString& path) : m_path(path) {
    Open();
    // A Jet 3 file keeps its text in the code page its header names; the library converts
    // it from the code page it is told when the file is opened.
    MdbHandle* mdb = Handle(m_mdb);
    // The header can be read only once the file is open, so such a file is opened twice. A
    // character set already given in the environment is left in force and the first opening
    // stands.
    if (mdb->f->jet_version == MDB_VER_JET3 && !qEnvironmentVariableIsSet("MDB_JET3_CHARSET")) {
        const int codePage = mdb->f->code_page ? mdb->f->code_page : 1251;
        // Open() overwrites the handle without closing it, so the first one has to go before.
        Close();
        qputenv("MDB_JET3_CHARSET", "CP" + QByteArray::number(codePage));
        Open();
        qunsetenv("MDB_JET3_CHARSET");
    }
}

TMdbFirstGenerationSource::~TMdbFirstGenerationSource() {
    Close();
}

void TMdbFirstGenerationSource::Open() {
    MdbHandle* mdb = mdb_open(QFile::encodeName(m_path).constData(), MDB_NOFLAGS);
    if (!mdb)
        throw TImportError(
            QStringLiteral("Не удалось открыть файл «%1» как базу данных Access. Проверьте, что "
                           "файл существует, доступен для чтения и создан программой Velunor Lite 1.0.")
                .arg(Shown(m_path)));
    // Kept in the member before the catalog is read, so that Close() can release it below: when
    // the constructor throws, the destructor does not run.
    m_mdb = mdb;
    if (!mdb_read_catalog(mdb, MDB_ANY) || UserTables(mdb).empty()) {
        Close();
        throw TImportError(
            QStringLiteral("Не удалось прочитать таблицы файла «%1»: он поврежден или зашифрован "
                           "паролем, который эта программа снять не может. Откройте файл в Access, "
                           "снимите пароль и шифрование и повторите перенос.")
                .arg(Shown(m_path)));
    }
    mdb_set_date_fmt(mdb, "%Y-%m-%d %H:%M:%S");
    // A memo longer than the buffer would be cut short without a word.
    mdb_set_bind_size(mdb, kBindSize);
}

// May be called twice: the pointer is cleared, so the second call does nothing.
void TMdbFirstGenerationSource::Close() {
    if (m_mdb)
        mdb_close(Handle(m_mdb));
    m_mdb = nullptr;
}

QStringList TMdbFirstGenerationSource::Tables() {
    QStringList names;
    for (MdbCatalogEntry* entry : UserTables(Handle(m_mdb)))
        names.append(QString::fromUtf8(entry->object_name));
    return names;
}

// Gives the name as the file spells it, whatever the case asked for, so the loops in Columns() and
// ReadTable() can compare exactly.
QString TMdbFirstGenerationSource::Spelled(const QString& table) {
    for (const QString& name : Tables())
        if (name.compare(table, Qt::CaseInsensitive) == 0)
            return name;
    throw TImportError(
        QStringLiteral("В файле «%1» нет таблицы %2: это не файл Velunor Lite 1.0 или он поврежден.")
            .arg(Shown(m_path), table));
}

QStringList TMdbFirstGenerationSource::Columns(const QString& table) {
    const QString name = Spelled(table);
    for (MdbCatalogEntry* entry : UserTables(Handle(m_mdb))) {
        if (QString::fromUtf8(entry->object_name) != name)
            continue;
        TableDef def(entry);
        // Leaves the loop for the throw at the end, so an unreadable definition is reported and
        // not taken for a table without columns.
        if (!def.get())
            break;
        QStringList columns;
        for (unsigned i = 0; i < def->num_cols; ++i)
            columns.append(QString::fromUtf8(ColumnAt(def.get(), i)->name));
        return columns;
    }
    throw TImportError(
        QStringLiteral("Не удалось прочитать таблицу %1 файла «%2».").arg(name, Shown(m_path)));
}

QList<TOldRow> TMdbFirstGenerationSource::ReadTable(const QString& table) {
    const QString name = Spelled(table);
    MdbHandle* mdb = Handle(m_mdb);
    for (MdbCatalogEntry* entry : UserTables(mdb)) {
        if (QString::fromUtf8(entry->object_name) != name)
            continue;
        TableDef def(entry);
        if (!def.get())
            break;
        const unsigned count = def->num_cols;
        std::vector<QString> names(count);
        std::vector<QByteArray> buffers(count);
        // The library writes through pointers into these two vectors during the fetch, so neither
        // may change its size once binding has begun.
        std::vector<int> lengths(count, 0);
        std::vector<bool> bound(count, false);
        for (unsigned i = 0; i < count; ++i) {
            MdbColumn* column = ColumnAt(def.get(), i);
            names[i] = QString::fromUtf8(column->name).toLower();
            // Pictures and binary data are no part of the old tables that are copied.
            if (column->col_type == MDB_OLE || column->col_type == MDB_BINARY ||
                column->col_type == MDB_COMPLEX)
                continue;
            // One byte more than the library may fill, so the text has room for its closing zero.
            buffers[i] = QByteArray(qsizetype(mdb->bind_size) + 1, '\0');
            // The library counts columns from 1, the loop from 0.
            mdb_bind_column(def.get(), int(i + 1), buffers[i].data(), &lengths[i]);
            bound[i] = true;
        }
        mdb_rewind_table(def.get());
        QList<TOldRow> rows;
        while (mdb_fetch_row(def.get())) {
            TOldRow row;
            for (unsigned i = 0; i < count; ++i) {
                // An unbound column is still present in the row, as a null. A length of zero also
                // gives a null, so an empty text cannot be told from a missing one.
                if (!bound[i] || lengths[i] <= 0) {
                    row.insert(names[i], QVariant());
                    continue;
                }
                row.insert(names[i], QString::fromUtf8(buffers[i].constData(),
                                                       qstrnlen(buffers[i].constData(), lengths[i])));
            }
            rows.append(row);
        }
        return rows;
    }
    throw TImportError(
        QStringLiteral("Не удалось прочитать таблицу %1 файла «%2».").arg(name, Shown(m_path)));
}
