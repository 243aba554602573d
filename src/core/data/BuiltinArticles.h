#pragma once

#include <QString>

// Fixed identities of the built-in nodes of the category tree.
namespace BuiltinArticles {

inline const QString kIncomingsRoot = QStringLiteral("{E292EBF1-F263-4DC5-854E-A8913271404B}");
inline const QString kOutcomingsRoot = QStringLiteral("{537BAD92-AF07-4EC5-9D3E-306CB565E96C}");
inline const QString kSpecialRoot = QStringLiteral("{D0BD61C3-21B4-45CF-AF70-6F2EE459ED0F}");
inline const QString kTransfer = QStringLiteral("{D0C64AC1-8890-4627-BD63-3EC81D31C873}");
inline const QString kExchange = QStringLiteral("{55937477-94A1-46C4-B471-1211D019BA51}");
inline const QString kDebtIncoming =
    QStringLiteral("{C318F535-9C19-42D8-A251-107B498E0491}");  // money borrowed
inline const QString kDebtOutcoming = QStringLiteral("{69AF277F-59BF-4EDD-9C97-C5E45168E208}");  // money lent
inline const QString kRetDebtIncoming =
    QStringLiteral("{780B048C-2CE7-43BF-A1EB-A8D14EA0CA38}");  // repaying a loan
inline const QString kRetDebtOutcoming =
    QStringLiteral("{D084F678-6777-41A5-ADA8-ED47EE0B3A02}");  // loan returned

// Operation kinds of ARTICLES.OP_TYPE.
enum OpType { kSpecialOperations = 0, kIncomings = 1, kOutcomings = 2 };

}  // namespace BuiltinArticles
