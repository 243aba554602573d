#pragma once

#include "gui/templates/TtplBasicReference.h"

#include <functional>

// Creates a reference book of one class from the arguments of its opening.
using TReferenceClass = std::function<TtplBasicReference*(const TReferenceArgs&)>;

template <typename Book>
TReferenceClass ReferenceClass() {
    return [](const TReferenceArgs& args) -> TtplBasicReference* { return new Book(args); };
}

// Opens a reference book modally: the only way the program opens one. recordId is the row
// to stand on at first (0: the first row). In selection mode the user picks a row: true when
// the pick was confirmed with OK, and recordId then holds the picked key. The book belongs
// to the given owner (by default the window in front) and is released when the call ends.
bool ShowReference(const TReferenceClass& bookClass, qint64& recordId, const QString& rowFilter = QString(),
                   bool selectMode = false, bool canModify = true, QWidget* owner = nullptr);

// The owner of a book opened with none while no modal window is in front: the main window,
// which installs this when it comes up (nothing is installed before, and nothing is returned).
void SetReferenceFallbackOwner(std::function<QWidget*()> owner);

template <typename Book>
bool ShowReference(qint64& recordId, const QString& rowFilter = QString(), bool selectMode = false,
                   bool canModify = true, QWidget* owner = nullptr) {
    return ShowReference(ReferenceClass<Book>(), recordId, rowFilter, selectMode, canModify, owner);
}
