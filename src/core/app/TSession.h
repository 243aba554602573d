#pragma once

#include <QDate>
#include <QObject>
#include <QString>

#include <optional>

class DbConnection;

// The rights a user is given in USERS (administrators need none of them); until a row is
// read, a user may keep their own operations and the reference books.
struct TUserRights {
    bool canCreateOwn = true;
    bool canModifyOwn = true;
    bool canDeleteOwn = true;
    bool canModifyOth = false;
    bool canDeleteOth = false;
    bool canModifyRef = true;
    bool operator==(const TUserRights&) const = default;
};

// Who is logged in.
struct TSessionUser {
    int id = 0;
    QString name;
    bool isAdmin = false;
    bool operator==(const TSessionUser&) const = default;
};

// The running session: the logged-in user with the admin mark and rights, the work date
// preset in new operations and the period the lists show. Nothing of it is stored. Every setter does nothing
// when the value does not change; a change is announced by its own signal and then by Changed().
class TSession : public QObject {
    Q_OBJECT

public:
    // The work date starts at today (TClock); nobody is logged in.
    explicit TSession(QObject* parent = nullptr);

    const TSessionUser& User() const { return m_user; }
    int UserId() const { return m_user.id; }
    QString UserName() const { return m_user.name; }
    bool IsAdmin() const { return m_user.isAdmin; }
    // Sets who is logged in; the rights stay until SetRights.
    void SetUser(const TSessionUser& user);

    const TUserRights& Rights() const { return m_rights; }
    bool CanCreateOwn() const { return m_rights.canCreateOwn; }
    bool CanModifyOwn() const { return m_rights.canModifyOwn; }
    bool CanDeleteOwn() const { return m_rights.canDeleteOwn; }
    bool CanModifyOth() const { return m_rights.canModifyOth; }
    bool CanDeleteOth() const { return m_rights.canDeleteOth; }
    bool CanModifyRef() const { return m_rights.canModifyRef; }
    void SetRights(const TUserRights& rights);

    // Date preset in every new operation.
    QDate WorkDate() const { return m_workDate; }
    void SetWorkDate(const QDate& date);

    // The period the lists show: both days (the last one whole), or neither for all time.
    QDate PeriodFrom() const { return m_periodFrom; }
    QDate PeriodTo() const { return m_periodTo; }
    void SetPeriod(const QDate& from, const QDate& to);

signals:
    void UserChanged();
    void RightsChanged();
    void WorkDateChanged(const QDate& date);
    void PeriodChanged();
    // Any of the above.
    void Changed();

private:
    TSessionUser m_user;
    TUserRights m_rights;
    QDate m_workDate;
    QDate m_periodFrom;
    QDate m_periodTo;
};

// The rights of the USERS row with this ID, or nothing when there is no such row.
std::optional<TUserRights> ReadUserRights(DbConnection& db, qint64 userId);

// The USERS row a new database is created with: its creator, an administrator.
constexpr qint64 kDatabaseCreatorId = 1;

// Starts the session as the USERS row with this ID of an open database: its name, admin mark
// and rights. Returns false, leaving the session as it was, when there is no such row.
bool StartSessionAs(TSession& session, DbConnection& db, qint64 userId);
