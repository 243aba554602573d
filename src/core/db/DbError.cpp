/*
 * Carries an engine failure as an exception with two texts, the engine's message and a Russian one
 * for the user. The user's text is chosen from the kind each time it is asked for, unless the
 * thrower supplied its own.
 */
#include "core/db/DbError.h"

// The engine message is kept twice: in the base class, so that a plain std::exception handler
// reads it through what(), and as a QString for the texts built below.
DbError::DbError(Kind kind, int engineCode, const QString& engineMessage, const QString& userMessage)
    : std::runtime_error(engineMessage.toStdString()),
      m_kind(kind),
      m_engineCode(engineCode),
      m_engineMessage(engineMessage),
      m_userMessage(userMessage) {}

QString DbError::userMessage() const {
    // The thrower's text wins over the one for the kind; an empty string, the default, means none
    // was given.
    if (!m_userMessage.isEmpty())
        return m_userMessage;
    switch (m_kind) {
        case Kind::NotADatabase:
            return QStringLiteral(
                "Файл не является базой данных программы, повреждён или защищён другим паролем. "
                "Выберите другой файл или проверьте пароль базы данных в настройках.");
        case Kind::NotOurDatabase:
            return QStringLiteral(
                "Файл является базой данных другой программы. Выберите файл базы данных Velunor.");
        case Kind::CannotOpen:
            return QStringLiteral(
                "Не удалось открыть файл базы данных. Проверьте, что файл существует "
                "и у вас есть права на чтение и запись.");
        case Kind::Busy:
            return QStringLiteral("База данных занята другой копией программы. Повторите действие позже.");
        case Kind::Constraint:
            return QStringLiteral("Изменение отклонено базой данных: ") + m_engineMessage;
        case Kind::ReadOnly:
            return QStringLiteral(
                "Файл базы данных открыт только для чтения: изменения невозможны. Чтобы вносить "
                "изменения, разрешите запись в файл и в его папку (или скопируйте файл в папку, "
                "доступную для записи) и откройте его снова.");
        case Kind::Damaged:
            return QStringLiteral(
                "Файл базы данных повреждён: работать с ним нельзя, изменения в него не вносятся. "
                "Восстановите его из резервной копии (Сервис → Восстановить БД из резервной копии...).");
        // Leaves the switch for the general text at the end, where the engine's message is the
        // only detail.
        case Kind::Engine:
            break;
    }
    return QStringLiteral("Ошибка базы данных: ") + m_engineMessage;
}
