/*
 * Holds who is logged in, their rights, the work date and the shown period, and fills the user
 * part from a USERS row. A setter stores the new value before it emits, so a slot that asks the
 * getters already finds it. StartSessionAs runs both queries first, the second through
 * ReadUserRights, and only then calls the setters.
 */
#include "core/app/TSession.h"

#include "core/db/DbConnection.h"
#include "core/support/TClock.h"

TSession::TSession(QObject* parent) : QObject(parent), m_workDate(TClock::today()) {}

void TSession::SetUser(const TSessionUser& user) {
    if (user == m_user)
        return;
    m_user = user;
    emit UserChanged();
    emit Changed();
}

void TSession::SetRights(const TUserRights& rights) {
    if (rights == m_rights)
        return;
    m_rights = rights;
    emit RightsChanged();
    emit Changed();
}

void TSession::SetWorkDate(const QDate& date) {
    if (date == m_workDate)
        return;
    m_workDate = date;
    emit WorkDateChanged(m_workDate);
    emit Changed();
}

void TSession::SetPeriod(const QDate& from, const QDate& to) {
    // Both bounds are compared and stored as a pair, so one call gives one PeriodChanged and no
    // slot sees a half-changed period.
    if (from == m_periodFrom && to == m_periodTo)
        return;
    m_periodFrom = from;
    m_periodTo = to;
    emit PeriodChanged();
    emit Changed();
}

std::optional<TUserRights> ReadUserRights(DbConnection& db, qint64 userId) {
    DbStatement query = db.prepare(QStringLiteral(
        "SELECT CAN_CREATE_OWN, CAN_MODIFY_OWN, CAN_DELETE_OWN, CAN_MODIFY_OTH, CAN_DELETE_OTH, "
        "CAN_MODIFY_REF FROM USERS WHERE ID = :ID"));
    query.bindInt(QStringLiteral("ID"), userId);
    if (!query.next())
        return std::nullopt;
    TUserRights rights;
    // The column numbers follow the order of the SELECT list, so the two must change together.
    rights.canCreateOwn = query.boolean(0);
    rights.canModifyOwn = query.boolean(1);
    rights.canDeleteOwn = query.boolean(2);
    rights.canModifyOth = query.boolean(3);
    rights.canDeleteOth = query.boolean(4);
    rights.canModifyRef = query.boolean(5);
    query.reset();
    return rights;
}

bool StartSessionAs(TSession& session, DbConnection& db, qint64 userId) {
    DbStatement query = db.prepare(QStringLiteral("SELECT NAME, IS_ADMIN FROM USERS WHERE ID = :ID"));
    query.bindInt(QStringLiteral("ID"), userId);
    if (!query.next())
        return false;
    TSessionUser user{int(userId), query.isNull(0) ? QString() : query.text(0), query.boolean(1)};
    query.reset();
    const std::optional<TUserRights> rights = ReadUserRights(db, userId);
    // The user goes in before the rights, so slots of UserChanged still see the previous rights.
    session.SetUser(user);
    if (rights)
        session.SetRights(*rights);
    return true;
}
