#pragma once

#include <QString>

// Fixed tags naming the places that catch and report an error, so that a report mailed by
// a user points to where it arose. A tag is the whole place text of a fatal report, or is
// appended on a line of its own to the text of a plain one.
namespace PlaceTags {

// Creating and loading the settings object.
inline const QString kLoadSettings = QStringLiteral("{C9C0CFDA-84AD-4A66-8C7D-3834CBDF5858}");
// Opening the rows of a reference form.
inline const QString kReferenceOpen = QStringLiteral("{8EA56EBE-7875-4808-A4D5-BB6AA8692283}");
// Refreshing a reference form.
inline const QString kReferenceRefresh = QStringLiteral("{8A802708-2959-4D41-8D28-C2F68C2EB4E6}");
// Deleting a row of a reference form (appended to a plain report).
inline const QString kReferenceDelete = QStringLiteral("{479BF00D-42E6-4CBE-AAE8-D6F5791244EA}");
// Deleting an item (appended to a plain report).
inline const QString kItemDelete = QStringLiteral("{609076BD-87EA-4F11-99A2-48F0B075F78D}");
// Loading the row of an edit dialog.
inline const QString kEditLoadRecord = QStringLiteral("{495C6014-A85E-478A-B7FF-40405BBE6F62}");
// Starting a new row in an edit dialog.
inline const QString kEditNewRecord = QStringLiteral("{390D61BB-0CA8-449E-AF97-BF08E3B1BA20}");
// Copying the source row into a new row.
inline const QString kEditCopyRecord = QStringLiteral("{7A4E6759-A5D0-4B11-AA73-1C7178DEA77A}");
// After the row buffer of an edit dialog opened.
inline const QString kEditBufferOpened = QStringLiteral("{58C12996-5C88-4833-89D4-B8F379AE62B1}");
// Validating and storing the row of an edit dialog (plain report).
inline const QString kEditStore = QStringLiteral("{BA6A6CC1-BFB1-44E8-83C2-B2DB22EAC9C7}");
// Learning the key of a newly stored row (appended to a plain report).
inline const QString kEditNewKey = QStringLiteral("{DFC2F8A5-DAEF-4B34-BA6D-B3ED4C63BBB1}");
// Reading the statement file of a report (appended to a plain report).
inline const QString kReportStatement = QStringLiteral("{9C48D835-EFEF-43BA-96DC-6CA33361DECF}");
// Preparing a stored procedure.
inline const QString kPrepareProcedure = QStringLiteral("{F019DF8C-5BFB-464D-A529-05E09B940092}");

}  // namespace PlaceTags
