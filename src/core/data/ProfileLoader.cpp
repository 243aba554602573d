/*
 * Reads an XML file and inserts its tree of elements into ARTICLES, below root groups that must
 * already be there. Load checks the file before it touches the database, matches each top-level
 * element to an entry of kSections, finds the ID of that root group and hands the section to
 * Loader, which descends recursively. All inserts share one transaction, and the commit comes only
 * after the last section, so an exception on the way skips it.
 */
#include "core/data/ProfileLoader.h"

#include "core/data/BuiltinArticles.h"
#include "core/db/DbConnection.h"
#include "core/db/DbError.h"

#include <QDomDocument>
#include <QFile>

namespace {

struct Section {
    const char* name;
    // A reference to a constant of BuiltinArticles, not a copy.
    const QString& rootUid;
    int opType;
};

const Section kSections[] = {
    {"incomings", BuiltinArticles::kIncomingsRoot, BuiltinArticles::kIncomings},
    {"outcomings", BuiltinArticles::kOutcomingsRoot, BuiltinArticles::kOutcomings},
    {"special", BuiltinArticles::kSpecialRoot, BuiltinArticles::kSpecialOperations},
};

class Loader {
public:
    // m_insert is declared before m_connection and so is initialised first; it must therefore be
    // prepared from the parameter, not from the member. The literal 1 marks each inserted row as a
    // group, leaves included.
    explicit Loader(DbConnection& connection)
        : m_insert(connection.prepare(
              QStringLiteral("INSERT INTO ARTICLES (TITLE, PARENT_ID, IS_GROUP, OP_TYPE, UID) "
                             "VALUES (:TITLE, :PARENT_ID, 1, :OP_TYPE, :UID)"))),
          m_connection(connection) {}

    // Inserts a row before its children, because they need its ID as PARENT_ID. Tag names are
    // ignored at this level, and opType goes down unchanged, so a whole subtree has the kind of
    // its section.
    void LoadChildren(const QDomElement& parent, qint64 parentId, int opType) {
        for (QDomElement e = parent.firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) {
            QString uid = e.attribute(QStringLiteral("uid")).trimmed().toUpper();
            m_insert.bindText(QStringLiteral("TITLE"), e.attribute(QStringLiteral("title")));
            m_insert.bindInt(QStringLiteral("PARENT_ID"), parentId);
            m_insert.bindInt(QStringLiteral("OP_TYPE"), opType);
            if (uid.isEmpty())
                m_insert.bindNull(QStringLiteral("UID"));
            else
                m_insert.bindText(QStringLiteral("UID"), uid);
            m_insert.exec();
            // Must be read before the recursion, whose own inserts change the last ID.
            qint64 id = m_connection.lastInsertId();
            if (!e.firstChildElement().isNull())
                LoadChildren(e, id, opType);
        }
    }

private:
    DbStatement m_insert;
    DbConnection& m_connection;
};

}  // namespace

namespace ProfileLoader {

bool Load(DbConnection& connection, const QString& filePath) {
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QDomDocument document;
    if (!document.setContent(&file))
        return false;
    QDomElement root = document.documentElement();
    // A bare root element counts as an unusable file. A file with only unknown sections, however,
    // gives true with nothing inserted.
    if (root.isNull() || root.firstChildElement().isNull())
        return false;

    // Declared before the loader and findRoot, so that on an exception both statements are
    // destroyed before the transaction.
    DbTransaction transaction(connection);
    Loader loader(connection);
    DbStatement findRoot = connection.prepare(QStringLiteral("SELECT ID FROM ARTICLES WHERE UID = :UID"));
    for (QDomElement section = root.firstChildElement(); !section.isNull();
         section = section.nextSiblingElement()) {
        const Section* known = nullptr;
        for (const Section& s : kSections)
            if (section.tagName().compare(QLatin1String(s.name), Qt::CaseInsensitive) == 0)
                known = &s;
        if (!known)
            continue;  // sections of other programs or later versions are skipped
        findRoot.bindText(QStringLiteral("UID"), known->rootUid);
        if (!findRoot.next())
            throw DbError(DbError::Kind::Engine, 0,
                          QStringLiteral("root group %1 of profile section %2 is missing")
                              .arg(known->rootUid, section.tagName()),
                          QStringLiteral("В базе данных нет корневой группы категорий для раздела «%1»; "
                                         "профиль категорий не загружен.")
                              .arg(section.tagName()));
        qint64 rootId = findRoot.int64(0);
        // Frees the statement for the UID of the next section.
        findRoot.reset();
        loader.LoadChildren(section, rootId, known->opType);
    }
    transaction.commit();
    return true;
}

}  // namespace ProfileLoader
